/*
 * Turns the text of a finished grid table into columns, cells and sections, and answers the cheap
 * line tests asked while such a text is still being gathered. The "+" positions of the top border
 * fix the columns for the whole table: later borders must repeat them exactly, and content lines
 * must show a border character at those positions. Content lines pile up until the next separator,
 * which makes one row of them. Separators with "=" record how many rows came before, and those
 * marks later divide the rows into head, body and foot. A broken rule rejects the whole text, so
 * no partial table comes out.
 */
#include "velto-readers/src/commonmark/grid.hpp"

#include <cstddef>

#include "velto-readers/src/commonmark/char_line.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::grid {

namespace {

using velto_ast::ast::Alignment;

// Only spaces go from the front, so a line indented by a tab keeps it and fails the tests on its
// first character.
std::string_view trim(std::string_view line) {
  std::size_t p = line.find_first_not_of(' ');
  return scan::trim_unicode_end(p == std::string_view::npos ? std::string_view{} : line.substr(p));
}

// With "+" at both ends, three characters at least and no "++", a match has two or more bounds and
// no column of zero width: "+-+" is the shortest.
bool border_shape(std::string_view t, std::string_view allowed) {
  return t.size() >= 3 && t.front() == '+' && t.back() == '+' &&
         t.find("++") == std::string_view::npos &&
         t.find_first_not_of(allowed) == std::string_view::npos;
}

bool is_separator(std::string_view t) { return border_shape(t, "+-:="); }

// Border lines are ASCII only, so byte positions are character positions.
std::vector<std::size_t> border_columns(std::string_view t) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == '+') out.push_back(i);
  return out;
}

// Drops one leading space per line, the padding after the border, so deeper indentation survives
// for the cell's own Markdown. Blank lines go from both ends but stay inside: the pieces " a ", "
// " and " b" give "a", an empty line and "b", which is not plain.
Cell cell_text(const std::vector<std::string_view>& pieces) {
  std::vector<std::string_view> kept;
  kept.reserve(pieces.size());
  for (std::string_view p : pieces) {
    if (!p.empty() && p.front() == ' ') p.remove_prefix(1);
    kept.push_back(scan::trim_unicode_end(p));
  }
  std::size_t first = 0, last = kept.size();
  while (first < last && kept[first].empty()) ++first;
  while (last > first && kept[last - 1].empty()) --last;
  Cell cell;
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) cell.text.push_back('\n');
    cell.text.append(kept[i]);
  }
  cell.plain = cell.text.find("\n\n") == std::string::npos;
  return cell;
}

// Needs at least two bounds, since the cell count is their number less one. With no lines, as
// between two separators in a row, the cells come out empty.
Row build_row(const std::vector<CharLine>& lines, const std::vector<std::size_t>& bounds) {
  Row row;
  row.cells.reserve(bounds.size() - 1);
  std::vector<std::string_view> pieces(lines.size());
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    // All pieces are overwritten for the next column, so one buffer serves the whole row. Bounds 0
    // and 4 ask for the slice from 1 to 4, which leaves out the left border.
    for (std::size_t i = 0; i < lines.size(); ++i)
      pieces[i] = lines[i].slice(bounds[k] + 1, bounds[k + 1]);
    row.cells.push_back(cell_text(pieces));
  }
  return row;
}

// The line must have the same "+" positions as the bounds. In "+:--:+" the bounds are 0 and 5, the
// span is ":--:" and the column is centred; a span of a single ":" counts as both ends and is
// centred too.
std::vector<Alignment> collect_aligns(std::string_view line,
                                      const std::vector<std::size_t>& bounds) {
  std::vector<Alignment> out;
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) {
    std::string_view span = line.substr(bounds[k] + 1, bounds[k + 1] - bounds[k] - 1);
    bool left = !span.empty() && span.front() == ':';
    bool right = !span.empty() && span.back() == ':';
    out.push_back(left && right ? Alignment::AlignCenter
                  : left        ? Alignment::AlignLeft
                  : right       ? Alignment::AlignRight
                                : Alignment::AlignDefault);
  }
  return out;
}

// Marks are row counts in rising order. Four rows with marks 1, 3 and 4 give one head row, two
// body rows and one foot row. A foot needs a mark after the last row and another before it; a
// single mark there makes all rows head.
void split_sections(std::vector<Row> rows, const std::vector<std::size_t>& marks, GridTable& t) {
  auto take = [&](std::size_t from, std::size_t to) {
    // Rows are moved out, so the ranges taken must not overlap.
    return std::vector<Row>(std::make_move_iterator(rows.begin() + from),
                            std::make_move_iterator(rows.begin() + to));
  };
  std::size_t n = rows.size();
  if (marks.empty()) {
    t.body = std::move(rows);
  } else if (marks.size() >= 2 && marks.back() == n) {
    std::size_t foot_start = marks[marks.size() - 2];
    std::size_t head_end = std::min(marks.front(), foot_start);
    t.head = take(0, head_end);
    t.body = take(head_end, foot_start);
    t.foot = take(foot_start, n);
  } else {
    t.head = take(0, marks.front());
    t.body = take(marks.front(), n);
  }
}

}  // namespace

bool is_top_border(std::string_view line) { return border_shape(trim(line), "+-:"); }

bool is_grid_line(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty()) return false;
  return t.front() == '|' || is_separator(t);
}

namespace {

// The lines of a table text one at a time, trimmed; a carriage return
// before a line feed goes with it.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  std::optional<std::string_view> next() {
    if (pos_ >= text_.size()) return std::nullopt;
    std::size_t nl = text_.find('\n', pos_);
    std::size_t end = nl == std::string_view::npos ? text_.size() : nl;
    std::string_view line = text_.substr(pos_, end - pos_);
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    // Stepping past the line feed means a text that ends in one gives no extra empty line.
    pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
    return trim(line);
  }
  // The last line, read without walking the others.
  std::string_view last() const {
    std::string_view t = text_;
    if (t.ends_with('\n')) t.remove_suffix(1);
    std::size_t nl = t.rfind('\n');
    return trim(nl == std::string_view::npos ? t : t.substr(nl + 1));
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<GridTable> parse(std::string_view text) {
  // The block pass asks again after every line that ends a grid paragraph,
  // so a text that is no table is rejected at its first bad line.
  LineReader reader(text);
  std::optional<std::string_view> top = reader.next();
  if (!top || !border_shape(*top, "+-:")) return std::nullopt;
  std::vector<std::size_t> bounds = border_columns(*top);
  if (bounds.size() < 2) return std::nullopt;
  // Looking at the last line first rejects an unfinished table without walking its rows. It also
  // ensures that no content lines are left pending when the loop ends.
  if (!is_separator(reader.last())) return std::nullopt;

  std::vector<CharLine> pending;
  std::vector<Row> rows;
  std::vector<std::size_t> marks;
  std::string_view align_line;
  bool first = true;
  // The walk starts again at the top border, which passes through the separator branch but closes
  // no row because `first` is still set.
  for (std::optional<std::string_view> next = top; next; next = reader.next()) {
    std::string_view line = *next;
    if (is_separator(line)) {
      // Equal columns are required of all separators, so a cell cannot span columns or rows.
      if (border_columns(line) != bounds) return std::nullopt;
      bool has_eq = line.find('=') != std::string_view::npos;
      if (!first) {
        // Colons set alignment only in the top border or in a line with "=".
        if (!has_eq && line.find(':') != std::string_view::npos) return std::nullopt;
        rows.push_back(build_row(pending, bounds));
        pending.clear();
      }
      first = false;
      if (has_eq) {
        marks.push_back(rows.size());
        // The first "=" line decides the alignments. An empty view can stand for "none yet"
        // because a separator is never empty.
        if (align_line.empty()) align_line = line;
      }
      continue;
    }
    first = false;
    if (line.empty() || line.front() != '|') return std::nullopt;
    CharLine chars(line);
    for (std::size_t b : bounds) {
      // A "+" is accepted as well as "|", but any other character at a bound means that the text
      // runs across a column edge.
      char c = chars.ascii_at(b);
      if (c != '|' && c != '+') return std::nullopt;
    }
    pending.push_back(std::move(chars));
  }
  // A lone border line is both first and last, so it gets this far without a row.
  if (rows.empty()) return std::nullopt;

  GridTable t;
  std::vector<Alignment> aligns =
      collect_aligns(align_line.empty() ? *top : align_line, bounds);
  // The width counts one of the two borders: bounds 0 and 36 give 36 / 72, or 0.5.
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k)
    t.columns.push_back({static_cast<double>(bounds[k + 1] - bounds[k]) / 72.0, aligns[k]});
  split_sections(std::move(rows), marks, t);
  return t;
}

}  // namespace velto_readers::commonmark::grid
