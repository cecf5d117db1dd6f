// Grid tables: column widths and drawing, with row and column spans, table
// sections and alignment marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::grid {

struct GridCell {
  std::vector<std::string> lines;  // already filled to the cell's width
  std::int64_t row_span = 1;
  std::int64_t col_span = 1;  // 0 counts as 1
};

struct GridRow {
  std::vector<GridCell> cells;
};

struct GridTable {
  std::vector<std::size_t> widths;  // per column, including one space of padding each side
  std::vector<GridRow> head;
  std::vector<GridRow> body;
  std::vector<GridRow> foot;
  std::span<const velto_ast::ast::Alignment> alignments;
  // Cells padded by their number of characters instead of their display
  // width, for readers that find the column boundaries at character
  // positions.
  bool pad_by_characters = false;
};

struct PlacedCell {
  const std::vector<std::string>* lines;  // null for a filler cell
  std::size_t row;
  std::size_t column;
  std::size_t columns;
};

struct Layout {
  std::vector<int> sections;                 // per row: 0 head, 1 body, 2 foot
  std::vector<std::vector<std::size_t>> at;  // per row and column: index into cells
  std::vector<PlacedCell> cells;
  std::vector<std::size_t> heights;
};

// (first column, column count) of one placed cell.
using Placement = std::pair<std::size_t, std::size_t>;

// Widest line and widest white-space separated word, in display cells.
std::pair<std::size_t, std::size_t> measure_lines(const std::vector<std::string>& lines);

std::vector<std::vector<Placement>> place_columns(std::span<const GridRow> rows,
                                                  std::size_t columns);

std::vector<std::size_t> grid_content_widths(std::span<const velto_ast::ast::ColSpec> specs,
                                             std::span<const std::size_t> natural,
                                             std::span<const std::size_t> minimal,
                                             std::span<const Placement> spanning,
                                             std::size_t columns, std::size_t line_width,
                                             bool wrap_none);

// Widths from `grid_content_widths` in relative mode, where some column's
// words hold it wider than its share of the line: the other relative
// columns give up that excess, sharing what is left in proportion to their
// relative widths but never going below their minimal widths (nor below
// what a spanning cell gave them).  Without such a column, and outside
// relative mode, the widths come back unchanged.  A table read with widths
// relative to its own width when it is wider than the line then keeps its
// layout when written again, instead of narrowing at every pass.
std::vector<std::size_t> fit_held_columns(std::span<const velto_ast::ast::ColSpec> specs,
                                          std::vector<std::size_t> widths,
                                          std::span<const std::size_t> minimal,
                                          std::size_t line_width);

Layout place(const GridTable& table);

// The horizontal line at boundary j (0 is the top, the row count the bottom).
std::string separator(const GridTable& table, const Layout& layout, std::size_t j);

// The table's lines joined with "\n"; empty without columns or rows.
std::string render(const GridTable& table);

}  // namespace velto_writers::grid
