/*
 * Splits lines into cells at their bars and accepts a pipe table only when the second line
 * consists of dash cells, with optional colons, as many as the header has. opens_table and
 * classify_continuation answer for lines still being collected, while try_parse builds the
 * PipeTable from the whole text. Header, delimiter and body all pass through split_cells with the
 * same greedy flag, since the cell counts could disagree otherwise.
 */
#include "velto-readers/src/commonmark/table.hpp"

#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::table {

namespace {

using velto_ast::ast::Alignment;

std::size_t backtick_run(std::string_view s, std::size_t i) {
  std::size_t j = i;
  while (j < s.size() && s[j] == '`') ++j;
  return j - i;
}

// Position just past a later run of exactly `n` backticks, if any.
std::optional<std::size_t> closing_run(std::string_view s, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (i < s.size()) {
    if (s[i] != '`') {
      ++i;
      continue;
    }
    std::size_t run = backtick_run(s, i);
    if (run == n) return i + run;
    // A run of another length is skipped whole, so its tail is not taken for a run of n: with n =
    // 1, the pair in "a``b`" is passed over.
    i += run;
  }
  return std::nullopt;
}

bool blank(std::string_view s) { return scan::trim_unicode(s).empty(); }

}  // namespace

// Two bars make a row even when the cells are empty. A single bar needs text beside it, so "a|b"
// and "|a" are rows and a lone "|" is not.
bool SplitLine::is_valid_row() const {
  if (pipes >= 2) return true;
  if (pipes != 1) return false;
  for (const auto& c : cells)
    if (!c.empty()) return true;
  return false;
}

void push_cell(std::vector<std::string>& cells, std::string& pending, std::string_view segment) {
  pending.append(segment);
  cells.emplace_back(scan::trim_unicode(pending));
  pending.clear();
}

// pending holds the cell's text up to the last escaped bar, and start marks where the uncopied
// part begins. "|a|b|" gives pipes 3 and the cells "a" and "b"; an empty line gives one empty cell
// and pipes 0.
SplitLine split_cells(std::string_view line, bool greedy) {
  SplitLine out;
  std::string_view s = scan::trim_unicode(line);
  std::size_t i = 0;
  if (!s.empty() && s[0] == '|') {
    out.pipes = 1;
    i = 1;
  }
  std::size_t start = i;
  std::string pending;
  bool ended_on_bar = false;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == '|') {
      pending.append(s.substr(start, i - start));
      pending.push_back('|');
      i += 2;
      start = i;
      ended_on_bar = false;
    } else if (c == '`' && greedy) {
      // A closed code span is stepped over whole: bars inside it do not split, and a "\|" there
      // keeps its backslash.
      std::size_t n = backtick_run(s, i);
      auto close = closing_run(s, i + n, n);
      i = close ? *close : i + 1;
      ended_on_bar = false;
    } else if (c == '|') {
      push_cell(out.cells, pending, s.substr(start, i - start));
      ++out.pipes;
      ++i;
      start = i;
      ended_on_bar = true;
    } else {
      ++i;
      ended_on_bar = false;
    }
  }
  push_cell(out.cells, pending, s.substr(start));
  // A closing bar has already ended the last cell, so the push above added an empty one. An
  // escaped bar clears the flag and keeps its cell.
  if (ended_on_bar) out.cells.pop_back();
  return out;
}

// At least one dash must remain once the colons are off: ":-:" is centred, "-" has the default,
// and ":" or "::" is no delimiter.
std::optional<Alignment> delimiter_align(std::string_view cell) {
  bool left = !cell.empty() && cell.front() == ':';
  if (left) cell.remove_prefix(1);
  bool right = !cell.empty() && cell.back() == ':';
  if (right) cell.remove_suffix(1);
  if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) return std::nullopt;
  if (left && right) return Alignment::AlignCenter;
  if (left) return Alignment::AlignLeft;
  if (right) return Alignment::AlignRight;
  return Alignment::AlignDefault;
}

std::optional<std::vector<Alignment>> parse_delimiter(std::string_view line, bool greedy) {
  SplitLine split = split_cells(line, greedy);
  if (!split.is_valid_row()) return std::nullopt;
  std::vector<Alignment> out;
  out.reserve(split.cells.size());
  for (const auto& c : split.cells) {
    auto a = delimiter_align(c);
    if (!a) return std::nullopt;
    out.push_back(*a);
  }
  return out;
}

namespace {

// A delimiter row holds at least one dash and, of the printable ASCII
// characters, only bars, dashes and colons.  Most lines fail that at once,
// before the header line is split into cells.
bool may_be_delimiter_row(std::string_view line) {
  bool dash = false;
  for (char ch : line) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '-') {
      dash = true;
    } else if (c > ' ' && c < 0x7F && c != '|' && c != ':') {
      return false;
    }
  }
  return dash;
}

}  // namespace

bool opens_table(std::string_view header, std::string_view delimiter, bool greedy) {
  if (!may_be_delimiter_row(delimiter)) return false;
  SplitLine head = split_cells(header, greedy);
  if (!head.is_valid_row()) return false;
  auto aligns = parse_delimiter(delimiter, greedy);
  return aligns && aligns->size() == head.cells.size();
}

Continuation classify_continuation(std::string_view text, std::string_view line, bool greedy,
                                   bool known_table) {
  // With known_table set, the first two lines are not split again for each further line.
  if (!known_table) {
    std::size_t nl1 = text.find('\n');
    if (nl1 == std::string_view::npos) return Continuation::NotTable;
    std::string_view first = text.substr(0, nl1);
    std::string_view rest = text.substr(nl1 + 1);
    std::string_view second = rest.substr(0, rest.find('\n'));
    if (rest.empty() || !opens_table(first, second, greedy)) return Continuation::NotTable;
  }
  return split_cells(line, greedy).is_valid_row() ? Continuation::IsRow : Continuation::NotRow;
}

std::optional<PipeTable> try_parse(std::string_view text, bool greedy) {
  std::size_t nl = text.find('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  std::string_view second_line = text.substr(nl + 1);
  if (!may_be_delimiter_row(second_line.substr(0, second_line.find('\n')))) return std::nullopt;
  auto lines = scan::split_lines(text);
  if (lines.size() < 2) return std::nullopt;
  std::string_view second = lines[1];
  if (!second.empty() && second.back() == '\r') second.remove_suffix(1);
  SplitLine head = split_cells(lines[0], greedy);
  if (!head.is_valid_row()) return std::nullopt;
  auto aligns = parse_delimiter(second, greedy);
  if (!aligns || aligns->size() != head.cells.size()) return std::nullopt;
  PipeTable t;
  t.alignments = std::move(*aligns);
  t.header = std::move(head.cells);
  for (std::size_t i = 2; i < lines.size(); ++i) {
    if (blank(lines[i])) continue;
    auto cells = split_cells(lines[i], greedy).cells;
    // Rows take the header's width: with three columns, "a|b" gains an empty third cell, and a
    // fourth cell would be dropped. A body line without bars becomes a first cell.
    cells.resize(t.alignments.size());
    t.rows.push_back(std::move(cells));
  }
  return t;
}

}  // namespace velto_readers::commonmark::table
