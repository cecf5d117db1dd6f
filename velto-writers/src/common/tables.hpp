// Placing the cells of table rows into grid columns, honouring row and
// column spans of earlier rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::common::tables {

struct GridSlot {
  struct Cell {
    const velto_ast::ast::Cell* cell;
    std::size_t column;
  };
  // Taken by a cell of an earlier row or by a column span.
  struct Covered {};
  std::variant<Cell, Covered> kind;
};

// The rows of a table in reading order: head, each body's head and body,
// foot.
std::vector<const velto_ast::ast::Row*> rows_in_order(const velto_ast::ast::Table& table);

// The columns the rows of a table take when each cell stands at the first
// column at or after the previous cell's end that no cell of an earlier row
// still covers (its row span), as the office writers place them: at least
// the column specifications.  `row_ends` gets, per row (head, each body's
// head and body, foot), the column after its last cell or covered column.
// Each covered stretch passed is charged a byte to the output budget, and
// the count stops once the budget is spent.
std::size_t placed_columns(const velto_ast::ast::Table& table, std::vector<std::size_t>* row_ends = nullptr);

// The column specifications widened to the `placed_columns` of the table,
// the columns added aligned and sized by default, so a writer that lays out
// its columns from them drops no cell of a row longer than the
// specifications or pushed right by row spans.
std::vector<velto_ast::ast::ColSpec> placed_specs(const velto_ast::ast::Table& table);

struct RowSpanGrid {
  // Per grid column, how many further rows an earlier cell still covers.
  std::vector<std::int64_t> counts;
  std::size_t columns = 0;

  static RowSpanGrid for_columns(std::size_t columns) {
    return RowSpanGrid{std::vector<std::int64_t>(columns, 0), columns};
  }

  std::vector<GridSlot> place_slots(std::span<const velto_ast::ast::Cell> cells);
};

// The shares of the text width (summing to 1) of a table's `columns` sized
// from their content, for a table whose columns give no widths: each
// column wants its longest line and needs its longest word; when the lines
// fit they share the width in proportion, else each column has its longest
// word and the rest of the width goes where lines are longest.
// `line_chars` is how many characters a line of the text width holds.
std::vector<double> content_widths(const velto_ast::ast::Table& table, std::size_t columns, double line_chars);

}  // namespace velto_writers::common::tables
