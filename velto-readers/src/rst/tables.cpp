// Grid tables, simple tables, list and CSV tables.
#include "velto-readers/src/rst/tables.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <deque>
#include <unordered_set>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/rst/inline_helpers.hpp"
#include "velto-readers/src/rst/parser.hpp"

namespace velto_readers::rst {

namespace unicode = velto_ast::unicode;
using inline_helpers::to_chars;
using inline_helpers::to_utf8;

namespace tables {

// Walks the drawing breadth-first from the top-left corner. Each rectangle found queues its
// top-right and bottom-left corners as starts for its neighbours. For "+-+-+", "|a|b|", "+-+-+" it
// yields (0,0)-(2,2) and then (0,2)-(2,4).
std::optional<std::vector<ScanCell>> scan_grid_cells(const Grid& grid) {
  const std::size_t h = grid.lines.size();
  const std::size_t w = grid.width;
  if (h < 2 || w < 2 || grid.at(0, 0) != U'+') return std::nullopt;
  std::vector<ScanCell> cells;
  std::deque<std::pair<std::size_t, std::size_t>> queue{{0, 0}};
  // Only the corners reached are marked, so an attempt costs what it walks.
  std::unordered_set<std::uint64_t> visited;
  while (!queue.empty()) {
    const auto [top, left] = queue.front();
    queue.pop_front();
    // Corners on the last line or in the last column have no room for a cell and are dropped.
    if (top + 1 >= h || left + 1 >= w) continue;
    // A corner can be queued by both the cell above it and the cell to its left. The key holds the
    // line in the high 32 bits and the column in the low 32.
    if (!visited.insert((static_cast<std::uint64_t>(top) << 32) | left).second) continue;
    std::optional<ScanCell> found;
    // Tries each "+" along the top border from left to right. One whose rectangle does not close
    // is passed over, which lets a cell span columns that are divided only above it.
    for (std::size_t x = left + 1; x < w && !found; ++x) {
      const char32_t c = grid.at(top, x);
      if (c == U'-' || c == U'=') continue;
      if (c != U'+') break;
      for (std::size_t y = top + 1; y < h; ++y) {
        const char32_t d = grid.at(y, x);
        // Goes down the right side. A "+" is tried as the bottom-right corner and, if that fails,
        // passed like "|"; any other character ends this candidate for the right side.
        if (d == U'|') continue;
        if (d != U'+') break;
        bool bottom = true;
        for (std::size_t k = left + 1; k < x && bottom; ++k) {
          const char32_t e = grid.at(y, k);
          // A "+" is allowed inside the bottom edge, as it is inside the left side below, because
          // borders of neighbouring cells meet there.
          bottom = e == U'-' || e == U'=' || e == U'+';
        }
        bool side = bottom && grid.at(y, left) == U'+';
        for (std::size_t k = top + 1; k < y && side; ++k) {
          const char32_t e = grid.at(k, left);
          side = e == U'|' || e == U'+';
        }
        if (side) {
          found = ScanCell{top, left, y, x};
          break;
        }
      }
    }
    // A corner without a closed rectangle is no error here; `grid_table` refuses the drawing later
    // if that leaves a gap.
    if (!found) continue;
    cells.push_back(*found);
    queue.emplace_back(found->top, found->right);
    queue.emplace_back(found->bottom, found->left);
  }
  return cells;
}

// "===  ==" gives [0,3) and [5,7). A result is never an empty list, which the other column
// functions rely on.
std::optional<Columns> simple_columns(std::u32string_view line) {
  Columns columns;
  for (std::size_t k = 0; k < line.size();) {
    if (line[k] == U' ') {
      ++k;
      continue;
    }
    if (line[k] != U'=') return std::nullopt;
    const std::size_t start = k;
    while (k < line.size() && line[k] == U'=') ++k;
    columns.emplace_back(start, k);
  }
  if (columns.empty()) return std::nullopt;
  return columns;
}

// Two neighbouring columns are joined when a dash stands in the gap between them. With columns
// [0,3), [5,8), [10,13), the line "--------  ---" fills the first gap but not the second, giving
// (0,1) and (2,2).
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> span_underline_groups(std::u32string_view line,
                                                                                      const Columns& columns) {
  bool dash = false;
  for (char32_t c : line) {
    if (c != U'-' && c != U' ') return std::nullopt;
    dash = dash || c == U'-';
  }
  // A line of blanks alone is not an underline, so `simple_rows` can treat it as a blank line.
  if (!dash) return std::nullopt;
  std::vector<std::pair<std::size_t, std::size_t>> groups;
  std::size_t first = 0;
  for (std::size_t l = 0; l + 1 < columns.size(); ++l) {
    bool joined = false;
    for (std::size_t k = columns[l].second; k < columns[l + 1].first && k < line.size() && !joined; ++k)
      joined = line[k] == U'-';
    if (!joined) {
      groups.emplace_back(first, l);
      first = l + 1;
    }
  }
  // The last group has no gap after it to close it. `columns` must not be empty, or the
  // subtraction would wrap.
  groups.emplace_back(first, columns.size() - 1);
  return groups;
}

bool first_column_blank(std::u32string_view line, const Columns& columns) {
  // The first column is taken up to the start of the second, gap included, or to the end of the
  // line when it is the sole column.
  const std::size_t end = columns.size() > 1 ? columns[1].first : line.size();
  for (std::size_t k = columns[0].first; k < end && k < line.size(); ++k) {
    if (!unicode::is_white_space(line[k])) return false;
  }
  return true;
}

// "10 30" and "10,30" both become 0.25 and 0.75. A piece that is not a number is skipped and the
// rest still count, so the result can be shorter than the list written.
std::optional<std::vector<double>> directive_widths(const Options& options) {
  const auto option = std::find_if(options.begin(), options.end(), [](const auto& o) { return o.first == "widths"; });
  if (option == options.end()) return std::nullopt;
  const std::string_view value = trim(option->second);
  if (value.empty() || value == "auto") return std::nullopt;
  std::vector<double> numbers;
  std::size_t k = 0;
  while (k < value.size()) {
    const auto d = unicode::decode(value, k);
    if (d.code_point == U',' || unicode::is_white_space(d.code_point)) {
      k += d.length;
      continue;
    }
    std::size_t end = k;
    while (end < value.size()) {
      const auto e = unicode::decode(value, end);
      if (e.code_point == U',' || unicode::is_white_space(e.code_point)) break;
      end += e.length;
    }
    std::string_view piece = value.substr(k, end - k);
    k = end;
    // A sign, digits, a fraction and an exponent; the words for infinity
    // and not-a-number, and numbers that overflow, are not widths.
    if (piece.starts_with("+")) piece.remove_prefix(1);
    double number = 0;
    // `from_chars` accepts a minus sign but no plus, which is why a plus is removed first. The
    // whole piece has to be consumed: "10%" stops early and is skipped.
    const auto [stop, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
    if (error != std::errc() || stop != piece.data() + piece.size() || !std::isfinite(number)) continue;
    const bool word = piece.find_first_of("nNiI") != std::string_view::npos;
    if (word) continue;
    numbers.push_back(number);
  }
  double sum = 0;
  for (double n : numbers) sum += n;
  // Finite numbers can still add up to infinity, so the sum is checked as well before it becomes
  // the divisor.
  if (numbers.empty() || !(sum > 0) || !std::isfinite(sum)) return std::nullopt;
  for (double& n : numbers) n /= sum;
  return numbers;
}

// Accepts decimal digits after an optional plus. Anything else, including a minus sign or a value
// above 64 bits, counts as 0.
std::uint64_t directive_count(const Options& options, std::string_view name) {
  const auto option = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
  if (option == options.end()) return 0;
  std::string_view value = trim(option->second);
  if (value.starts_with("+")) value.remove_prefix(1);
  if (value.empty()) return 0;
  std::uint64_t count = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, because unsigned overflow would wrap silently to a small,
    // plausible count.
    if (count > (UINT64_MAX - digit) / 10) return 0;
    count = count * 10 + digit;
  }
  return count;
}

// Reads one field per turn of the loop. The record `a, "b ""c"" d"` gives the fields `a` and `b
// "c" d`. Rows may differ in length; `csv_table` evens them out.
std::vector<std::vector<std::string>> parse_csv(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  const std::size_t n = text.size();
  std::size_t pos = 0;
  while (true) {
    std::size_t p = pos;
    while (p < n && (text[p] == ' ' || text[p] == '\t')) ++p;
    // Only blanks are left, so the open record ends with an empty field.
    if (p >= n) {
      row.emplace_back();
      break;
    }
    std::string field;
    std::size_t end = 0;
    if (text[p] == '"') {
      std::size_t q = p + 1;
      while (q < n) {
        if (text[q] == '"') {
          // A doubled quote inside quotes stands for one quote mark; a single one closes the
          // field.
          if (q + 1 < n && text[q + 1] == '"') {
            field += '"';
            q += 2;
            continue;
          }
          ++q;
          break;
        }
        // Commas and line feeds inside quotes are plain text, so a quoted field can run over
        // several lines.
        field += text[q++];
      }
      // Text between the closing quote and the next separator is skipped. An unclosed quote has
      // taken everything to the end, so nothing is found and reading stops.
      end = text.find_first_of(",\n", q);
    } else {
      end = text.find_first_of(",\n", p);
      field = std::string(text.substr(p, end == std::string_view::npos ? std::string_view::npos : end - p));
    }
    row.emplace_back(trim(field));
    if (end == std::string_view::npos) break;
    if (text[end] == '\n') {
      rows.push_back(std::move(row));
      row.clear();
    }
    pos = end + 1;
    // A line feed at the very end starts no further record.
    if (pos >= n) break;
  }
  // The last record has no line feed to store it when the text stops without one.
  if (!row.empty()) rows.push_back(std::move(row));
  // A blank line was read as a record of one empty field, and that form is what gets dropped here;
  // a line with just a comma has two fields and stays.
  std::erase_if(rows, [](const auto& r) { return r.size() == 1 && r[0].empty(); });
  return rows;
}

}  // namespace tables

namespace {

// Every list of cells as one row.
std::vector<ast::Row> cells_to_rows(std::vector<std::vector<ast::Cell>> cells) {
  std::vector<ast::Row> rows;
  rows.reserve(cells.size());
  for (auto& c : cells) rows.push_back(ast::Row{ast::Attr{}, std::move(c)});
  return rows;
}

// One cell per entry (a lone paragraph as a Plain), filled with empty
// cells up to `columns`.
std::vector<ast::Cell> list_row(std::vector<ast::Blocks> entries, std::size_t columns) {
  std::vector<ast::Cell> cells;
  for (auto& blocks : entries) {
    // The content moves into the new Plain before the assignment destroys the Para that held it.
    if (blocks.size() == 1) {
      if (auto* para = std::get_if<ast::Para>(&blocks.front())) blocks.front() = ast::Plain{std::move(para->content)};
    }
    ast::Cell cell;
    cell.blocks = std::move(blocks);
    cells.push_back(std::move(cell));
  }
  while (cells.size() < columns) cells.emplace_back();
  return cells;
}

// Spans read from any format stop at 1,000.
std::int64_t clamp_span(std::size_t span) { return static_cast<std::int64_t>(std::min<std::size_t>(span, 1000)); }

// The characters [from, to) of a line, as far as it reaches.
std::u32string_view cut(std::u32string_view line, std::size_t from, std::size_t to) {
  // Lines can end before a column starts; `substr` would throw for a start beyond the end.
  if (from >= line.size()) return {};
  return line.substr(from, std::min(to, line.size()) - from);
}

std::string trimmed_end(std::u32string_view piece) {
  std::size_t end = piece.size();
  while (end > 0 && unicode::is_white_space(piece[end - 1])) --end;
  return to_utf8(piece.substr(0, end));
}

bool starts_grid_line(std::string_view line) { return !line.empty() && (line[0] == '+' || line[0] == '|'); }

}  // namespace

// Removes blank lines at both ends and the indentation common to the rest, then parses what is
// left as blocks. "  - a" over "    b" becomes "- a" over "  b", so relative indentation keeps its
// meaning.
ast::Cell Parser::text_cell(std::string_view text, std::int64_t row_span, std::int64_t col_span) {
  std::vector<std::string_view> lines;
  for (std::size_t k = 0;;) {
    const std::size_t lf = text.find('\n', k);
    lines.push_back(text.substr(k, lf == std::string_view::npos ? std::string_view::npos : lf - k));
    if (lf == std::string_view::npos) break;
    k = lf + 1;
  }
  std::size_t first = 0;
  std::size_t last = lines.size();
  while (first < last && is_blank(lines[first])) ++first;
  while (last > first && is_blank(lines[last - 1])) --last;
  // Blank lines do not count towards the common indentation, since an empty line would bring it
  // down to 0.
  std::size_t indent = SIZE_MAX;
  for (std::size_t k = first; k < last; ++k) {
    if (!is_blank(lines[k])) indent = std::min(indent, indent_of(lines[k]));
  }
  // The body consists of views into `text`, which must outlive the nested parse.
  Lines body;
  for (std::size_t k = first; k < last; ++k)
    body.push_back(is_blank(lines[k]) ? std::string_view() : dedent(lines[k], indent));
  ast::Cell cell;
  cell.row_span = row_span;
  cell.col_span = col_span;
  if (!body.empty()) cell.blocks = nested_blocks(body);
  if (cell.blocks.size() == 1) {
    if (auto* para = std::get_if<ast::Para>(&cell.blocks.front()))
      cell.blocks.front() = ast::Plain{std::move(para->content)};
  }
  return cell;
}

// Returns the line after the table, or nothing with `out` unchanged, so the caller can try
// something else. The text is parsed only after the drawing has passed every check.
std::optional<std::size_t> Parser::grid_table(Slice lines, std::size_t i, ast::Blocks& out, tables::Memo& memo) {
  // The run of table lines is the same for every start inside it, so it is
  // cut into characters once.
  if (i < memo.run_start || i >= memo.run_end) {
    memo.run.clear();
    memo.run_start = i;
    memo.run_end = i;
    while (memo.run_end < lines.size() && starts_grid_line(lines[memo.run_end]))
      memo.run.push_back(to_chars(lines[memo.run_end++]));
  }
  const std::size_t end = memo.run_end;
  const std::span<const std::u32string> run = std::span(memo.run).subspan(i - memo.run_start);
  // The smallest table is a border, one text line and a border.
  if (run.size() < 3) return std::nullopt;
  std::size_t width = 0;
  for (const auto& l : run) width = std::max(width, l.size());
  const tables::Grid grid{run, width};
  const auto cells = tables::scan_grid_cells(grid);
  if (!cells || cells->empty()) return std::nullopt;

  std::vector<std::size_t> row_bounds;
  std::vector<std::size_t> column_bounds;
  for (const auto& c : *cells) {
    row_bounds.push_back(c.top);
    row_bounds.push_back(c.bottom);
    column_bounds.push_back(c.left);
    column_bounds.push_back(c.right);
  }
  // Neighbouring cells share borders, so positions repeat. Sorted and made unique they become the
  // table's row and column boundaries: 0, 2, 2, 4 turns into 0, 2, 4.
  for (auto* bounds : {&row_bounds, &column_bounds}) {
    std::sort(bounds->begin(), bounds->end());
    bounds->erase(std::unique(bounds->begin(), bounds->end()), bounds->end());
  }
  if (row_bounds.size() < 2 || column_bounds.size() < 2) return std::nullopt;
  // The cells cover the whole drawing: a border missing on one line leaves
  // the part beyond it uncovered, and lines after the last border would be
  // lost.
  if (row_bounds.back() + 1 != run.size() || column_bounds.back() + 1 != width) return std::nullopt;
  const std::size_t rows = row_bounds.size() - 1;
  // Both counts are at least 1 after the check above, so the division that follows is defined.
  // Dividing first also keeps the product of rows and columns from overflowing.
  const std::size_t columns = column_bounds.size() - 1;
  // The matrix of covered positions is charged, so a drawing of few cells
  // with many boundaries cannot make it huge.
  if (rows > shared.cells_left / columns || !charge_cells(rows * columns)) {
    // Set by hand because the division test can fail before `charge_cells` is called. `read` then
    // reports the limit, not a document lacking this table.
    shared.cells_passed = true;
    return std::nullopt;
  }
  // Every corner is in the boundary list, so the lower bound is an exact match.
  auto index = [](const std::vector<std::size_t>& bounds, std::size_t v) {
    return static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), v) - bounds.begin());
  };
  struct Placed {
    std::size_t column;
    std::string text;
    std::size_t row_span;
    std::size_t col_span;
  };
  std::vector<std::vector<Placed>> placed(rows);
  std::vector<bool> covered(rows * columns, false);
  for (const auto& c : *cells) {
    const std::size_t r0 = index(row_bounds, c.top);
    const std::size_t r1 = index(row_bounds, c.bottom);
    const std::size_t c0 = index(column_bounds, c.left);
    const std::size_t c1 = index(column_bounds, c.right);
    for (std::size_t r = r0; r < r1; ++r) {
      for (std::size_t k = c0; k < c1; ++k) {
        // Two cells claim the same position, so the drawing is not a proper grid.
        if (covered[r * columns + k]) return std::nullopt;
        covered[r * columns + k] = true;
      }
    }
    std::string text;
    // Takes the text strictly inside the borders. Lines are joined by line feeds, which
    // `text_cell` splits again.
    for (std::size_t y = c.top + 1; y < c.bottom; ++y) {
      if (y > c.top + 1) text += '\n';
      text += trimmed_end(cut(run[y], c.left + 1, c.right));
    }
    // A cell is stored only under its first row. Its spans are differences of boundary indexes:
    // from boundary 0 to 2 is a span of 2.
    placed[r0].push_back(Placed{c0, std::move(text), r1 - r0, c1 - c0});
  }
  // A position no cell covers means a broken border somewhere inside the drawing.
  if (std::find(covered.begin(), covered.end(), false) != covered.end()) return std::nullopt;

  std::size_t head_rows = 0;
  // The first boundary line with an "=" ends the head, and its index equals the number of rows
  // above it. An "=" in the top border therefore gives no head and ends the search.
  for (std::size_t b = 0; b < row_bounds.size(); ++b) {
    if (run[row_bounds[b]].find(U'=') != std::u32string::npos) {
      head_rows = b;
      break;
    }
  }
  const std::size_t inner = column_bounds.back() - column_bounds.front();
  // Widths are measured against at least 72 characters, so a small table does not claim the full
  // width. Boundaries 0, 19, 37 give 19/72 and 18/72. The comparison guards the unsigned
  // subtraction.
  const double denominator = static_cast<double>(std::max<std::size_t>(inner > columns ? inner - columns : 0, 72));
  ast::Table table;
  for (std::size_t k = 0; k < columns; ++k) {
    table.col_specs.push_back(ast::ColSpec{
        ast::Alignment::AlignDefault,
        ast::ColWidth{static_cast<double>(column_bounds[k + 1] - column_bounds[k]) / denominator}});
  }
  ast::TableBody body;
  for (std::size_t r = 0; r < rows; ++r) {
    // Cells arrive in the order the scan reached them, which need not be left to right.
    std::sort(placed[r].begin(), placed[r].end(), [](const Placed& a, const Placed& b) { return a.column < b.column; });
    ast::Row row;
    for (auto& p : placed[r]) row.cells.push_back(text_cell(p.text, clamp_span(p.row_span), clamp_span(p.col_span)));
    (r < head_rows ? table.head.rows : body.body).push_back(std::move(row));
  }
  table.bodies.push_back(std::move(body));
  out.push_back(ast::TableBlock{std::move(table)});
  return end;
}

// Gathers the lines of one row in `pending` and cuts them into cells once the row's end is known.
// A row ends at a dash underline, at a line with text in the first column, or at the end of the
// lines.
std::vector<ast::Row> Parser::simple_rows(std::span<const std::u32string> lines, const tables::Columns& columns) {
  std::vector<ast::Row> rows;
  std::vector<std::u32string_view> pending;
  auto build = [&](const std::vector<std::pair<std::size_t, std::size_t>>& groups) {
    ast::Row row;
    for (const auto& [a, b] : groups) {
      const std::size_t from = columns[a].first;
      // A cell reaches to the start of the next column, gap included, and the last one to the end
      // of the line, so text longer than its border is kept.
      const std::size_t to = b + 1 < columns.size() ? columns[b + 1].first : SIZE_MAX;
      std::string text;
      for (std::size_t k = 0; k < pending.size(); ++k) {
        if (k > 0) text += '\n';
        text += trimmed_end(cut(pending[k], from, to));
      }
      row.cells.push_back(text_cell(text, 1, clamp_span(b - a + 1)));
    }
    rows.push_back(std::move(row));
    pending.clear();
  };
  std::vector<std::pair<std::size_t, std::size_t>> each;
  for (std::size_t k = 0; k < columns.size(); ++k) each.emplace_back(k, k);
  for (const std::u32string& line : lines) {
    // The underline closes the row above it and decides which columns that row joins. With no row
    // open it is dropped.
    if (auto groups = tables::span_underline_groups(line, columns)) {
      if (!pending.empty()) build(*groups);
    } else if (is_blank(to_utf8(line))) {
      // Inside a row a blank line is kept, since it can separate paragraphs in a cell; before the
      // first row it is ignored.
      if (!pending.empty()) pending.emplace_back();
    } else if (!pending.empty() && tables::first_column_blank(line, columns)) {
      // Nothing in the first column means the line continues the open row.
      pending.push_back(line);
    } else {
      if (!pending.empty()) build(each);
      pending.push_back(line);
    }
  }
  if (!pending.empty()) build(each);
  return rows;
}

namespace {

// A line of only "=" and blanks, with at least one "=".
bool is_border(std::string_view line) {
  return line.find('=') != std::string_view::npos && line.find_first_not_of("= ") == std::string_view::npos;
}

}  // namespace

// Returns the line after the closing border, or nothing with `out` unchanged. Column bounds come
// from the top border alone.
std::optional<std::size_t> Parser::simple_table(Slice lines, std::size_t i, ast::Blocks& out, tables::Memo& memo) {
  const std::string_view top = lines[i];
  if (!trim(top).starts_with("=") || !is_border(trim(top))) return std::nullopt;
  const std::u32string top_chars = to_chars(top);
  const auto columns = tables::simple_columns(top_chars);
  if (!columns) return std::nullopt;
  // A search that found no closing border fails from every later line too.
  if (i >= memo.unclosed_from) return std::nullopt;
  std::optional<std::size_t> inner;
  std::optional<std::size_t> closing;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    if (trim(lines[k]).empty() || !is_border(lines[k])) continue;
    if (k + 1 == lines.size() || is_blank(lines[k + 1])) {
      closing = k;
      break;
    }
    if (!inner) inner = k;
  }
  if (!closing) {
    memo.unclosed_from = std::min(memo.unclosed_from, i);
    return std::nullopt;
  }
  // Lines are converted to characters because the column bounds count characters, not bytes.
  auto chars = [&](std::size_t from, std::size_t to) {
    std::vector<std::u32string> out_lines;
    for (std::size_t k = from; k < to; ++k) out_lines.push_back(to_chars(lines[k]));
    return out_lines;
  };
  ast::Table table;
  for (std::size_t k = 0; k < columns->size(); ++k) table.col_specs.push_back(ast::ColSpec{});
  ast::TableBody body;
  if (inner) {
    // The temporary vector lives until the call returns, which the views held in `pending` need.
    table.head.rows = simple_rows(chars(i + 1, *inner), *columns);
    body.body = simple_rows(chars(*inner + 1, *closing), *columns);
  } else {
    body.body = simple_rows(chars(i + 1, *closing), *columns);
  }
  table.bodies.push_back(std::move(body));
  out.push_back(ast::TableBlock{std::move(table)});
  return *closing + 1;
}

// Parses the content like any other blocks and gives the title to the first table among them.
// Other blocks pass through in order, and without a table the title is not used.
void Parser::table_directive(std::string_view argument, const Lines& content, ast::Blocks& out) {
  ast::Blocks blocks = nested_blocks(content);
  const std::string_view title = trim(argument);
  if (!title.empty()) {
    ast::Inlines caption = inlines_no_trim(title);
    inline_helpers::trim_spaces(caption);
    for (auto& b : blocks) {
      auto* block = std::get_if<ast::TableBlock>(&b);
      if (block == nullptr) continue;
      ast::Table* table = &*block->table;
      ast::Blocks long_caption;
      long_caption.push_back(ast::Plain{std::move(caption)});
      table->caption = ast::Caption{std::nullopt, std::move(long_caption)};
      // Stops at one table, as the caption has been moved away.
      break;
    }
  }
  for (auto& b : blocks) out.push_back(std::move(b));
}

ast::Block Parser::make_table(std::string_view title, const std::optional<std::vector<double>>& widths,
                              std::vector<std::vector<ast::Cell>> head, std::vector<std::vector<ast::Cell>> body,
                              std::size_t columns) {
  ast::Table table;
  if (const std::string_view t = trim(title); !t.empty()) {
    ast::Inlines caption = inlines_no_trim(t);
    inline_helpers::trim_spaces(caption);
    table.caption.blocks.push_back(ast::Plain{std::move(caption)});
  }
  // Widths count only when there is exactly one per column; otherwise all columns keep the default
  // width.
  const bool sized = widths && widths->size() == columns;
  for (std::size_t k = 0; k < columns; ++k) {
    table.col_specs.push_back(
        ast::ColSpec{ast::Alignment::AlignDefault, sized ? ast::ColWidth{(*widths)[k]} : ast::ColWidth{}});
  }
  table.head.rows = cells_to_rows(std::move(head));
  ast::TableBody table_body;
  table_body.body = cells_to_rows(std::move(body));
  table.bodies.push_back(std::move(table_body));
  return ast::TableBlock{std::move(table)};
}

// Each item of an outer bullet list is a row, and the items of the bullet lists inside it are its
// cells. Other blocks at either level are skipped.
void Parser::list_table(std::string_view title, const tables::Options& options, const Lines& content,
                        ast::Blocks& out) {
  const auto widths = tables::directive_widths(options);
  ast::Blocks blocks = nested_blocks(content);
  std::vector<std::vector<ast::Blocks>> rows;
  for (auto& b : blocks) {
    auto* list = std::get_if<ast::BulletList>(&b);
    if (list == nullptr) continue;
    for (auto& item : list->items) {
      std::vector<ast::Blocks> cells;
      for (auto& inner : item) {
        auto* cells_list = std::get_if<ast::BulletList>(&inner);
        if (cells_list == nullptr) continue;
        for (auto& cell : cells_list->items) cells.push_back(std::move(cell));
      }
      // An item without an inner list still makes a row, which is later filled with empty cells.
      rows.push_back(std::move(cells));
    }
  }
  std::size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  if (columns == 0) return;
  // The smaller value is taken in 64 bits before narrowing, so a huge count cannot be cut short; a
  // count of 5 with 2 rows makes both of them head rows.
  const std::size_t heads = static_cast<std::size_t>(std::min<std::uint64_t>(
      tables::directive_count(options, "header-rows"), rows.size()));
  std::size_t padding = 0;
  // Rows of 3, 1 and 2 cells need 0 + 2 + 1 = 3 empty ones. They are charged before being made,
  // because one long row widens every short one.
  for (const auto& r : rows) padding += columns - r.size();
  if (!charge_cells(padding)) return;
  std::vector<std::vector<ast::Cell>> head;
  std::vector<std::vector<ast::Cell>> body;
  for (std::size_t k = 0; k < rows.size(); ++k)
    (k < heads ? head : body).push_back(list_row(std::move(rows[k]), columns));
  out.push_back(make_table(title, widths, std::move(head), std::move(body), columns));
}

// Head rows come first from the "header" option, then from the leading records that "header-rows"
// counts. Both groups share one column count, taken from the longest record.
void Parser::csv_table(std::string_view title, const tables::Options& options, const Lines& content,
                       ast::Blocks& out) {
  const auto widths = tables::directive_widths(options);
  std::string text;
  for (std::size_t k = 0; k < content.size(); ++k) {
    if (k > 0) text += '\n';
    text += content[k];
  }
  std::vector<std::vector<std::string>> body = tables::parse_csv(text);
  std::vector<std::vector<std::string>> head;
  const auto header = std::find_if(options.begin(), options.end(), [](const auto& o) { return o.first == "header"; });
  if (header != options.end()) head = tables::parse_csv(header->second);
  const std::size_t moved = static_cast<std::size_t>(std::min<std::uint64_t>(
      tables::directive_count(options, "header-rows"), body.size()));
  // The count is limited to the size of `body`, so the iterators stay in range. The records are
  // moved out first and their emptied places erased afterwards.
  head.insert(head.end(), std::make_move_iterator(body.begin()),
              std::make_move_iterator(body.begin() + static_cast<std::ptrdiff_t>(moved)));
  body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(moved));
  std::size_t columns = 0;
  for (const auto* group : {&head, &body}) {
    for (const auto& r : *group) columns = std::max(columns, r.size());
  }
  if (columns == 0) return;
  std::size_t padding = 0;
  for (const auto* group : {&head, &body}) {
    for (const auto& r : *group) padding += columns - r.size();
  }
  // Charged before any cell is built; on refusal no table is added.
  if (!charge_cells(padding)) return;
  auto cells = [&](const std::vector<std::vector<std::string>>& records) {
    std::vector<std::vector<ast::Cell>> rows;
    for (const auto& record : records) {
      std::vector<ast::Cell> row;
      for (std::size_t k = 0; k < columns; ++k) {
        ast::Cell cell;
        if (k < record.size() && !record[k].empty()) {
          ast::Blocks blocks;
          // Fields are read as inline text only, so list or paragraph markup in a CSV field makes
          // no blocks. An empty or absent field leaves the cell without blocks.
          blocks.push_back(ast::Plain{inlines(record[k])});
          cell.blocks = std::move(blocks);
        }
        row.push_back(std::move(cell));
      }
      rows.push_back(std::move(row));
    }
    return rows;
  };
  out.push_back(make_table(title, widths, cells(head), cells(body), columns));
}

}  // namespace velto_readers::rst
