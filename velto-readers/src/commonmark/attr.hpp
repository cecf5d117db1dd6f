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

}  // namespace velto_readers::commonmark::attr
