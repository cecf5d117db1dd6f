#include "velto-readers/src/docx/tables.hpp"

#include <algorithm>

namespace velto_readers::docx::tables {

namespace {

// Row spans are clamped like those of every other format.
constexpr std::int64_t kMaxRowSpan = 1000;

// The index of the cell of `row` that starts at `column`, or none.
const CellRaw* cell_at(const RowRaw& row, std::size_t column) {
  auto it = std::lower_bound(row.cells.begin(), row.cells.end(), column,
                             [](const CellRaw& c, std::size_t col) { return c.column < col; });
  return it != row.cells.end() && it->column == column ? &*it : nullptr;
}

}  // namespace

std::vector<ast::Row> build_rows(std::vector<RowRaw>& rows) {
  // below[r][i]: how many rows from r down continue a merge in the column
  // where cell i of row r starts (0 unless that cell continues one).
  // Filled from the last row up, so each cell is looked at once.
  std::vector<std::vector<std::int64_t>> below(rows.size());
  for (std::size_t r = rows.size(); r-- > 0;) {
    below[r].resize(rows[r].cells.size(), 0);
    for (std::size_t i = 0; i < rows[r].cells.size(); ++i) {
      const CellRaw& cell = rows[r].cells[i];
      if (cell.vertical_merge != VerticalMerge::Continue) continue;
      std::int64_t n = 1;
      if (r + 1 < rows.size()) {
        if (const CellRaw* next = cell_at(rows[r + 1], cell.column)) {
          n += below[r + 1][static_cast<std::size_t>(next - rows[r + 1].cells.data())];
        }
      }
      below[r][i] = n;
    }
  }
  std::vector<ast::Row> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ast::Row row;
    for (CellRaw& cell : rows[r].cells) {
      if (cell.vertical_merge == VerticalMerge::Continue) continue;
      std::int64_t span = 1;
      if (cell.vertical_merge == VerticalMerge::Restart && r + 1 < rows.size()) {
        if (const CellRaw* next = cell_at(rows[r + 1], cell.column)) {
          span += below[r + 1][static_cast<std::size_t>(next - rows[r + 1].cells.data())];
        }
      }
      ast::Cell c;
      span = std::min(span, kMaxRowSpan);
      c.alignment = cell.alignment;
      c.row_span = span;
      c.col_span = static_cast<std::int64_t>(cell.span);
      c.blocks = std::move(cell.blocks);
      row.cells.push_back(std::move(c));
    }
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace velto_readers::docx::tables
