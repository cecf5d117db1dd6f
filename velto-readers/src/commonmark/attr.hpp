// Attribute blocks: "{#id .class key=value}".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::attr {

// Reads an attribute block whose "{" stands at `pos`; answers the attributes
// and the position just after the closing "}".  With `replace_id` the last
// "#id" wins, otherwise the first.
std::optional<std::pair<velto_ast::ast::Attr, std::size_t>> parse_attributes_bytes_with(
    std::string_view text, std::size_t pos, bool replace_id);

// The run from `pos` up to the first space, TAB, LF or "}"; `pos` moves past it.
std::string_view read_token(std::string_view text, std::size_t& pos);

// Adds a following block to `into`: its identifier only when `into` has
// none, its classes and pairs after those of `into`.
void merge(velto_ast::ast::Attr& into, velto_ast::ast::Attr from);

}  // namespace velto_readers::commonmark::attr
