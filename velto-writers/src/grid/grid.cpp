/*
 * Works out column widths for text tables and draws the tables as grids of '+', '-', '=' and '|'.
 * The width functions deal in content widths, whereas the widths of a table to be drawn also count
 * the two padding spaces of each column. For drawing, place stacks head, body and foot into one
 * list of rows and gives each grid position the index of the cell covering it. The row loop in
 * render follows these indices to find the text, and separator compares neighbouring ones to see
 * where borders run.
 */
#include "velto-writers/src/grid/grid.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/common/width.hpp"

namespace velto_writers::grid {
namespace {

namespace ast = velto_ast::ast;
using velto_writers::common::width::measure;

// Marks a position not yet covered. place fills what is left of each row before it goes on to the
// next, so a finished layout holds real cell indices only.
constexpr std::size_t kFree = static_cast<std::size_t>(-1);

std::size_t span_of(std::int64_t span) { return span < 1 ? 1 : static_cast<std::size_t>(span); }

std::size_t sat_sub(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

std::size_t at_or_zero(std::span<const std::size_t> v, std::size_t i) {
  return i < v.size() ? v[i] : 0;
}

std::optional<double> relative_width(std::span<const ast::ColSpec> specs, std::size_t c) {
  if (c >= specs.size() || !specs[c].width.width) return std::nullopt;
  double w = *specs[c].width.width;
  // The negated test also turns away NaN.
  if (!(w > 0.0)) return std::nullopt;
  return w;
}

// floor(w × W) capped at W.
std::size_t scaled(double w, std::size_t line_width) {
  double v = std::floor(w * static_cast<double>(line_width));
  // Negated so that NaN ends at the cap too and never reaches the cast, which is undefined for
  // values out of range.
  if (!(v < static_cast<double>(line_width))) return line_width;
  return v > 0 ? static_cast<std::size_t>(v) : 0;
}

ast::Alignment align_of(const GridTable& t, std::size_t c) {
  return c < t.alignments.size() ? t.alignments[c] : ast::Alignment::AlignDefault;
}

struct RowRef {
  const GridRow* row;
  int section;
  std::size_t section_end;  // index after the section's last row
};

}  // namespace

std::pair<std::size_t, std::size_t> measure_lines(const std::vector<std::string>& lines) {
  std::size_t widest_line = 0;
  std::size_t widest_word = 0;
  for (const auto& line : lines) {
    widest_line = std::max(widest_line, measure(line, true));
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < line.size()) {
      auto d = velto_ast::unicode::decode(line, i);
      if (velto_ast::unicode::is_white_space(d.code_point)) {
        if (i > start) widest_word = std::max(widest_word, measure(line.substr(start, i - start), true));
        // The next word starts after the white space, so a run of spaces yields no empty words:
        // "ab  cde" is measured as "ab" and "cde".
        start = i + d.length;
      }
      i += d.length;
    }
    if (line.size() > start)
      widest_word = std::max(widest_word, measure(std::string_view(line).substr(start), true));
  }
  return {widest_line, widest_word};
}

// Gives each cell its first column and its column count, skipping positions that row spans from
// above hold. With two columns, a first cell two rows high takes column 0 of both rows, so the
// first cell of the second row lands in column 1.
std::vector<std::vector<Placement>> place_columns(std::span<const GridRow> rows,
                                                  std::size_t columns) {
  std::vector<std::vector<bool>> taken(rows.size(), std::vector<bool>(columns, false));
  std::vector<std::vector<Placement>> out(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t col = 0;
    for (const auto& cell : rows[r].cells) {
      while (col < columns && taken[r][col]) ++col;
      // Cells beyond the last free column get no entry, so a row of the result can be shorter than
      // the row's cells.
      if (col >= columns) break;
      std::size_t n = std::min(span_of(cell.col_span), columns - col);
      std::size_t last_row = std::min(rows.size(), r + span_of(cell.row_span));
      for (std::size_t rr = r; rr < last_row; ++rr)
        for (std::size_t c = col; c < col + n; ++c) taken[rr][c] = true;
      out[r].emplace_back(col, n);
      col += n;
    }
  }
  return out;
}

// Chooses one of three ways: by relative widths if a usable one exists, by natural widths if
// nothing wraps, or else by sharing out the line. Minimal widths win over shares, so the result
// can exceed the line.
std::vector<std::size_t> grid_content_widths(std::span<const ast::ColSpec> specs,
                                             std::span<const std::size_t> natural,
                                             std::span<const std::size_t> minimal,
                                             std::span<const Placement> spanning,
                                             std::size_t columns, std::size_t line_width,
                                             bool wrap_none) {
  std::vector<std::size_t> out(columns, 0);
  bool relative = false;
  // A column spends three characters on its bar and padding, so a share of three or fewer leaves
  // no room for content and does not count.
  for (std::size_t c = 0; c < specs.size(); ++c)
    if (auto w = relative_width(specs, c); w && scaled(*w, line_width) > 3) relative = true;
  if (relative) {
    for (std::size_t c = 0; c < columns; ++c) {
      // At a line width of 72, a share of 0.25 gives 18, less 3 is 15, or the minimal width if
      // that is larger.
      if (auto w = relative_width(specs, c))
        out[c] = std::max(sat_sub(scaled(*w, line_width), 3), at_or_zero(minimal, c));
      else
        out[c] = at_or_zero(natural, c);
    }
    for (auto [first, n] : spanning) {
      if (n == 0) continue;
      double sum = 0;
      for (std::size_t c = first; c < first + n && c < columns; ++c)
        if (auto w = relative_width(specs, c)) sum += *w;
      std::size_t b = scaled(sum, line_width);
      // Each spanned column gets the even part plus the whole remainder, less one: 37 over two
      // columns gives 18 + 1 - 1 = 18.
      std::size_t f = sat_sub(b / n + b % n, 1);
      for (std::size_t c = first; c < first + n && c < columns; ++c) out[c] = std::max(out[c], f);
    }
    return out;
  }
  if (wrap_none) {
    for (std::size_t c = 0; c < columns; ++c) out[c] = at_or_zero(natural, c);
    return out;
  }
  // What the final bar and three characters per column leave for content.
  std::size_t space = sat_sub(sat_sub(line_width, 1), 3 * columns);
  std::vector<bool> open(columns, true);
  std::size_t open_count = columns;
  // Each round closes the columns that fit an equal share, and what they save raises the share of
  // the rest. With 30 to share and natural widths 4, 20 and 50, the share 10 closes the first at
  // 4; the next share is 26 / 2 = 13, which closes none, so both others get 13 or their minimal
  // width.
  while (open_count > 0) {
    std::size_t share = space / open_count;
    bool closed = false;
    for (std::size_t c = 0; c < columns; ++c) {
      if (!open[c]) continue;
      if (c >= natural.size() || natural[c] <= share) {
        out[c] = at_or_zero(natural, c);
        space = sat_sub(space, out[c]);
        open[c] = false;
        --open_count;
        closed = true;
      }
    }
    if (!closed) {
      for (std::size_t c = 0; c < columns; ++c)
        if (open[c]) out[c] = std::max(share, at_or_zero(minimal, c));
      break;
    }
  }
  return out;
}

// Takes back from the other relative columns what a column wider than its share has gained, so
// that together they keep to the width the shares ask for where the floors allow it. Columns
// without a relative width stay as they are.
std::vector<std::size_t> fit_held_columns(std::span<const ast::ColSpec> specs,
                                          std::vector<std::size_t> widths,
                                          std::span<const std::size_t> minimal,
                                          std::size_t line_width) {
  struct Free {
    std::size_t column;
    double share;       // relative width
    std::size_t floor;  // the narrowest it may become
  };
  std::vector<Free> free;
  std::size_t target = 0;
  bool held = false;
  bool relative = false;
  for (std::size_t c = 0; c < widths.size(); ++c) {
    auto w = relative_width(specs, c);
    if (!w) continue;
    const std::size_t scaled_width = scaled(*w, line_width);
    relative = relative || scaled_width > 3;
    const std::size_t wanted = sat_sub(scaled_width, 3);
    const std::size_t least = at_or_zero(minimal, c);
    target += wanted;
    held = held || least > wanted;
    // More than both the share and the words: a spanning cell asked for it.
    const std::size_t floor = widths[c] > std::max(wanted, least) ? widths[c] : least;
    free.push_back(Free{c, *w, floor});
  }
  if (!relative || !held) return widths;
  // A column is held at its floor when its part of the space left is
  // smaller: share × space / total < floor.  Holding one leaves a larger
  // part to each of the others, so taking them by rising share / floor
  // holds exactly the columns that would be held in rounds.
  std::sort(free.begin(), free.end(), [](const Free& a, const Free& b) {
    // Multiplied crosswise because a floor may be 0; shares are above 0, so such a column sorts
    // last.
    return a.share * static_cast<double>(b.floor) < b.share * static_cast<double>(a.floor);
  });
  double total = 0;
  for (const auto& f : free) total += f.share;
  double space = static_cast<double>(target);
  std::size_t first = 0;
  // Take shares 0.5, 0.25 and 0.25, a target of 31 and floors 5, 12 and 5. The second column's
  // part is 7.75, below 12, so it is held at 12. Of the 19 left the others get 12 and 6, both
  // above their floors.
  while (first < free.size() && free[first].share * space < static_cast<double>(free[first].floor) * total) {
    widths[free[first].column] = free[first].floor;
    // The floors alone may exceed the target; the space then stays at 0 and the rest fall to their
    // floors.
    space = std::max(0.0, space - static_cast<double>(free[first].floor));
    total -= free[first].share;
    ++first;
  }
  // Summed afresh, not what the subtractions left: a share that comes out
  // whole stays whole.
  total = 0;
  for (std::size_t k = first; k < free.size(); ++k) total += free[k].share;
  for (std::size_t k = first; k < free.size(); ++k) {
    // The small addend keeps a quotient that rounding left just under a whole number from losing a
    // character.
    const double part = total > 0 ? std::floor(free[k].share * space / total + 1e-9) : 0.0;
    widths[free[k].column] = std::max(free[k].floor, static_cast<std::size_t>(part));
  }
  return widths;
}

Layout place(const GridTable& table) {
  const std::size_t n = table.widths.size();
  Layout layout;
  std::vector<RowRef> rows;
  auto add_section = [&](const std::vector<GridRow>& section, int number) {
    std::size_t end = rows.size() + section.size();
    for (const auto& r : section) rows.push_back(RowRef{&r, number, end});
  };
  add_section(table.head, 0);
  add_section(table.body, 1);
  add_section(table.foot, 2);
  layout.sections.reserve(rows.size());
  layout.at.assign(rows.size(), std::vector<std::size_t>(n, kFree));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    layout.sections.push_back(rows[r].section);
    std::size_t col = 0;
    for (const auto& cell : rows[r].row->cells) {
      while (col < n && layout.at[r][col] != kFree) ++col;
      if (col >= n) break;
      std::size_t cols = std::min(span_of(cell.col_span), n - col);
      // A row span stops at the end of its section, so no cell crosses from head to body or from
      // body to foot.
      std::size_t end_row = std::min(rows[r].section_end, r + span_of(cell.row_span));
      std::size_t index = layout.cells.size();
      // The cell points at the table's own lines, so a layout must not outlive its table.
      layout.cells.push_back(PlacedCell{&cell.lines, r, col, cols});
      // A span never takes a position another cell already holds.
      for (std::size_t rr = r; rr < end_row; ++rr)
        for (std::size_t c = col; c < col + cols; ++c)
          if (layout.at[rr][c] == kFree) layout.at[rr][c] = index;
      col += cols;
    }
    // Each position left over becomes an empty cell of its own, so borders are drawn between
    // neighbouring gaps too.
    for (std::size_t c = 0; c < n; ++c) {
      if (layout.at[r][c] != kFree) continue;
      layout.at[r][c] = layout.cells.size();
      layout.cells.push_back(PlacedCell{nullptr, r, c, 1});
    }
  }
  // Lines count towards the row where a cell starts, even if it spans several, and a row without
  // text is still one line high.
  layout.heights.assign(rows.size(), 1);
  for (const auto& pc : layout.cells)
    if (pc.lines != nullptr) layout.heights[pc.row] = std::max(layout.heights[pc.row], pc.lines->size());
  return layout;
}

// Draws the border above row j, or the bottom one when j is the row count. The table needs at
// least one column, which render makes sure of.
std::string separator(const GridTable& table, const Layout& layout, std::size_t j) {
  const std::size_t rows = layout.sections.size();
  const std::size_t n = table.widths.size();
  const auto& sec = layout.sections;
  const auto& at = layout.at;
  char fill = '-';
  if (j == rows) fill = (rows > 0 && sec[rows - 1] == 1) ? '-' : '=';
  else if (j > 0 && sec[j - 1] != sec[j]) fill = '=';
  const bool has_head = !table.head.empty();
  // Alignment marks stand on the line under the head, or on the top line when there is no head.
  const bool align_line =
      (j > 0 && j < rows && sec[j - 1] == 0 && sec[j] != 0) || (j == 0 && !has_head);
  const bool marks = align_line && !table.alignments.empty();
  // The line is broken where the same cell lies above and below, since a row span runs through
  // there.
  auto drawn = [&](std::size_t c) { return !(j > 0 && j < rows && at[j - 1][c] == at[j][c]); };

  const bool starts_section = j < rows && (j == 0 || sec[j - 1] != sec[j]);
  // For a section start: junctions where some row of the section below has a boundary.
  std::vector<bool> section_split;
  if (starts_section) {
    section_split.assign(n, false);
    for (std::size_t r = j; r < rows && sec[r] == sec[j]; ++r)
      for (std::size_t i = 1; i < n; ++i)
        if (at[r][i - 1] != at[r][i]) section_split[i] = true;
  }

  std::string out;
  for (std::size_t c = 0; c < n; ++c) {
    if (c > 0) {
      const std::size_t i = c;
      bool meets = false;
      // A ':' beside this junction calls for a '+', even where no cell border meets the line.
      if (align_line) {
        auto l = align_of(table, i - 1);
        auto r = align_of(table, i);
        meets = l == ast::Alignment::AlignRight || l == ast::Alignment::AlignCenter ||
                r == ast::Alignment::AlignLeft || r == ast::Alignment::AlignCenter;
      }
      if (j > 0 && at[j - 1][i - 1] != at[j - 1][i]) meets = true;
      if (starts_section && section_split[i]) meets = true;
      if (!starts_section && j < rows && at[j][i - 1] != at[j][i]) meets = true;
      // With no line on either side the junction lies inside row spans: a bar parts two cells, and
      // a space continues one.
      if (drawn(i - 1) || drawn(i)) out += meets ? '+' : fill;
      else out += meets ? '|' : ' ';
    } else {
      out += drawn(0) ? '+' : '|';
    }
    const std::size_t w = table.widths[c];
    if (!drawn(c)) {
      out.append(w, ' ');
      continue;
    }
    std::string seg(w, fill);
    if (marks && w > 0) {
      auto a = align_of(table, c);
      // A centred column of width 5 becomes ":===:" under a head and ":---:" on a top line.
      if (a == ast::Alignment::AlignLeft || a == ast::Alignment::AlignCenter) seg.front() = ':';
      if (a == ast::Alignment::AlignRight || a == ast::Alignment::AlignCenter) seg.back() = ':';
    }
    out += seg;
  }
  out += drawn(n - 1) ? '+' : '|';
  return out;
}

std::string render(const GridTable& table) {
  const std::size_t n = table.widths.size();
  if (n == 0 || (table.head.empty() && table.body.empty() && table.foot.empty())) return {};
  Layout layout = place(table);
  const std::size_t rows = layout.sections.size();
  // A bar in a cell across columns that stands, on every line of the cell,
  // where a column's border runs would read as that border: the row takes
  // one more line, blank there.
  for (const PlacedCell& pc : layout.cells) {
    // A cell with fewer lines than its row already has a blank line that breaks the false border.
    if (pc.lines == nullptr || pc.columns < 2 || pc.lines->empty() ||
        pc.lines->size() != layout.heights[pc.row])
      continue;
    std::size_t offset = 0;
    for (std::size_t c = pc.column; c + 1 < pc.column + pc.columns && c < n; ++c) {
      offset += table.widths[c] + 1;
      if (offset < 2) continue;
      // Text starts two characters after the cell's left bar. With widths 5 and 5 the inner border
      // is 6 from that bar, so it meets index 4 of the text.
      const std::size_t at = offset - 2;
      const bool every_line = std::all_of(pc.lines->begin(), pc.lines->end(), [&](const std::string& line) {
        if (line.size() <= at || line[at] != '|') return false;
        // Byte and column agree where what comes before is ASCII.
        return std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at),
                           [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
      });
      if (every_line) {
        // This happens at most once for a row, since afterwards no cell in it has as many lines as
        // the row is high.
        ++layout.heights[pc.row];
        break;
      }
    }
  }
  std::string out = separator(table, layout, 0);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t v = 0; v < layout.heights[r]; ++v) {
      out += '\n';
      std::size_t col = 0;
      while (col < n) {
        const PlacedCell& pc = layout.cells[layout.at[r][col]];
        std::size_t end = std::max(col + 1, std::min(n, pc.column + pc.columns));
        std::size_t area = 0;
        for (std::size_t c = col; c < end; ++c) area += table.widths[c] + 1;
        // Leaves out one bar and two padding spaces: a cell over widths 5 and 5 has 12 - 3 = 9
        // characters for text.
        area = sat_sub(area, 3);
        std::string_view text;
        // Text appears only in the row where the cell starts; the further rows of a span stay
        // blank.
        if (pc.row == r && pc.lines != nullptr && v < pc.lines->size()) text = (*pc.lines)[v];
        out += "| ";
        out += text;
        // Text wider than the area is not cut: it gets no padding and moves the bar to the right.
        out.append(sat_sub(area, table.pad_by_characters ? velto_writers::common::width::code_points(text)
                                                         : measure(text, true)),
                   ' ');
        out += ' ';
        col = end;
      }
      out += '|';
    }
    out += '\n';
    out += separator(table, layout, r + 1);
  }
  return out;
}

}  // namespace velto_writers::grid
