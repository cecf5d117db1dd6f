/*
 * Reads tables whose columns are marked out by runs of dashes, with positions counted in
 * characters. In parse, a dash line at the top leads to the multiline form and then the headerless
 * simple one, while other text is tried as the header of a simple table; the extensions decide
 * which forms are tried. Each form cuts its lines at the starts of the dash runs and takes the
 * alignments from one reference line. A form that does not fit gives no table.
 */
#include "velto-readers/src/commonmark/texttable.hpp"

#include "velto-readers/src/commonmark/char_line.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::texttable {

namespace {

using velto_ast::ast::Alignment;
using velto_core::Extension;
using Lines = std::span<const std::string_view>;
using Runs = std::vector<DashRun>;
using Cells = std::vector<std::string>;

bool blank(std::string_view s) { return scan::trim_unicode(s).empty(); }

std::size_t column_end(const Runs& runs, std::size_t k, std::size_t line_size) {
  return k + 1 < runs.size() ? runs[k + 1].start : line_size;
}

// Compares the first and last non-space of ref in each column with the ends of its dash run. For a
// run of 5 at 0, text at 0 to 1 is left-aligned, at 3 to 4 right-aligned and at 1 to 2 centred;
// text over all five, or none, gives the default.
std::vector<Alignment> column_letterss(std::string_view ref, const Runs& runs) {
  CharLine line(ref);
  std::vector<Alignment> out;
  out.reserve(runs.size());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    // On a line shorter than the dashes, the next run's start can lie past the end, hence the cut
    // to the line's size.
    std::size_t from = runs[k].start, to = std::min(column_end(runs, k, line.size()), line.size());
    std::optional<std::size_t> first, last;
    for (std::size_t p = from; p < to; ++p) {
      if (line.ascii_at(p) == ' ') continue;
      if (!first) first = p;
      last = p;
    }
    if (!first) {
      out.push_back(Alignment::AlignDefault);
      continue;
    }
    bool starts_inside = *first > runs[k].start;
    bool ends_inside = *last + 1 < runs[k].start + runs[k].length;
    out.push_back(starts_inside && ends_inside ? Alignment::AlignCenter
                  : starts_inside              ? Alignment::AlignRight
                  : ends_inside                ? Alignment::AlignLeft
                                               : Alignment::AlignDefault);
  }
  return out;
}

std::vector<Column> simple_columns(std::string_view ref, const Runs& runs) {
  std::vector<Column> out;
  for (Alignment a : column_letterss(ref, runs)) out.push_back({std::nullopt, a});
  return out;
}

std::vector<Column> column_letterss_multiline(std::string_view ref, const Runs& runs) {
  std::vector<Column> out = simple_columns(ref, runs);
  for (std::size_t k = 0; k < runs.size(); ++k) {
    std::size_t w = runs[k].length + 1;
    if (k + 1 < runs.size()) {
      w = runs[k + 1].start - runs[k].start;
    } else if (k > 0) {
      // The last column has no next start to measure to, so a slightly larger distance before it
      // is used instead. With runs of 8 at 0 and 10, w is 9 and d is 10, so both columns get
      // 10/72; a d more than 2 above w is ignored.
      std::size_t d = runs[k].start - runs[k - 1].start;
      if (d > w && d <= w + 2) w = d;
    }
    out[k].width = static_cast<double>(w) / 72.0;
  }
  return out;
}

// Each column runs from its dash run's start to the next one's; the first
// also takes what lies left of its run, so no text of a row is lost.
void slice_into(std::string_view text, const Runs& runs, std::vector<std::string_view>& out) {
  CharLine line(text);
  out.clear();
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::size_t from = k == 0 ? 0 : runs[k].start;
    out.push_back(scan::trim_unicode(line.slice(from, column_end(runs, k, line.size()))));
  }
}

Cells slice_row(std::string_view text, const Runs& runs) {
  std::vector<std::string_view> pieces;
  slice_into(text, runs, pieces);
  return Cells(pieces.begin(), pieces.end());
}

Cells slice_group(Lines lines, const Runs& runs) {
  Cells cells(runs.size());
  std::vector<std::string_view> pieces;
  for (std::string_view l : lines) {
    slice_into(l, runs, pieces);
    for (std::size_t k = 0; k < runs.size(); ++k) {
      // Empty pieces add no line feed, so a cell whose text begins on the group's second line does
      // not open with one.
      if (pieces[k].empty()) continue;
      if (!cells[k].empty()) cells[k].push_back('\n');
      cells[k].append(pieces[k]);
    }
  }
  return cells;
}

using Parsed = std::optional<std::pair<TextTable, std::size_t>>;

Parsed parse_multiline(Lines lines) {
  Runs runs = dash_runs(lines[0]);
  if (runs.empty()) return std::nullopt;
  std::size_t body_start = 1;
  Lines header;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (blank(lines[i])) break;
    if (is_dash_line(lines[i])) {
      if (i >= 2) {
        header = lines.subspan(1, i - 1);
        body_start = i + 1;
      }
      break;
    }
  }
  std::vector<Lines> groups;
  std::size_t pending_from = 0, pending_count = 0;
  // Adjacent non-blank lines form one row. Several blank lines in a row close it just once,
  // because pending_count is 0 after the first.
  auto close_row = [&] {
    if (pending_count > 0) groups.push_back(lines.subspan(pending_from, pending_count));
    pending_count = 0;
  };
  for (std::size_t i = body_start; i < lines.size(); ++i) {
    if (is_dash_line(lines[i])) {
      close_row();
      if (groups.empty()) return std::nullopt;
      std::string_view ref = header.empty() ? groups.front().front() : header.front();
      TextTable t;
      t.columns = column_letterss_multiline(ref, runs);
      if (!header.empty()) t.header = slice_group(header, runs);
      for (Lines g : groups) t.rows.push_back(slice_group(g, runs));
      return std::pair{std::move(t), i + 1};
    }
    if (blank(lines[i])) {
      close_row();
    } else {
      if (pending_count == 0) pending_from = i;
      ++pending_count;
    }
  }
  return std::nullopt;
}

// Rows of one line each from `from` on, up to a closing dash line. The table
// ends at the dash line, or at the end of the lines when `open_end` allows.
std::optional<std::size_t> simple_rows(Lines lines, std::size_t from, const Runs& runs,
                                       bool open_end, TextTable& t) {
  // The index runs from the start of the block, so the result also counts the lines before the
  // rows. On failure t may already hold rows, and the callers drop it.
  for (std::size_t i = from; i < lines.size(); ++i) {
    if (is_dash_line(lines[i])) {
      if (t.rows.empty()) return std::nullopt;
      return i + 1;
    }
    if (blank(lines[i])) return std::nullopt;
    t.rows.push_back(slice_row(lines[i], runs));
  }
  if (open_end && !t.rows.empty()) return lines.size();
  return std::nullopt;
}

Parsed parse_headerless(Lines lines) {
  Runs runs = dash_runs(lines[0]);
  if (runs.empty() || lines.size() < 2) return std::nullopt;
  TextTable t;
  auto used = simple_rows(lines, 1, runs, false, t);
  if (!used) return std::nullopt;
  t.columns = simple_columns(lines[1], runs);
  return std::pair{std::move(t), *used};
}

// Reads lines[1] at once, so it needs the two lines that parse checks for.
Parsed parse_headed(Lines lines) {
  if (!is_dash_line(lines[1])) return std::nullopt;
  Runs runs = dash_runs(lines[1]);
  if (runs.empty() || lines.size() == 2) return std::nullopt;
  TextTable t;
  auto used = simple_rows(lines, 2, runs, true, t);
  if (!used) return std::nullopt;
  t.columns = simple_columns(lines[0], runs);
  t.header = slice_row(lines[0], runs);
  return std::pair{std::move(t), *used};
}

}  // namespace

bool is_dash_line(std::string_view line) {
  std::string_view t = scan::trim_unicode(line);
  return !t.empty() && t.find_first_not_of("- ") == std::string_view::npos &&
         t.find('-') != std::string_view::npos;
}

// Leading blanks count, so that positions match those in the rows: " -- ---" gives {1, 2} and {4,
// 3}.
std::vector<DashRun> dash_runs(std::string_view text) {
  CharLine line(text);
  std::vector<DashRun> out;
  for (std::size_t p = 0; p < line.size();) {
    if (line.ascii_at(p) != '-') {
      ++p;
      continue;
    }
    std::size_t start = p;
    while (p < line.size() && line.ascii_at(p) == '-') ++p;
    out.push_back({start, p - start});
  }
  return out;
}

// A first run of one dash, as in "- - -", opens no table here, though parse makes no such demand.
bool opens_dash_table(std::string_view line) {
  if (!is_dash_line(line)) return false;
  auto runs = dash_runs(line);
  return !runs.empty() && runs.front().length >= 2;
}

std::optional<std::pair<TextTable, std::size_t>> parse(std::span<const std::string_view> lines,
                                                       const velto_core::Extensions& ext) {
  if (lines.empty()) return std::nullopt;
  if (is_dash_line(lines[0])) {
    // A failed multiline parse is not final. In a block of dashes, rows and dashes without a blank
    // line, the closing dashes are taken for the end of a header and no body is left, so the
    // headerless form gets its turn.
    if (ext.contains(Extension::MultilineTables))
      if (auto t = parse_multiline(lines)) return t;
    if (ext.contains(Extension::SimpleTables)) return parse_headerless(lines);
    return std::nullopt;
  }
  if (ext.contains(Extension::SimpleTables) && lines.size() >= 2) return parse_headed(lines);
  return std::nullopt;
}

}  // namespace velto_readers::commonmark::texttable
