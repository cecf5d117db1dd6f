/*
 * Works out which columns the cells of a table occupy once row and column spans are counted, and
 * from that the column count and relative column widths. placed_columns keeps only the stretches
 * still covered from above, while RowSpanGrid keeps a count for each column and turns a row into
 * slots. Both carry state from one row to the next, so rows must come in table order: head, each
 * body's head and body, then foot. content_widths feeds the rows through one such grid, measures
 * the cells and shares the line out among the columns.
 */
#include "velto-writers/src/common/tables.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <string_view>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/width.hpp"

namespace velto_writers::common::tables {

// The pointers lead into `table` and are good only while it lives and its row vectors are
// unchanged.
std::vector<const velto_ast::ast::Row*> rows_in_order(const velto_ast::ast::Table& table) {
  std::vector<const velto_ast::ast::Row*> rows;
  for (const auto& r : table.head.rows) rows.push_back(&r);
  for (const auto& body : table.bodies) {
    for (const auto& r : body.head) rows.push_back(&r);
    for (const auto& r : body.body) rows.push_back(&r);
  }
  for (const auto& r : table.foot.rows) rows.push_back(&r);
  return rows;
}

// Walks the rows with a running column, stepping over what earlier cells cover, and returns the
// largest row end, at least the number of column specs. With `row_ends`, the end of each row
// visited is appended to it.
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
      // Once the budget is spent the remaining rows are skipped, so `row_ends` can hold fewer
      // entries than the table has rows.
      if (velto_core::budget::exhausted()) return;
      std::size_t col = 0;
      std::size_t end = 0;
      auto it = covered.begin();
      // Moves `col` past the stretches that cover it. After a first row whose first cell spans two
      // rows and two columns, the stretch is 0 to 2, so the next row's first cell lands in column
      // 2.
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
        // A span of zero or below counts as one column, and the upper bound limits how far one
        // cell can widen the table.
        const auto span = static_cast<std::size_t>(std::clamp<std::int64_t>(cell.col_span, 1, 1000));
        if (cell.row_span >= 2) {
          // The bound keeps the addition to `index` below from overflowing on a huge row span.
          const auto more = static_cast<std::uint64_t>(std::min<std::int64_t>(cell.row_span - 1, INT32_MAX));
          it = covered.emplace_hint(it, col, Stretch{col + span, index + more});
          // Steps over the stretch just added, so this row does not take its own cell for one
          // covering from above.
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
      // The index runs on through head, bodies and foot, so a row span that passes the end of its
      // section covers columns in the next.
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

// The resize can only add specs, since the count starts from col_specs.size(); columns that only
// cells call for get default specs.
std::vector<velto_ast::ast::ColSpec> placed_specs(const velto_ast::ast::Table& table) {
  std::vector<velto_ast::ast::ColSpec> specs = table.col_specs;
  specs.resize(placed_columns(table));
  return specs;
}

// counts[c] is the number of coming rows in which column c is still covered. In a two-column grid,
// a first row of A with row span 2 and then B leaves counts 1 and 0; the next row's cell C gets a
// Covered slot before it and stands in column 1, after which both counts are 0.
std::vector<GridSlot> RowSpanGrid::place_slots(std::span<const velto_ast::ast::Cell> cells) {
  std::vector<GridSlot> out;
  std::vector<std::size_t> carried;
  // Noted before any cell is placed, because only columns covered on entry use up one of their
  // rows here.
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
      // A column span is cut at the declared columns but stays at least 1: in a grid of 3, a cell
      // at column 2 with span 5 takes one column, and a cell past the end still gets a slot.
      std::size_t left = columns > col ? columns - col : 0;
      span = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(cell.col_span),
                                                             left));
    }
    for (std::size_t k = 1; k < span; ++k) out.push_back(GridSlot{GridSlot::Covered{}});
    if (counts.size() < col + span) {
      counts.resize(col + span, 0);
      set_here.resize(col + span, false);
    }
    // This row is already placed, so a row span of 3 leaves 2 rows to cover.
    std::int64_t remaining = cell.row_span >= 2 ? cell.row_span - 1 : 0;
    for (std::size_t k = col; k < col + span; ++k) {
      counts[k] = remaining;
      set_here[k] = true;
    }
    col += span;
  }
  // Stops at the first column not covered, so a short row can give fewer slots than the grid has
  // columns.
  while (covered_here(col)) {
    out.push_back(GridSlot{GridSlot::Covered{}});
    ++col;
  }
  // A column a span of this row took over keeps the count it was just given.
  for (std::size_t c : carried)
    if (!set_here[c]) counts[c] -= 1;
  return out;
}

namespace {

namespace ast = velto_ast::ast;

// A cell's longest line (each paragraph on one line) and longest word, in
// display cells.
struct Extent {
  double line = 0;
  double word = 0;
};

// Raises the maxima in `e` and does not reset them, so several texts can be measured into one
// Extent. "ab cde" gives a line of 6 and a word of 3.
void measure_text(std::string_view text, Extent& e) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    e.line = std::max(e.line, static_cast<double>(width::measure(line, true)));
    std::size_t w = 0;
    while (w < line.size()) {
      const std::size_t stop = std::min(line.find(' ', w), line.size());
      e.word = std::max(e.word, static_cast<double>(width::measure(line.substr(w, stop - w), true)));
      w = stop + 1;
    }
    at = end + 1;
  }
}

// Uses a stack in place of recursion, so nested lists and quotes cost no call depth. Blocks are
// visited out of order, which does not matter as only maxima are kept.
Extent measure_cell(const ast::Blocks& blocks) {
  Extent e;
  std::vector<const ast::Block*> stack;
  for (const ast::Block& b : blocks) stack.push_back(&b);
  while (!stack.empty()) {
    const ast::Block* b = stack.back();
    stack.pop_back();
    auto push_all = [&](const ast::Blocks& list) {
      for (const ast::Block& c : list) stack.push_back(&c);
    };
    if (const auto* p = std::get_if<ast::Plain>(b)) {
      measure_text(ast::to_plain_text(p->content), e);
    } else if (const auto* q = std::get_if<ast::Para>(b)) {
      measure_text(ast::to_plain_text(q->content), e);
    } else if (const auto* h = std::get_if<ast::Header>(b)) {
      measure_text(ast::to_plain_text(h->content), e);
    } else if (const auto* l = std::get_if<ast::LineBlock>(b)) {
      for (const ast::Inlines& line : l->lines) measure_text(ast::to_plain_text(line), e);
    } else if (const auto* c = std::get_if<ast::CodeBlock>(b)) {
      // A line of code does not break.
      Extent code;
      // Measured apart from `e` so that the longest code line, and not its longest word, becomes
      // the least width wanted.
      measure_text(c->text, code);
      e.line = std::max(e.line, code.line);
      e.word = std::max(e.word, code.line);
    } else if (const auto* bq = std::get_if<ast::BlockQuote>(b)) {
      push_all(bq->content);
    } else if (const auto* d = std::get_if<ast::Div>(b)) {
      push_all(d->content);
    } else if (const auto* bl = std::get_if<ast::BulletList>(b)) {
      for (const ast::Blocks& item : bl->items) push_all(item);
    } else if (const auto* ol = std::get_if<ast::OrderedList>(b)) {
      for (const ast::Blocks& item : ol->items) push_all(item);
    } else if (std::holds_alternative<ast::TableBlock>(*b)) {
      // An inner table asks for room of its own.
      e.word = std::max(e.word, 12.0);
      e.line = std::max(e.line, 24.0);
    }
  }
  return e;
}

}  // namespace

// Returns each column's share of the line, the shares adding up to 1 apart from rounding. The
// longest word is the least a column wants and the longest line is the most; how their sums
// compare with `line_chars` picks the rule.
std::vector<double> content_widths(const ast::Table& table, std::size_t columns, double line_chars) {
  if (columns == 0) return {};
  // Two characters of each cell go to its margins.
  constexpr double kMargin = 2;
  // Starting at one character plus margins keeps a column without measured cells visible and the
  // sums below above zero.
  std::vector<Extent> wanted(columns, Extent{kMargin + 1, kMargin + 1});
  RowSpanGrid grid = RowSpanGrid::for_columns(columns);
  auto rows = [&](const std::vector<ast::Row>& list) {
    for (const ast::Row& row : list) {
      for (const GridSlot& slot : grid.place_slots(row.cells)) {
        const auto* cell = std::get_if<GridSlot::Cell>(&slot.kind);
        // A cell spanning columns leaves their sizes to the others.
        if (cell == nullptr || cell->column >= columns || cell->cell->col_span > 1) continue;
        const Extent e = measure_cell(cell->cell->blocks);
        Extent& w = wanted[cell->column];
        w.line = std::max(w.line, e.line + kMargin);
        w.word = std::max(w.word, e.word + kMargin);
      }
    }
  };
  rows(table.head.rows);
  for (const ast::TableBody& body : table.bodies) {
    rows(body.head);
    rows(body.body);
  }
  rows(table.foot.rows);
  double lines = 0;
  double words = 0;
  for (Extent& w : wanted) {
    w.line = std::max(w.line, w.word);
    lines += w.line;
    words += w.word;
  }
  std::vector<double> out(columns);
  // If whole lines fit, shares follow them: lines of 10 and 30 in 80 give 0.25 and 0.75. If even
  // the words fill the line, shares follow the words.
  if (lines <= line_chars || words >= line_chars) {
    const bool by_lines = lines <= line_chars;
    for (std::size_t i = 0; i < columns; ++i) out[i] = (by_lines ? wanted[i].line / lines : wanted[i].word / words);
    return out;
  }
  // Each column gets its longest word, and the rest is split by how much more its line wants. With
  // 20 characters, words of 5 and 5 and lines of 5 and 25, the rest is 10 and the stretch 20,
  // giving 5 and 15, or 0.25 and 0.75. The stretch is above zero here, since `lines` exceeds
  // `line_chars` and `words` is below it.
  const double rest = line_chars - words;
  const double stretch = lines - words;
  for (std::size_t i = 0; i < columns; ++i) {
    out[i] = (wanted[i].word + rest * (wanted[i].line - wanted[i].word) / stretch) / line_chars;
  }
  return out;
}

}  // namespace velto_writers::common::tables
