// Attribute blocks: "{#id .class key=value}".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::attr {

// Reads an attribute block whose "{" stands at `pos`; answers the attributes
// and the position just after the closing "}".  With `replace_id` the last
// "#id" wins, otherwise the first.
std::optional<std::pair<velto_ast::ast::Attr, std::size_t>> parse_attributes_bytes_with(
    std::string_view text, std::size_t pos, bool replace_id);

// The attribute blocks of one text found not to close.  Reading a block is
// a walk through a few states, one character at a time; once a walk from
// some state at some position has failed, so does every later walk that
// reaches the same state there, which keeps repeated unclosed blocks (each
// key, value or quote running to the end of the text) linear.
class AttrScanMemo {
 public:
  // Whether the block whose "{" stands at `pos` fails to read.
  bool fails(std::string_view text, std::size_t pos);

 private:
  // Per position, a bit per state from which the walk fails; sized at the
  // first failure.
  std::vector<std::uint16_t> dead_;
};

// As above, answering failures known to `memo` at once.
std::optional<std::pair<velto_ast::ast::Attr, std::size_t>> parse_attributes_bytes_with(
    std::string_view text, std::size_t pos, bool replace_id, AttrScanMemo& memo);

// The run from `pos` up to the first space, TAB, LF or "}"; `pos` moves past it.
std::string_view read_token(std::string_view text, std::size_t& pos);

// Adds a following block to `into`: its identifier only when `into` has
// none, its classes and pairs after those of `into`.
void merge(velto_ast::ast::Attr& into, velto_ast::ast::Attr from);

}  // namespace velto_readers::commonmark::attr
