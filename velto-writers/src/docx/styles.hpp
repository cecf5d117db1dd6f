// The five fixed parts of a DOCX package, the token styles of highlighted
// code, and the root element of the document, footnotes and comments parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-core/src/container/zip.hpp"
#include "velto-core/src/error.hpp"
#include "velto-highlight/src/style.hpp"

namespace velto_writers::docx::styles {

// The built-in text of one of the five fixed parts, by its entry name
// ("word/styles.xml"); empty for any other name.
std::string_view builtin_part(std::string_view name);

// A new element carrying the namespace declarations every body part uses.
velto_core::container::xml::Element wml_root(std::string name);

// The built-in styles part with one character style per token style of the
// theme, before its closing tag.
std::string styles_with_highlighting(const velto_highlight::style::Theme& theme);

// Adds the part, taking the reference document's first entry of exactly that
// name in place of `builtin` when there is one.
velto_core::Result<void> styling(const std::vector<velto_core::container::zip::ZipEntry>* reference,
                                 velto_core::container::zip::ZipArchive& archive,
                                 std::string_view part, std::string_view builtin);

}  // namespace velto_writers::docx::styles
