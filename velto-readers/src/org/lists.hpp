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

// `rest` is the line without its leading white space.  A "*" bullet needs
// blanks before it, since at the first column it starts a headline:
// `indented` says the line stood indented in the file (an item's lines,
// cut at the item's column), where a "*" is a bullet at any indent.
std::optional<Marker> list_marker(std::string_view line, std::string_view rest, bool indented);

// Reads item lines (views into the input) as blocks, given each line and
// each line without its leading white space.
using ParseLines = std::function<velto_ast::ast::Blocks(std::span<const std::string_view>,
                                                        std::span<const std::string_view>)>;

// The last line of the block or drawer that opens at a line, or that line
// when none opens there: blank lines inside it do not end a list.
using BlockSpan = std::function<std::size_t(std::size_t)>;

struct ParsedList {
  velto_ast::ast::Block block;
  std::size_t consumed = 0;
};

// The list whose first marker line is `lines[first]`; `rests` holds the
// lines without their leading white space, `indented` is as for
// `list_marker`.  Two blank lines in a row end the list, as in Org.
ParsedList parse_list(std::span<const std::string_view> lines,
                      std::span<const std::string_view> rests, std::size_t first, bool indented,
                      const ParseLines& parse_lines, const BlockSpan& block_span,
                      const velto_core::Extensions& extensions, const InlineContext& ctx);

}  // namespace velto_readers::org::lists
