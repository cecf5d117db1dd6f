#include "velto-writers/src/common/tables.hpp"

namespace velto_writers::common::tables {

std::vector<GridSlot> RowSpanGrid::place_slots(std::span<const velto_ast::ast::Cell> cells) {
  std::vector<GridSlot> out;
  std::vector<std::size_t> carried;
  for (std::size_t c = 0; c < counts.size(); ++c)
    if (counts[c] > 0) carried.push_back(c);
  auto covered_here = [&](std::size_t col) { return col < counts.size() && counts[col] > 0; };
  std::vector<bool> set_here(counts.size(), false);
  std::size_t col = 0;
  for (const auto& cell : cells) {
    while (covered_here(col)) {
      out.push_back(GridSlot{GridSlot::Covered{}});
      ++col;
    }
    out.push_back(GridSlot{GridSlot::Cell{&cell, col}});
    std::size_t span = 1;
    if (cell.col_span > 0) {
      std::size_t left = columns > col ? columns - col : 0;
      span = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(cell.col_span),
                                                             left));
    }
    for (std::size_t k = 1; k < span; ++k) out.push_back(GridSlot{GridSlot::Covered{}});
    if (counts.size() < col + span) {
      counts.resize(col + span, 0);
      set_here.resize(col + span, false);
    }
    std::int64_t remaining = cell.row_span >= 2 ? cell.row_span - 1 : 0;
    for (std::size_t k = col; k < col + span; ++k) {
      counts[k] = remaining;
      set_here[k] = true;
    }
    col += span;
  }
  while (covered_here(col)) {
    out.push_back(GridSlot{GridSlot::Covered{}});
    ++col;
  }
  // A column a span of this row took over keeps the count it was just given.
  for (std::size_t c : carried)
    if (!set_here[c]) counts[c] -= 1;
  return out;
}

}  // namespace velto_writers::common::tables
