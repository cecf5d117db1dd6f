#include "velto-writers/src/common/tables.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

#include "velto-core/src/budget.hpp"

namespace velto_writers::common::tables {

std::size_t placed_columns(const velto_ast::ast::Table& table, std::vector<std::size_t>* row_ends) {
  namespace ast = velto_ast::ast;
  std::size_t widest = table.col_specs.size();
  // The stretches of columns earlier rows' cells still cover: first column
  // -> (column after the last, index of the last row covered).  A row visits
  // only the stretches before its last cell, and drops those expired, so
  // the count costs the cells and the covered places the writers write.
  struct Stretch {
    std::size_t end;
    std::uint64_t last_row;
  };
  std::multimap<std::size_t, Stretch> covered;
  std::uint64_t index = 0;
  auto rows = [&](const std::vector<ast::Row>& list) {
    for (const ast::Row& row : list) {
      if (velto_core::budget::exhausted()) return;
      std::size_t col = 0;
      std::size_t end = 0;
      auto it = covered.begin();
      auto pass = [&] {
        while (it != covered.end() && it->first <= col) {
          if (it->second.last_row < index) {
            it = covered.erase(it);
            continue;
          }
          velto_core::budget::charge(1);
          col = std::max(col, it->second.end);
          end = std::max(end, it->second.end);
          ++it;
        }
      };
      for (const ast::Cell& cell : row.cells) {
        pass();
        const auto span = static_cast<std::size_t>(std::clamp<std::int64_t>(cell.col_span, 1, 1000));
        if (cell.row_span >= 2) {
          const auto more = static_cast<std::uint64_t>(std::min<std::int64_t>(cell.row_span - 1, INT32_MAX));
          it = covered.emplace_hint(it, col, Stretch{col + span, index + more});
          ++it;
        }
        col += span;
        end = std::max(end, col);
      }
      // Columns covered after the last cell still stand in the row: the
      // stretch that starts last ends last.
      while (!covered.empty()) {
        auto last = std::prev(covered.end());
        if (last->second.last_row < index) {
          covered.erase(last);
          continue;
        }
        end = std::max(end, last->second.end);
        break;
      }
      widest = std::max(widest, end);
      if (row_ends) row_ends->push_back(end);
      ++index;
    }
  };
  rows(table.head.rows);
  for (const ast::TableBody& body : table.bodies) {
    rows(body.head);
    rows(body.body);
  }
  rows(table.foot.rows);
  return widest;
}

std::vector<velto_ast::ast::ColSpec> placed_specs(const velto_ast::ast::Table& table) {
  std::vector<velto_ast::ast::ColSpec> specs = table.col_specs;
  specs.resize(placed_columns(table));
  return specs;
}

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
