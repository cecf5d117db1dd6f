// Tables: the table and column styles, header rows, row-head columns,
// aligned cells through automatic paragraph styles, spans and padding.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "velto-core/src/budget.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/odt/builder.hpp"

namespace velto_writers::odt {

namespace ast = velto_ast::ast;

namespace {

// Stands at each grid position hidden under a spanning cell, so that the cells after it keep their
// columns.
constexpr std::string_view kCovered = "<table:covered-table-cell/>";

// Saturating float to unsigned: 0 for NaN and negatives.
std::uint64_t to_unsigned(double x, std::uint64_t max) {
  // Written as a negation because each comparison with NaN is false; "x <= 0" would let NaN
  // through to the cast.
  if (!(x > 0)) return 0;
  // Converting a double that is too large for the integer type is undefined, so the limit is
  // applied before the cast.
  if (x >= static_cast<double>(max)) return max;
  return static_cast<std::uint64_t>(x);
}

std::int64_t round_percent(double x) {
  if (!std::isfinite(x)) return 0;
  // Keeps the value well inside what llround can return.
  x = std::clamp(x, -1e15, 1e15);
  return static_cast<std::int64_t>(std::llround(x));
}

}  // namespace

// Spreadsheet-style letters, built from the last one forward: 0 is "A", 25 is "Z", 26 is "AA".
std::string helpers::column_letters(std::size_t index) {
  std::string out;
  while (true) {
    out.insert(out.begin(), static_cast<char>('A' + index % 26));
    if (index < 26) break;
    // The 1 is taken off because this numbering has no zero digit. For 27 the last letter is "B"
    // (27 % 26 = 1), then 27 / 26 - 1 = 0 gives "A", so the name is "AB".
    index = index / 26 - 1;
  }
  return out;
}

// Columns are counted in spans, with the columns earlier rows' cells cover,
// and rows longer than the column specifications widen the table, so no
// cell is dropped.
std::size_t helpers::table_column_count(const ast::Table& table) {
  return velto_writers::common::tables::placed_columns(table);
}

// Defines the styles that table_rows refers to as "P1", "P2" and so on. The number is the position
// in the list plus one, so entries must not be reordered or removed once a cell has used them.
void push_para_styles(std::string& out, const std::vector<ParaStyleKey>& styles) {
  for (std::size_t i = 0; i < styles.size(); ++i) {
    out += "<style:style style:name=\"P" + std::to_string(i + 1) +
           "\" style:family=\"paragraph\" style:parent-style-name=\"";
    out += styles[i].heading ? "Table_20_Heading" : "Table_20_Contents";
    out += "\"><style:paragraph-properties fo:text-align=\"";
    out += styles[i].align == CellAlign::Center ? "center" : "end";
    out += "\" style:justify-single-word=\"false\" /></style:style>";
  }
}

void Builder::table(const ast::Table& t) {
  if (!t.caption.blocks.empty()) caption_block("TableCaption", t.caption.blocks);
  // The number is fixed in a local before any cell is rendered, so the names below stay the same
  // even if the counter moves on meanwhile.
  std::size_t n = ++table_count;
  std::string number = std::to_string(n);
  std::size_t c = helpers::table_column_count(t);
  // Also true for a table without column specifications, which then gets neither a relative width
  // nor column widths.
  bool all_default = std::all_of(t.col_specs.begin(), t.col_specs.end(),
                                 [](const ast::ColSpec& s) { return s.width.is_default(); });
  table_styles += "<style:style style:name=\"Table" + number +
                  "\" style:family=\"table\"><style:table-properties table:align=\"center\"";
  if (!all_default) {
    // Columns with a default width add nothing: 0.25, 0.5 and a default column give "75%".
    double sum = 0;
    for (const ast::ColSpec& s : t.col_specs)
      if (s.width.width) sum += *s.width.width;
    table_styles += " style:rel-width=\"" + std::to_string(round_percent(sum * 100)) + "%\"";
  }
  table_styles += " /></style:style>";
  // Each pass writes a column's style to table_styles and its reference here; the references wait
  // until the table's start tag is in the body.
  std::string columns;
  for (std::size_t i = 0; i < c; ++i) {
    std::string name = "Table" + number + "." + helpers::column_letters(i);
    if (all_default) {
      table_styles += "<style:style style:name=\"" + name + "\" style:family=\"table-column\" />";
    } else {
      // Columns beyond the specifications, or with a default width among set ones, get 0. A width
      // of 0.5 becomes 32767, since 32767.5 is cut off and not rounded.
      double width = i < t.col_specs.size() && t.col_specs[i].width.width ? *t.col_specs[i].width.width : 0;
      table_styles += "<style:style style:name=\"" + name +
                      "\" style:family=\"table-column\"><style:table-column-properties style:rel-column-width=\"" +
                      std::to_string(to_unsigned(width * 65535, std::numeric_limits<std::uint32_t>::max())) +
                      "*\" /></style:style>";
    }
    columns += "<table:table-column table:style-name=\"" + name + "\" />";
  }
  body += "<table:table table:name=\"Table" + number + "\" table:style-name=\"Table" + number + "\">";
  body += columns;
  velto_core::budget::charge(columns.size());
  // For each column, how many coming rows are still covered from above. The same counters pass
  // through the head, the bodies and the foot in order, so a span left open by one section goes on
  // into the next.
  std::vector<std::uint64_t> spans(c, 0);
  if (!t.head.rows.empty()) {
    body += "<table:table-header-rows>";
    table_rows(t.head.rows, true, c, c, t.col_specs, spans);
    body += "</table:table-header-rows>";
  }
  for (const ast::TableBody& b : t.bodies) {
    // A body's own head rows use the ordinary cell style, but passing c as the heading width gives
    // all their cells heading paragraphs.
    table_rows(b.head, false, c, c, t.col_specs, spans);
    table_rows(b.body, false, static_cast<std::size_t>(std::max<std::int64_t>(b.row_head_columns, 0)), c,
               t.col_specs, spans);
  }
  table_rows(t.foot.rows, false, 0, c, t.col_specs, spans);
  body += "</table:table>";
}

// Writes a table outside the lists that are open: they are closed, the table is written at the
// outer level, and they are reopened to continue.
void Builder::table_between_lists(const ast::Table& t) {
  std::vector<OpenList> lists = suspend_lists();
  table(t);
  resume_lists(std::move(lists));
}

std::vector<Builder::OpenList> Builder::suspend_lists() {
  // Innermost first, as XML elements must close in reverse order. A list that resume_lists
  // reopened holds a list header and not an item, so the end tag depends on that flag.
  for (auto it = open_lists.rbegin(); it != open_lists.rend(); ++it) {
    body += it->header ? "</text:list-header>" : "</text:list-item>";
    body += "</text:list>";
  }
  for (OpenList& l : open_lists) {
    // An id of 0 means the list has not been interrupted before. Later tables in the same list
    // reuse the id given here, so it is inserted only once.
    if (l.id == 0) {
      l.id = ++list_id_count;
      insert(l.id_at, kInsertListId + static_cast<std::uint32_t>(std::min<std::size_t>(l.id, 0x7fff'ffff)));
    }
  }
  std::vector<OpenList> lists = std::move(open_lists);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly.
  open_lists.clear();
  return lists;
}

// Reopens the lists outermost first, each continuing the one suspend_lists closed. A list header
// carries no number or bullet, so the rest of the interrupted item is not labelled a second time.
void Builder::resume_lists(std::vector<OpenList> lists) {
  open_lists = std::move(lists);
  for (OpenList& l : open_lists) {
    std::string tag = "<text:list text:style-name=\"";
    velto_core::container::xml::escape_attribute(tag, l.style);
    tag += "\" text:continue-list=\"list" + std::to_string(l.id) + "\"><text:list-header>";
    // Reopening is repeated for every table in a deep list: it is charged.
    velto_core::budget::charge(tag.size());
    body += tag;
    l.header = true;
  }
}

// Lays the rows on a grid of c columns; cells starting in the first h columns get heading
// paragraphs. row_spans is both read and updated, and must have c entries.
void Builder::table_rows(const std::vector<ast::Row>& rows, bool header, std::size_t h, std::size_t c,
                         const std::vector<ast::ColSpec>& specs, std::vector<std::uint64_t>& row_spans) {
  std::string_view cell_style = header ? "TableHeaderRowCell" : "TableRowCell";
  for (const ast::Row& row : rows) {
    // Padding and covered cells can far outgrow the document (one wide row
    // over many short ones), so they are charged, and once the budget is
    // spent no more rows are written: the write then fails with its error.
    if (velto_core::budget::exhausted()) return;
    body += "<table:table-row>";
    std::size_t p = 0;
    std::size_t next = 0;
    while (p < c) {
      // A cell with a row span of 3 leaves a count of 2 in its columns; the next two rows each
      // write a covered cell there and count it down to 0.
      while (p < c && row_spans[p] > 0) {
        --row_spans[p];
        body += kCovered;
        velto_core::budget::charge(kCovered.size());
        ++p;
      }
      if (p == c) break;
      // A short row is padded one column at a time, going back to the check above, because a later
      // column may still be covered.
      if (next == row.cells.size()) {
        std::string pad = "<table:table-cell table:style-name=\"" + std::string(cell_style) +
                          "\" office:value-type=\"string\" />";
        velto_core::budget::charge(pad.size());
        body += pad;
        ++p;
        continue;
      }
      const ast::Cell& cell = row.cells[next++];
      std::uint64_t r = static_cast<std::uint64_t>(std::max<std::int64_t>(cell.row_span, 1));
      // A column span is cut to the columns left: 4 at column 2 of 5 becomes 3. At least one is
      // left here, since p < c.
      std::size_t s = std::min(static_cast<std::size_t>(std::clamp<std::int64_t>(cell.col_span, 1, 1000)), c - p);
      ast::Alignment align = cell.alignment;
      if (align == ast::Alignment::AlignDefault && p < specs.size()) align = specs[p].alignment;
      bool heading = p < h;
      std::string para;
      if (align == ast::Alignment::AlignRight || align == ast::Alignment::AlignCenter) {
        ParaStyleKey key{heading, align == ast::Alignment::AlignRight ? CellAlign::End : CellAlign::Center};
        auto it = std::find(para_styles.begin(), para_styles.end(), key);
        // Taken before push_back, which may invalidate the iterator. For a new key the distance to
        // the end is just the index it is about to get.
        std::size_t index = static_cast<std::size_t>(it - para_styles.begin());
        if (it == para_styles.end()) para_styles.push_back(key);
        para = "P" + std::to_string(index + 1);
      } else {
        para = heading ? "Table_20_Heading" : "Table_20_Contents";
      }
      body += "<table:table-cell table:style-name=\"";
      body += cell_style;
      body += "\" office:value-type=\"string\"";
      if (s > 1) body += " table:number-columns-spanned=\"" + std::to_string(s) + "\"";
      if (r > 1) body += " table:number-rows-spanned=\"" + std::to_string(r) + "\"";
      body += '>';
      std::size_t open = body.size();
      for (const ast::Block& block : cell.blocks) render_block(block, std::string_view(para));
      // Nothing was rendered, so the ">" just written is turned into "/>" to make an empty
      // element.
      if (body.size() == open) {
        body.back() = '/';
        body += '>';
      } else {
        body += "</table:table-cell>";
      }
      // The cell takes its columns on this row; a row span of its own covers
      // them on the next ones.
      for (std::size_t k = p; k < p + s; ++k) {
        // The current row is already served, hence r - 1. Without a row span of its own, a cell
        // lying over a column still covered from above uses up one of that column's rows.
        if (cell.row_span > 1) row_spans[k] = r - 1;
        else if (row_spans[k] > 0) --row_spans[k];
      }
      // The columns the cell spans are placed by covered cells.
      for (std::size_t k = 1; k < s; ++k) body += kCovered;
      velto_core::budget::charge((s - 1) * kCovered.size());
      p += s;
    }
    body += "</table:table-row>";
  }
}

}  // namespace velto_writers::odt
