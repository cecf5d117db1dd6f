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

// `rest` is the line without its leading white space.
std::optional<Marker> list_marker(std::string_view line, std::string_view rest);
std::optional<Marker> list_marker(std::string_view line);

// Reads item lines (views into the input) as blocks, given each line and
// each line without its leading white space.
using ParseLines = std::function<velto_ast::ast::Blocks(std::span<const std::string_view>,
                                                        std::span<const std::string_view>)>;

struct ParsedList {
  velto_ast::ast::Block block;
  std::size_t consumed = 0;
};

// The list whose first marker line is `lines[first]`; `rests` holds the
// lines without their leading white space.
ParsedList parse_list(std::span<const std::string_view> lines,
                      std::span<const std::string_view> rests, std::size_t first,
                      const ParseLines& parse_lines, const velto_core::Extensions& extensions,
                      const InlineContext& ctx);

}  // namespace velto_readers::org::lists
