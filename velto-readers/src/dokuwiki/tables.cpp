// Tables: rows of "^" and "|" separated cells.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "velto-readers/src/dokuwiki/shared.hpp"

namespace velto_readers::dokuwiki {

namespace {

struct Protected {
  View open;
  View close;
};
constexpr Protected kProtected[] = {
    {U"[[", U"]]"}, {U"{{", U"}}"}, {U"''", U"''"}, {U"%%", U"%%"}, {U"<nowiki>", U"</nowiki>"},
};

}  // namespace

std::vector<View> split_row(View line) {
  std::vector<View> cells;
  std::size_t cell_start = 0;
  std::size_t i = 0;
  // Each protected run is searched once and copied whole, so a row stays linear.
  while (i < line.size()) {
    bool skipped = false;
    for (const auto& p : kProtected) {
      if (!starts_with(line.substr(i), p.open)) continue;
      std::size_t close = line.find(p.close, i + p.open.size());
      i = close == npos ? line.size() : close + p.close.size();
      skipped = true;
      break;
    }
    if (skipped) continue;
    if (line[i] == U'^' || line[i] == U'|') {
      cells.push_back(line.substr(cell_start, i - cell_start));
      cell_start = i + 1;
    }
    ++i;
  }
  cells.push_back(line.substr(cell_start));
  cells.erase(cells.begin());
  if (!cells.empty() && cells.back().empty()) cells.pop_back();
  return cells;
}

ast::Alignment cell_align(View cell) {
  if (cell.empty()) return ast::Alignment::AlignDefault;
  std::size_t lead = leading_spaces(cell);
  std::size_t trail = 0;
  while (trail < cell.size() && cell[cell.size() - 1 - trail] == U' ') ++trail;
  bool left = lead >= 2;
  bool right = trail >= 2;
  if (left && right) return ast::Alignment::AlignCenter;
  if (left) return ast::Alignment::AlignRight;
  if (right) return ast::Alignment::AlignLeft;
  return ast::Alignment::AlignDefault;
}

ast::Block parse_table(const std::vector<View>& lines, std::size_t& cursor, Flags flags,
                       unsigned depth) {
  struct RowRecord {
    bool header;
    std::vector<View> cells;
  };
  std::vector<RowRecord> rows;
  while (cursor < lines.size()) {
    View line = lines[cursor];
    if (line.empty() || (line[0] != U'|' && line[0] != U'^')) break;
    auto cells = split_row(line);
    if (cells.empty()) break;
    rows.push_back(RowRecord{line[0] == U'^', std::move(cells)});
    ++cursor;
  }
  ast::Table table;
  // As wide as its widest row: a row longer than the first keeps every cell.
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.cells.size());
  // A column aligns as its first cell with text: the padding of an empty
  // cell or a covered slot shows nothing.
  // One pass over the cells, so a wide row above many short ones stays linear.
  std::vector<View> shown(rows.front().cells.begin(), rows.front().cells.end());
  shown.resize(columns);
  std::vector<bool> has_text(columns, false);
  for (const auto& row : rows) {
    for (std::size_t j = 0; j < row.cells.size() && j < columns; ++j) {
      if (has_text[j]) continue;
      const View text = trim(row.cells[j]);
      if (text.empty() || text == U":::") continue;
      shown[j] = row.cells[j];
      has_text[j] = true;
    }
  }
  for (View cell : shown) table.col_specs.push_back(ast::ColSpec{cell_align(cell), ast::ColWidth{}});
  // Spans as the wiki reads them: a cell with nothing at all between its
  // delimiters widens the cell before it, and a cell holding ":::" lengthens
  // the cell above it.  `above` names, per grid column, the cell that holds
  // that column in the previous row (by row and cell index).
  constexpr std::int64_t kMaxSpan = 1000;
  struct Origin {
    std::size_t row;
    std::size_t cell;
  };
  std::vector<ast::Row> built;
  std::vector<std::optional<Origin>> above;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& raw = rows[r].cells;
    std::size_t width = columns;
    if (raw.size() < columns) {
      // Padding is bounded per document; past the allowance the read fails
      // (the row keeps only its own cells meanwhile).
      std::size_t missing = columns - raw.size();
      if (flags.padding_left && missing > *flags.padding_left) {
        width = raw.size();
        if (flags.padding_passed) *flags.padding_passed = true;
      } else if (flags.padding_left) {
        *flags.padding_left -= missing;
      }
    }
    ast::Row row;
    std::vector<std::optional<Origin>> here;
    bool after_own_cell = false;
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t column = here.size();
      if (k < raw.size() && raw[k].empty() && after_own_cell && row.cells.back().col_span < kMaxSpan) {
        ++row.cells.back().col_span;
        here.push_back(here.back());
        continue;
      }
      View text = k < raw.size() ? trim(raw[k]) : View{};
      if (text == U":::" && column < above.size() && above[column]) {
        const Origin o = *above[column];
        ast::Cell& origin = built[o.row].cells[o.cell];
        if (origin.row_span < kMaxSpan) {
          ++origin.row_span;
          here.push_back(o);
          after_own_cell = false;
          continue;
        }
      }
      ast::Cell cell;
      if (!text.empty()) cell.blocks.push_back(ast::Plain{inline_content(text, flags, depth)});
      row.cells.push_back(std::move(cell));
      here.push_back(Origin{r, row.cells.size() - 1});
      after_own_cell = true;
    }
    built.push_back(std::move(row));
    above = std::move(here);
  }
  table.bodies.emplace_back();
  for (std::size_t r = 0; r < built.size(); ++r) {
    if (r == 0 && rows[r].header) {
      table.head.rows.push_back(std::move(built[r]));
    } else {
      table.bodies.front().body.push_back(std::move(built[r]));
    }
  }
  return ast::TableBlock{std::move(table)};
}

}  // namespace velto_readers::dokuwiki
