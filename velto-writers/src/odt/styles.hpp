// styles.xml: the named styles the body refers to, the page layout and the
// master page; only the document language and country vary.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::odt::styles {

// Appends one named paragraph style; names and properties are fixed texts.
void push_paragraph_style(std::string& out, std::string_view name, std::optional<std::string_view> parent,
                          std::string_view properties);

// Language and country from a "lang" value, unescaped: "de-at" gives "de"
// and "AT"; an empty value gives "en" and "US".
std::pair<std::string, std::string> language_and_country(std::string_view lang);

// The whole styles.xml for the document's metadata.
std::string styles_xml(const velto_ast::ast::Meta& meta);

}  // namespace velto_writers::odt::styles
