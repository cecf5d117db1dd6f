// Tables: rows of "^" and "|" separated cells.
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
  const std::size_t columns = rows.front().cells.size();
  for (View cell : rows.front().cells) {
    table.col_specs.push_back(ast::ColSpec{cell_align(cell), ast::ColWidth{}});
  }
  table.bodies.emplace_back();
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
    for (std::size_t k = 0; k < width; ++k) {
      ast::Cell cell;
      if (k < raw.size()) {
        View text = trim(raw[k]);
        if (!text.empty()) cell.blocks.push_back(ast::Plain{inline_content(text, flags, depth)});
      }
      row.cells.push_back(std::move(cell));
    }
    if (r == 0 && rows[r].header) {
      table.head.rows.push_back(std::move(row));
    } else {
      table.bodies.front().body.push_back(std::move(row));
    }
  }
  return ast::TableBlock{std::move(table)};
}

}  // namespace velto_readers::dokuwiki
