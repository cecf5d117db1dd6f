// Escapes for XML and HTML output and the rendering of an Attr as HTML
// attribute text.  These escapes replace characters and never drop any.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::common::html_attr {

std::string escape_xml(std::string_view text, bool escape_quotes);
std::string escape_attr(std::string_view text);
std::string escape_html_attr(std::string_view text);

bool is_known_attribute(std::string_view name);

// The HTML syntax of an attribute name: not empty, no controls, white
// space, quotes, "<", ">", "/" or "=".
bool is_valid_attribute_name(std::string_view name);

// The escape a writer applies to identifier, classes and values.
using Escape = std::string (*)(std::string_view);

// " id=\"..\" class=\"..\" key=\"..\"..."; empty for an empty Attr.  Keys that
// are not valid HTML attribute names are left out, since written as they are
// they would break the markup.
std::string render_attr_tokens(const velto_ast::ast::Attr& attr, Escape escape);

}  // namespace velto_writers::common::html_attr
