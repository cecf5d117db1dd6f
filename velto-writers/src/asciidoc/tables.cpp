// Tables: the attribute line, and rows whose cells carry their own spans.
#include <cmath>
#include <string>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/asciidoc/state.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/common/width.hpp"

namespace velto_writers::asciidoc {

namespace budget = velto_core::budget;

namespace {

std::string_view align_mark(ast::Alignment a) {
  switch (a) {
    case ast::Alignment::AlignLeft: return "<";
    case ast::Alignment::AlignRight: return ">";
    case ast::Alignment::AlignCenter: return "^";
    case ast::Alignment::AlignDefault: return "";
  }
  return "";
}

// A width that is no positive number of the line counts as no width, so the
// share of each column stays between 0 and 100.
double col_width(const ast::ColSpec& c) {
  double w = c.width.width.value_or(0.0);
  return std::isfinite(w) && w > 0 ? w : 0.0;
}

std::int64_t floor_nonneg(double v) {
  // The negated test also catches NaN. The cap below comes before the cast because converting a
  // double outside the integer's range is undefined.
  if (!(v > 0)) return 0;
  if (v >= 9.0e18) return static_cast<std::int64_t>(9.0e18);
  return static_cast<std::int64_t>(std::floor(v));
}

// Builds the attribute line without a line feed; the fence that `table` writes next brings its
// own. Widths 0.25 and 0.5 give a table width of 75% and columns of 34% and 66%. Columns without a
// usable width get no percentage.
std::string table_options_line(const ast::Table& t, bool head_rows, bool foot_rows) {
  double total = 0;
  for (const auto& c : t.col_specs) total += col_width(c);
  std::vector<std::optional<std::int64_t>> pct(t.col_specs.size());
  std::int64_t sum = 0;
  if (total > 0) {
    for (std::size_t i = 0; i < t.col_specs.size(); ++i) {
      double w = col_width(t.col_specs[i]);
      if (w > 0) {
        pct[i] = floor_nonneg(w / total * 100);
        sum += *pct[i];
      }
    }
    // Rounding down can leave the shares short of 100, so the first column with a width takes the
    // rest: 33 and 66 become 34 and 66. If every share rounds down to 0, they all stay 0.
    if (sum > 0) {
      for (auto& p : pct) {
        if (p) {
          *p += 100 - sum;
          break;
        }
      }
    }
  }
  std::string line = "[";
  if (total > 0) line += "width=\"" + std::to_string(floor_nonneg(100 * total)) + "%\",";
  line += "cols=\"";
  for (std::size_t i = 0; i < t.col_specs.size(); ++i) {
    if (i > 0) line += ',';
    line += align_mark(t.col_specs[i].alignment);
    if (pct[i]) line += std::to_string(*pct[i]) + "%";
  }
  line += "\"";
  if (head_rows || foot_rows) {
    line += ",options=\"";
    line += head_rows && foot_rows ? "header,footer" : head_rows ? "header" : "footer";
    line += "\"";
  }
  line += ",]";
  return line;
}

// Spans below 2 write nothing. Two columns by three rows give "2.3", and three rows alone give
// ".3"; the caller adds the "+".
std::string cell_span(const ast::Cell& cell) {
  bool c = cell.col_span >= 2;
  bool r = cell.row_span >= 2;
  if (c && r) return std::to_string(cell.col_span) + "." + std::to_string(cell.row_span);
  if (c) return std::to_string(cell.col_span);
  if (r) return "." + std::to_string(cell.row_span);
  return {};
}

// Stops at the largest value instead of wrapping, so a huge column never turns into a small one.
std::size_t add_sat(std::size_t a, std::size_t b) {
  return a > SIZE_MAX - b ? SIZE_MAX : a + b;
}

}  // namespace

// Writes the caption, the attribute line, the opening fence, the head, body and foot rows, then
// the same fence again. A cell holding nothing or a single plain or paragraph block is written
// inline; other content goes through `blocks` in an "a" cell.
void State::table(const ast::Table& t, std::size_t width) {
  render_caption(t.caption.blocks, *this);
  bool foot_rows = !t.foot.rows.empty();
  emit(table_options_line(t, !t.head.rows.empty(), foot_rows));
  // A table inside a cell is delimited and separated by "!": a "|===" there
  // would close the outer table.
  const char sep = cell_depth > 0 ? '!' : '|';
  // The line feed comes first because neither the attribute line nor an inline cell ends with one.
  const std::string fence = std::string("\n") + sep + "===";
  out.append(fence);
  auto grid = common::tables::RowSpanGrid::for_columns(t.col_specs.size());
  // Raised only after the separator is chosen, so this table uses the outer depth while tables
  // within its cells see a depth above 0 and take "!".
  ++cell_depth;
  auto row = [&](const ast::Row& r) {
    // Checked once per row: a row already begun is completed, later ones are skipped, and the
    // closing fence is still written.
    if (budget::exhausted()) return;
    out.append("\n");
    std::size_t column = 0;
    bool first = true;
    for (const auto& slot : grid.place_slots(r.cells)) {
      const auto* placed = std::get_if<common::tables::GridSlot::Cell>(&slot.kind);
      // Slots that hold no cell write nothing, not even a separator.
      if (placed == nullptr) continue;
      const ast::Cell& cell = *placed->cell;
      if (!first) {
        out.append(" ");
        column = add_sat(column, 1);
      }
      first = false;
      std::string spec = cell_span(cell);
      if (!spec.empty()) spec += '+';
      spec += align_mark(cell.alignment);
      const ast::Inlines* inl = nullptr;
      if (cell.blocks.size() == 1) {
        if (const auto* p = std::get_if<ast::Plain>(&cell.blocks[0])) inl = &p->content;
        if (const auto* p = std::get_if<ast::Para>(&cell.blocks[0])) inl = &p->content;
      }
      if (cell.blocks.empty() || inl != nullptr) {
        std::string text = spec + sep;
        if (inl != nullptr) {
          // The text shares its first line with the specifier and any earlier cells, so filling
          // starts after both. At column 10, a four-column "2+<|" makes it start at 14.
          std::size_t start = add_sat(common::width::measure(text, true), column);
          Pieces ps = pieces(*inl);
          std::string filled = fill(ps, width, start);
          // The first line follows the specifier; later ones start a line.
          std::size_t nl = filled.find('\n');
          if (nl != std::string::npos) {
            filled = filled.substr(0, nl + 1) + guard_lines(filled.substr(nl + 1));
          }
          text += filled;
        }
        // After a line feed only the last line counts towards the column; without one, the cell's
        // width is added to it.
        std::size_t nl = text.rfind('\n');
        column = nl == std::string::npos
                     ? add_sat(column, common::width::measure(text, true))
                     : common::width::measure(std::string_view(text).substr(nl + 1), true);
        budget::charge(spec.size() + 2);
        // Uses `emit` rather than `append` so that lines of one fence character in the cell reach
        // `fences`.
        emit(text);
      } else {
        budget::charge(spec.size() + 4);
        out.append(spec);
        out.append(std::string("a") + sep + "\n");
        // Taken after the specifier's line feed, so trimming can't remove it even when the blocks
        // write nothing. One line feed is then added back, whatever number the blocks ended with.
        Out::Mark m = out.mark();
        blocks(cell.blocks, width);
        out.trim_line_feeds(m);
        out.append("\n");
        // The line feed just written puts the next cell of this row at the start of a line.
        column = 0;
      }
    }
  };
  for (const auto& r : t.head.rows) row(r);
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) row(r);
    for (const auto& r : b.body) row(r);
  }
  for (const auto& r : t.foot.rows) row(r);
  --cell_depth;
  out.append(fence);
}

}  // namespace velto_writers::asciidoc
