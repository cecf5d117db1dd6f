// The table form of the plain-text and Markdown writers, and the pieces of
// their simple and multiline tables.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/common/fill.hpp"

namespace velto_writers::common::table_layout {

using LaidCell = std::vector<std::string>;
using LaidRow = std::vector<LaidCell>;
using CellPieces = std::vector<fill::Piece>;

// 0 simple, 1 multiline, 2 grid.
int table_form(const velto_ast::ast::Table& table);

// Sizes of a table's lines added and multiplied without wrapping round: a
// size past what memory holds is the largest, which any budget refuses.
inline std::size_t saturating_add(std::size_t a, std::size_t b) {
  std::size_t s;
  return __builtin_add_overflow(a, b, &s) ? std::numeric_limits<std::size_t>::max() : s;
}
inline std::size_t saturating_multiply(std::size_t a, std::size_t b) {
  std::size_t p;
  return __builtin_mul_overflow(a, b, &p) ? std::numeric_limits<std::size_t>::max() : p;
}

std::string pad_slack(std::string_view text, std::size_t slack, velto_ast::ast::Alignment align);

// Each line of a row: the cells padded to their widths, by display width or,
// with `by_characters`, by the number of characters (for readers that cut
// a table's lines at character positions).
std::vector<std::string> lay_row(const LaidRow& cells, const std::vector<std::size_t>& widths,
                                 const std::vector<velto_ast::ast::Alignment>& aligns,
                                 std::size_t height, bool by_characters = false);

std::string dash_rule(const std::vector<std::size_t>& widths);

std::string indent_lines(const std::vector<std::string>& lines, std::size_t indent);

LaidRow filled_cells(const std::vector<CellPieces>& cells, const std::vector<std::size_t>& widths);

void extend_multiline_body(std::vector<std::string>& out,
                           const std::vector<std::vector<CellPieces>>& rows,
                           const std::vector<std::size_t>& widths,
                           const std::vector<velto_ast::ast::Alignment>& aligns,
                           bool by_characters = false);

}  // namespace velto_writers::common::table_layout
