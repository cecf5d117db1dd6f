// The footnotes and comments parts around their rendered entries.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/container/xml/element.hpp"

namespace velto_writers::docx::notes {

using velto_core::container::xml::Element;

// One of the two separator notes every footnotes part begins with.
Element reserved(std::string_view type, std::string_view id, std::string_view mark);
// The entries come rendered, so that a document of many notes never holds
// all their trees at once.
std::string footnotes_xml(std::vector<std::string> entries);
std::string comments_xml(std::vector<std::string> entries);

}  // namespace velto_writers::docx::notes
