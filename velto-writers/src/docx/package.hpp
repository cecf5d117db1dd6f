// The packaging parts of a DOCX package: the content-type map and the three
// relationship parts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/docx/context.hpp"

namespace velto_writers::docx::package {

using Links = std::map<std::string, std::uint32_t>;

std::string content_types(const std::vector<ImageMedia>& images);
std::string root_rels();
std::string document_rels(const std::vector<ImageMedia>& images, const Links& links);
// Every picture and link of the document, not only those in notes, so a
// picture in a note finds its relationship.
std::string footnotes_rels(const std::vector<ImageMedia>& images, const Links& links);
void push_hyperlink_rels(velto_core::container::xml::Element& relationships, const Links& links);

}  // namespace velto_writers::docx::package
