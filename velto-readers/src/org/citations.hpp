// The items of an Org citation ("[cite/style:prefix @key suffix; ...]").
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/org/context.hpp"

namespace velto_readers::org::citations {

// The citations of the items text, or none when it names no key.
std::optional<std::vector<velto_ast::ast::Citation>> parse_citation_items(
    std::string_view items, std::optional<std::string_view> style, const InlineContext& ctx);

}  // namespace velto_readers::org::citations
