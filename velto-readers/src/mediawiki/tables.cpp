/*
 * Turns the wiki text of one table into a Table block, preceded by blocks for text that stood in a
 * row outside any cell. The region's end is found first; build_table then scans its lines into
 * rows of raw cells whose content is still wiki text, and table_of lays those cells out on a grid.
 * The layout runs twice over the same rows: once to learn the final width, once to parse the cells
 * and pad short rows. Columns added by spans and padding cells draw on an allowance kept in the
 * Parser, so they count across the tables of one document.
 */
#include "velto-readers/src/mediawiki/tables.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "velto-readers/src/mediawiki/blocks.hpp"
#include "velto-readers/src/mediawiki/inline.hpp"
#include "velto-readers/src/mediawiki/tags.hpp"
#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::mediawiki {

namespace {

// Spans read from the text are clamped like every reader's.
constexpr std::int64_t kMaxSpan = 1000;

// A cell as written, its content not yet parsed. Both spans stay within 1 to kMaxSpan; table_of
// later cuts the row span to the rows that remain.
struct RawCell {
  std::vector<std::string> classes;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string id;
  std::u32string content;
  std::int64_t colspan = 1;
  std::int64_t rowspan = 1;
  bool header = false;
  ast::Alignment alignment = ast::Alignment::AlignDefault;
};

using RawRow = std::vector<RawCell>;

std::u32string_view trim_left(std::u32string_view v) {
  while (!v.empty() && is_white_space(v.front())) v.remove_prefix(1);
  return v;
}

std::u32string_view trim(std::u32string_view v) {
  v = trim_left(v);
  while (!v.empty() && is_white_space(v.back())) v.remove_suffix(1);
  return v;
}

// substr stops at the end of the view, so a text shorter than the prefix compares unequal and
// needs no length check.
bool starts(std::u32string_view v, std::u32string_view prefix) { return v.substr(0, prefix.size()) == prefix; }

std::string lower_ascii(std::u32string_view v) {
  std::string out;
  for (char32_t c : v) velto_ast::unicode::append_utf8(out, ascii_lower(c));
  return out;
}

// Both members are views, so a Pair is valid only as long as the text it was cut from.
struct Pair {
  std::u32string_view name;
  std::u32string_view value;
};

// The attribute part of a cell, or nothing when the text is no such part.
std::optional<std::vector<Pair>> parse_cell_attrs(std::u32string_view text) {
  // A part such as align=left x="1 2" gives two pairs. One malformed word rejects the whole part,
  // and so does a part holding nothing but white space, so the caller can treat the text as
  // content instead.
  std::vector<Pair> pairs;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && is_white_space(text[i])) ++i;
    if (i >= n) break;
    std::size_t name_start = i;
    while (i < n && !is_white_space(text[i]) && text[i] != U'=') ++i;
    // The "=" must follow the name directly: for "a = b" the name stops at the space, and the
    // result is nothing.
    if (i == name_start || i >= n || text[i] != U'=') return std::nullopt;
    std::u32string_view name = text.substr(name_start, i - name_start);
    ++i;
    std::u32string_view value;
    if (i < n && text[i] == U'"') {
      std::size_t close = text.find(U'"', i + 1);
      // An unclosed quotation takes the rest of the text as its value, and i = n then ends the
      // loop.
      if (close == std::u32string_view::npos) close = n;
      value = text.substr(i + 1, close - i - 1);
      i = close < n ? close + 1 : n;
    } else {
      std::size_t start = i;
      while (i < n && !is_white_space(text[i])) ++i;
      value = text.substr(start, i - start);
    }
    pairs.push_back({name, value});
  }
  if (pairs.empty()) return std::nullopt;
  return pairs;
}

// Where a closed ref or verbatim element at `chunk[i]` ends, as an index
// of `chunk` (which starts at `base` in `w`), or `i` when none starts there:
// the wiki takes such elements out before it splits cells.
std::size_t past_element(Window w, std::size_t base, std::u32string_view chunk, std::size_t i) {
  // The result is the element's last code point, not the one after it, because the callers' loops
  // add one themselves. With base 10 and i 5, an element whose end is position 40 gives index 29,
  // and the loop goes on at 30. The comparison with chunk.size() keeps the index inside the chunk.
  if (chunk[i] != U'<') return i;
  auto whole = closed_element_end(w, base + i);
  if (!whole || *whole <= base + i) return i;
  return std::min(*whole - base, chunk.size()) - 1;
}

// Splits one cell at its first "|" outside quotations, brackets, braces and closed elements: what
// stands before it is tried as attributes. In [[a|b]] the bar lies inside brackets, so the whole
// text is content. `base` must be the position of chunk[0] in `w`, since elements are looked up
// there.
RawCell parse_cell_chunk(Window w, std::size_t base, bool header, std::u32string_view chunk) {
  RawCell cell;
  cell.header = header;
  // Both counts stop at zero. Without that, a stray "]" or "}" would wrap the unsigned count to a
  // huge number and hide each later separator.
  std::size_t brackets = 0, braces = 0;
  bool quoted = false;
  std::size_t separator = std::u32string_view::npos;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    if (!quoted) i = past_element(w, base, chunk, i);
    char32_t c = chunk[i];
    if (quoted) {
      if (c == U'"') quoted = false;
      continue;
    }
    if (c == U'"') quoted = true;
    else if (c == U'[') ++brackets;
    else if (c == U']') brackets -= brackets > 0;
    else if (c == U'{') ++braces;
    else if (c == U'}') braces -= braces > 0;
    else if (c == U'|' && brackets == 0 && braces == 0) {
      separator = i;
      break;
    }
  }
  std::optional<std::vector<Pair>> pairs;
  if (separator != std::u32string_view::npos) pairs = parse_cell_attrs(chunk.substr(0, separator));
  // When the text before the bar is no attribute list, the content keeps that text and the bar: "a
  // | b" stays whole.
  if (!pairs) {
    cell.content = chunk;
    return cell;
  }
  for (const Pair& written : *pairs) {
    // The wiki decodes the character references of attribute values.
    const std::u32string decoded = decode_references(written.value, 0, written.value.size());
    // The pair now views `decoded`, which lives for this turn of the loop, so whatever the cell
    // keeps is copied into strings. A repeated id or a recognised align overwrites the earlier
    // one, while classes add up.
    const Pair pair{written.name, decoded};
    std::string name = lower_ascii(pair.name);
    std::string value = to_utf8(pair.value);
    if (name == "id") {
      cell.id = value;
    } else if (name == "class") {
      std::u32string_view rest = pair.value;
      while (true) {
        rest = trim_left(rest);
        if (rest.empty()) break;
        std::size_t k = 0;
        while (k < rest.size() && !is_white_space(rest[k])) ++k;
        cell.classes.push_back(to_utf8(rest.substr(0, k)));
        rest.remove_prefix(k);
      }
    } else if (name == "align") {
      std::string lower = lower_ascii(pair.value);
      if (lower == "left") cell.alignment = ast::Alignment::AlignLeft;
      else if (lower == "right") cell.alignment = ast::Alignment::AlignRight;
      else if (lower == "center") cell.alignment = ast::Alignment::AlignCenter;
      else cell.attributes.emplace_back("align", value);
    } else if (name == "colspan" || name == "rowspan") {
      auto span = parse_int32(pair.value);
      // A span of 5000 becomes 1000. Zero, a negative number or text that is no number leaves the
      // span at 1 and is kept as a plain attribute.
      if (span && *span >= 1) {
        (name == "colspan" ? cell.colspan : cell.rowspan) = std::min(*span, kMaxSpan);
      } else {
        cell.attributes.emplace_back(name, value);
      }
    } else {
      cell.attributes.emplace_back(to_utf8(pair.name), value);
    }
  }
  // The separator is a real index here, since pairs are read only when one was found.
  cell.content = chunk.substr(separator + 1);
  return cell;
}

// The cells of a line's text, which starts at `base` in `w`.
std::vector<RawCell> parse_cell_line(Window w, std::size_t base, bool header, std::u32string_view text) {
  // Cells are split at a doubled "|", and in a header line also at a doubled "!"; in a data line
  // "!!" stays text. For "a||b" the cell "a" is cut at index 1, `start` becomes 3, and the loop
  // goes on at 3, so the second bar is not read again.
  std::vector<RawCell> cells;
  std::size_t brackets = 0, braces = 0, start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    i = past_element(w, base, text, i);
    char32_t c = text[i];
    if (c == U'[') ++brackets;
    else if (c == U']') brackets -= brackets > 0;
    else if (c == U'{') ++braces;
    else if (c == U'}') braces -= braces > 0;
    else if (brackets == 0 && braces == 0 && i + 1 < text.size() && text[i + 1] == c &&
             (c == U'|' || (header && c == U'!'))) {
      cells.push_back(parse_cell_chunk(w, base + start, header, text.substr(start, i - start)));
      start = i + 2;
      ++i;
    }
  }
  start = std::min(start, text.size());
  // The rest after the last separator is a cell even when empty: "a||" gives two cells and an
  // empty text gives one. The callers can therefore count on at least one cell per line.
  cells.push_back(parse_cell_chunk(w, base + start, header, text.substr(start)));
  return cells;
}

struct Region {
  std::optional<std::u32string> caption;
  std::vector<RawRow> rows;
  // Text in a row outside any cell, which the wiki moves before the table.
  std::u32string fostered;
};

// The rows and caption of a table's text.  Its lines end at line feeds
// outside closed ref and verbatim elements, as the wiki takes those out
// before it reads the table.
Region scan_table_region(Window w) {
  Region out;
  RawRow row;
  enum class Target { None, Caption, Cell } target = Target::None;
  std::size_t nesting = 0;
  // Sends a line that starts nothing new to what was last opened: the caption, the last cell of
  // the row, or the fostered text. Blank lines are kept in captions and cells, where they can part
  // paragraphs, but dropped from fostered text.
  auto append = [&](std::u32string_view line) {
    if (target == Target::Caption) {
      out.caption->push_back(U'\n');
      out.caption->append(line);
    } else if (target == Target::Cell && !row.empty()) {
      row.back().content.push_back(U'\n');
      row.back().content.append(line);
    } else if (target == Target::None && !trim_left(line).empty()) {
      if (!out.fostered.empty()) out.fostered.push_back(U'\n');
      out.fostered.append(line);
    }
  };
  bool first = true;
  for (std::size_t pos = w.begin; pos <= w.end;) {
    const std::size_t end = line_end(w, pos);
    const std::size_t line_pos = pos;
    std::u32string_view line = w.view(pos, end);
    if (end < w.end && !line.empty() && line.back() == U'\r') line.remove_suffix(1);
    pos = end < w.end ? end + 1 : w.end + 1;
    // The first line is the one with "{|"; nothing on it is read.
    if (first) {
      first = false;
      continue;
    }
    std::u32string_view t = trim_left(line);
    // Lines of a nested table go unread into the current target, its own "{|" and "|}" included,
    // so that parsing the cell's content later finds a complete table.
    if (nesting > 0) {
      append(line);
      if (starts(t, U"{|")) ++nesting;
      else if (starts(t, U"|}")) --nesting;
    } else if (starts(t, U"|}")) {
      break;
    } else if (starts(t, U"{|")) {
      append(line);
      nesting = 1;
    } else if (starts(t, U"|+")) {
      // Attributes before a single "|" are the caption's, not its text.
      const std::size_t base = line_pos + (line.size() - t.size()) + 2;
      // Only the content of the parsed chunk is kept. A second "|+" replaces the caption read
      // before it.
      out.caption = std::u32string(parse_cell_chunk(w, base, false, t.substr(2)).content);
      target = Target::Caption;
    } else if (starts(t, U"|-")) {
      // "|-" ends the row before it. Directly after the opening line this stores an empty row,
      // which table_of removes. The clear() gives the moved-from vector a known state before it is
      // filled again.
      out.rows.push_back(std::move(row));
      row.clear();
      target = Target::None;
    } else if (t.empty()) {
      append(line);
    } else if (t.front() == U'!' || t.front() == U'|') {
      const std::size_t base = line_pos + (line.size() - t.size()) + 1;
      // Cells join the current row, so a row may be written on one line or over several.
      for (auto& cell : parse_cell_line(w, base, t.front() == U'!', t.substr(1))) row.push_back(std::move(cell));
      target = Target::Cell;
    } else {
      append(line);
    }
  }
  // The last row has no "|-" after it and is stored here, even when empty.
  out.rows.push_back(std::move(row));
  return out;
}

// Columns covered by row spans from rows above: intervals of columns with
// the row where their cover ends, so a row costs what it touches rather
// than the table's width.
class Coverage {
 public:
  // The first column at or after `col` not covered at `row`.
  std::size_t first_free(std::size_t col, std::size_t row) {
    // The intervals never overlap, so only the last one starting at or before `col` can cover it.
    // Expired covers are erased on the way, which means rows must be asked for in rising order.
    // With columns 0 and 1 covered until row 2, column 0 gives 2 at row 1 and 0 at row 2.
    while (true) {
      auto it = covers_.upper_bound(col);
      if (it == covers_.begin()) return col;
      --it;
      if (it->second.until <= row) {
        covers_.erase(it);
        continue;
      }
      if (it->second.end <= col) return col;
      col = it->second.end;
    }
  }
  // A cell placed over [from, to): its columns take its row span, whatever
  // covered them before (`from` itself is free).
  void place(std::size_t from, std::size_t to, std::size_t until, bool spans_rows) {
    for (auto it = covers_.lower_bound(from); it != covers_.end() && it->first < to;) {
      Cover rest = it->second;
      it = covers_.erase(it);
      // The part of an old cover beyond the new cell survives with its own end row: placing [1, 4)
      // over [2, 6) leaves [4, 6). No further interval can start before `to`, hence the break.
      if (rest.end > to) {
        covers_[to] = rest;
        break;
      }
    }
    if (spans_rows) covers_[from] = Cover{to, until};
  }
  // The columns of [from, to) not covered at `row`.
  std::size_t free_count(std::size_t from, std::size_t to, std::size_t row) {
    // No live interval may begin before `from` and reach past it, as it would not be counted. This
    // holds after place(), which makes any remainder start at the cell's end. For [1, 5) with [2,
    // 4) covered the result is 2.
    std::size_t covered = 0;
    for (auto it = covers_.lower_bound(from); it != covers_.end() && it->first < to;) {
      if (it->second.until <= row) {
        it = covers_.erase(it);
        continue;
      }
      covered += std::min(it->second.end, to) - it->first;
      ++it;
    }
    return to - from - covered;
  }

 private:
  // The map's key is the first column. `end` is the column after the last one, and `until` the
  // first row no longer covered.
  struct Cover {
    std::size_t end;
    std::size_t until;
  };
  std::map<std::size_t, Cover> covers_;
};

// Draws cells from the document's allowance; false once it is passed.
bool spend_cells(Parser& p, std::size_t cells) {
  if (p.limit_passed != nullptr) return false;
  // Compared before subtracting, so the unsigned allowance cannot wrap. Once the limit is noted,
  // later calls fail even for zero cells.
  if (cells > p.filler_cells_left) {
    p.limit_passed = kCellLimit;
    return false;
  }
  p.filler_cells_left -= cells;
  return true;
}

}  // namespace

std::size_t table_block_end(Window w, std::size_t start) {
  std::size_t nesting = 0;
  for (std::size_t pos = start; pos < w.end;) {
    std::size_t i = pos;
    while (i < w.end && (w.at(i) == U' ' || w.at(i) == U'\t')) ++i;
    if (w.starts(i, "{|")) {
      ++nesting;
    } else if (w.starts(i, "|}")) {
      // The opening "{|" itself raises the count to 1, so the table's own "|}" is met below 2. The
      // region ends right after those two characters; the rest of that line is outside it. A table
      // never closed runs to the end of the window.
      if (nesting < 2) return i + 2;
      --nesting;
    }
    pos = line_end(w, i) + 1;
  }
  return w.end;
}

static ast::Block table_of(Parser& p, Region& scanned);

ast::Blocks build_table(Parser& p, Window region) {
  Region scanned = scan_table_region(region);
  ast::Blocks out;
  if (!scanned.fostered.empty()) {
    // The window points at this local source, which must live until parse_blocks returns.
    Source src(std::move(scanned.fostered));
    ast::Blocks fostered = parse_blocks(p, Window{&src, 0, src.size()});
    for (ast::Block& b : fostered) out.push_back(std::move(b));
  }
  out.push_back(table_of(p, scanned));
  return out;
}

static ast::Block table_of(Parser& p, Region& scanned) {
  std::vector<RawRow>& rows = scanned.rows;
  // An empty first row comes from a "|-" right after the opening line. The next line then makes
  // sure there is a row, as front() is used below.
  if (!rows.empty() && rows.front().empty()) rows.erase(rows.begin());
  if (rows.empty()) rows.emplace_back();

  std::size_t columns = 0;
  // Each colspan is at least 1, so the sum is never below the number of cells and the subtraction
  // below cannot wrap. A cell spanning 3 beside a plain one gives 4 columns and costs 2.
  for (const RawCell& cell : rows.front()) columns += static_cast<std::size_t>(std::max<std::int64_t>(cell.colspan, 1));
  bool header_row = !rows.front().empty() && rows.front().front().header;
  // Columns that spans add count against the document's cell allowance.
  if (!spend_cells(p, columns - rows.front().size())) return ast::Block(ast::TableBlock{ast::Table{}});

  auto table = ast::Table{};
  for (const RawCell& cell : rows.front()) {
    for (std::int64_t k = 0; k < std::max<std::int64_t>(cell.colspan, 1); ++k)
      table.col_specs.push_back(ast::ColSpec{cell.alignment, ast::ColWidth{}});
  }
  // A later row longer than the first, or pushed right by the row spans
  // above it, widens the table, as a browser lays it out; the padding that
  // adds to the other rows is drawn from the allowance below.
  {
    // A trial layout for the width alone; it must place cells just as the real one below does. If
    // row 0 holds a cell with rowspan 2 and a plain cell, the two cells of row 1 land in columns 1
    // and 2, and the table becomes 3 wide.
    Coverage placed;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      std::size_t cursor = 0;
      for (const RawCell& raw : rows[r]) {
        cursor = placed.first_free(cursor, r);
        const auto row_span = static_cast<std::size_t>(
            std::clamp<std::int64_t>(raw.rowspan, 1, static_cast<std::int64_t>(rows.size() - r)));
        const std::size_t end = cursor + static_cast<std::size_t>(std::max<std::int64_t>(raw.colspan, 1));
        placed.place(cursor, end, r + row_span, row_span > 1);
        cursor = end;
      }
      columns = std::max(columns, cursor);
    }
  }
  table.col_specs.resize(columns, ast::ColSpec{ast::Alignment::AlignDefault, ast::ColWidth{}});

  Coverage coverage;
  std::vector<ast::Row> out_rows;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    ast::Row row;
    std::size_t cursor = 0;
    for (RawCell& raw : rows[r]) {
      cursor = coverage.first_free(cursor, r);
      // Keeps the unsigned `columns - cursor` below from wrapping.
      if (cursor >= columns) break;
      std::int64_t rows_left = static_cast<std::int64_t>(rows.size() - r);
      std::int64_t row_span = std::clamp<std::int64_t>(raw.rowspan, 1, rows_left);
      std::int64_t col_span = std::min<std::int64_t>(std::max<std::int64_t>(raw.colspan, 1),
                                                     static_cast<std::int64_t>(columns - cursor));
      Source src(std::u32string(trim(raw.content)));
      ast::Cell cell;
      cell.attr = ast::make_attr(std::move(raw.id), std::move(raw.classes), std::move(raw.attributes));
      cell.alignment = raw.alignment;
      cell.row_span = row_span;
      cell.col_span = col_span;
      cell.blocks = parse_cell_blocks(p, Window{&src, 0, src.size()});
      std::size_t end = cursor + static_cast<std::size_t>(col_span);
      coverage.place(cursor, end, r + static_cast<std::size_t>(row_span), row_span > 1);
      row.cells.push_back(std::move(cell));
      cursor = end;
    }
    if (cursor < columns) {
      // Only columns that no row span from above covers get an empty cell. If the allowance is
      // passed, an empty table replaces the whole one.
      std::size_t fill = coverage.free_count(cursor, columns, r);
      if (!spend_cells(p, fill)) return ast::Block(ast::TableBlock{ast::Table{}});
      for (std::size_t k = 0; k < fill; ++k) row.cells.push_back(ast::Cell{});
    }
    out_rows.push_back(std::move(row));
  }

  if (scanned.caption) {
    Source src(std::u32string(trim(*scanned.caption)));
    ast::Inlines inlines = parse_inlines(p, Window{&src, 0, src.size()});
    if (!inlines.empty()) table.caption.blocks.push_back(ast::Block(ast::Plain{std::move(inlines)}));
  }
  // There is one body even when the header row is the only row. Only the first row can become the
  // head, and it does so when its first cell is a header cell.
  table.bodies.emplace_back();
  std::size_t first_body = 0;
  if (header_row) {
    table.head.rows.push_back(std::move(out_rows.front()));
    first_body = 1;
  }
  for (std::size_t r = first_body; r < out_rows.size(); ++r) table.bodies.back().body.push_back(std::move(out_rows[r]));
  return ast::Block(ast::TableBlock{std::move(table)});
}

}  // namespace velto_readers::mediawiki
