// Plain, ordered and description lists, items collected by indentation.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/org/context.hpp"

namespace velto_readers::org::lists {

struct Marker {
  std::size_t indent = 0;   // bytes of white space before the marker
  std::size_t content = 0;  // where the item's text starts on the line
  bool ordered = false;
  velto_ast::ast::ListNumberStyle style = velto_ast::ast::ListNumberStyle::DefaultStyle;
  velto_ast::ast::ListNumberDelim delim = velto_ast::ast::ListNumberDelim::DefaultDelim;
};

std::optional<Marker> list_marker(std::string_view line);

// Reads item lines (views into the input) as blocks.
using ParseLines = std::function<velto_ast::ast::Blocks(std::span<const std::string_view>)>;

struct ParsedList {
  velto_ast::ast::Block block;
  std::size_t consumed = 0;
};

// The list whose first marker line is `lines[first]`.
ParsedList parse_list(std::span<const std::string_view> lines, std::size_t first,
                      const ParseLines& parse_lines, const velto_core::Extensions& extensions,
                      const InlineContext& ctx);

}  // namespace velto_readers::org::lists
