// Tables of the plain-text writer: simple, multiline and grid forms, and
// the caption.  Tables are what can blow up the output, so each is charged
// to the budget, and a table met once the budget is spent is dropped.
#include <cmath>
#include <limits>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/common/table_layout.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/grid/grid.hpp"
#include "velto-writers/src/plain/state.hpp"

namespace velto_writers::plain {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
namespace layout = common::table_layout;
using common::lists::Joinable;

namespace {

using layout::saturating_add;
using layout::saturating_multiply;

// Whether `bytes` more would exhaust the budget.  Lines as wide as the
// caller's `columns` are tested before they are built; when they would
// exhaust it, they are charged unbuilt so the write fails.
bool over_budget(std::size_t bytes) {
  // The trial charge is given back when refunded returns, so a table that fits is not charged
  // twice: State::table charges the finished text later.
  const bool over = budget::refunded([&] {
    budget::charge(bytes);
    return budget::exhausted();
  });
  if (over) budget::charge(bytes);
  return over;
}

// Lists the rows in drawing order, with the head rows of a body placed before its other rows as
// ordinary ones. The pointers refer into the table, which must outlive the list. The foot is not
// included; grid_table gathers it by itself.
std::vector<const ast::Row*> body_rows(const ast::Table& t) {
  std::vector<const ast::Row*> rows;
  for (const ast::TableBody& body : t.bodies) {
    for (const ast::Row& r : body.head) rows.push_back(&r);
    for (const ast::Row& r : body.body) rows.push_back(&r);
  }
  return rows;
}

std::vector<ast::Alignment> alignments(const std::vector<ast::ColSpec>& specs) {
  std::vector<ast::Alignment> out;
  for (const ast::ColSpec& s : specs) out.push_back(s.alignment);
  return out;
}

// A row may have fewer cells than the table has columns. The null returned for the rest is
// rendered by cell_pieces as an empty cell.
const ast::Cell* cell_at(const ast::Row& row, std::size_t j) {
  return j < row.cells.size() ? &row.cells[j] : nullptr;
}

// Spaces, breaks and empty strings do not count as text, so a head made of those alone is treated
// as no header and such a caption is not written.
bool has_text(const Pieces& pieces) {
  for (const Piece& p : pieces)
    if (const auto* t = std::get_if<Piece::Text>(&p.kind); t && !t->text.empty()) return true;
  return false;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  // Empty text gives no lines at all, not one empty line. Otherwise there is one more line than
  // there are line feeds: "a\n" gives "a" and an empty line.
  if (text.empty()) return lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', from);
    lines.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
    if (nl == std::string::npos) return lines;
    from = nl + 1;
  }
}

}  // namespace

// Reads just the first block of the cell, and just if it is a paragraph. The simple and multiline
// forms use it, while the grid form renders whole cells through block.
Pieces State::cell_pieces(const ast::Cell* cell) {
  Pieces pieces;
  if (!cell || cell->blocks.empty()) return pieces;
  const ast::Block& first = cell->blocks.front();
  if (const auto* p = std::get_if<ast::Plain>(&first)) extend_pieces(p->content, pieces);
  else if (const auto* p = std::get_if<ast::Para>(&first)) extend_pieces(p->content, pieces);
  return pieces;
}

std::string State::table(const ast::Table& t, std::size_t width) {
  if (budget::exhausted()) return {};
  const Specs specs = common::tables::placed_specs(t);
  // Past this point there is at least one column, which grid_table relies on when it divides the
  // width by the column count.
  if (specs.empty()) return {};
  // Cells are measured at a huge width, and this cap brings a table nested in one back to the
  // document's columns.
  const std::size_t w = std::min(columns, width);
  const int form = layout::table_form(t);
  // Counts the tables being drawn around and including this one. grid_table uses the depth to
  // decide whether it still measures its cells.
  ++table_depth;
  std::string text = form == 0   ? simple_table(t, specs)
                     : form == 1 ? multiline_table(t, specs, w)
                                 : grid_table(t, specs, w);
  // The measures are keyed by the addresses of cells, so they are dropped as soon as the outermost
  // table is done and the cells may go away.
  if (--table_depth == 0) cell_measures.clear();
  // A form that gave up on the budget returns an empty string, and this test drops the caption
  // along with it.
  if (budget::exhausted()) return {};
  // Rendered after the table, so notes in the caption are numbered after those in the cells even
  // where both are kept. A table with no text leaves the caption standing alone.
  if (auto caption = table_caption(t, form, w))
    text = text.empty() ? std::move(*caption) : text + "\n\n" + *caption;
  budget::charge(text.size());
  return text;
}

std::string State::simple_table(const ast::Table& t, const Specs& specs) {
  const std::size_t n = specs.size();
  auto texts = [&](const ast::Row& row) {
    layout::LaidRow cells;
    for (std::size_t j = 0; j < n; ++j) {
      std::string text = join_pieces(cell_pieces(cell_at(row, j)), ' ');
      // Leading spaces would shift the text within its column. When the cell holds nothing but
      // spaces the search finds no other character, and the whole text is erased.
      text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                      : text.find_first_not_of(' '));
      cells.push_back({std::move(text)});
    }
    return cells;
  };
  std::vector<layout::LaidRow> head, body;
  for (const ast::Row& r : t.head.rows) head.push_back(texts(r));
  for (const ast::Row* r : body_rows(t)) body.push_back(texts(*r));

  bool header = false;
  // One head cell with text is enough to make a header. If all are empty, the head rows are left
  // out below and the body stands between two rules.
  for (const auto& row : head)
    for (const auto& cell : row) header |= !cell[0].empty();
  // Each column is as wide as its widest cell plus two: a widest text of 3 columns gives 5.
  // Display width is measured, not bytes.
  std::vector<std::size_t> widths(n, 0);
  if (!head.empty() || !body.empty()) {
    for (const auto* rows : {&head, &body})
      for (const auto& row : *rows)
        for (std::size_t j = 0; j < n; ++j)
          widths[j] = std::max(widths[j], common::width::measure(row[j][0], true) + 2);
  }
  const auto aligns = alignments(specs);
  std::vector<std::string> lines;
  auto add_rows = [&](const std::vector<layout::LaidRow>& rows) {
    for (const auto& row : rows)
      for (std::string& line : layout::lay_row(row, widths, aligns, 1)) lines.push_back(std::move(line));
  };
  const std::string rule = layout::dash_rule(widths);
  // A header needs just the one rule beneath it. Without a header, a rule above and one below mark
  // where the columns lie.
  if (header) {
    add_rows(head);
    lines.push_back(rule);
    add_rows(body);
  } else {
    lines.push_back(rule);
    add_rows(body);
    lines.push_back(rule);
  }
  return layout::indent_lines(lines, 2);
}

std::string State::multiline_table(const ast::Table& t, const Specs& specs, std::size_t width) {
  const std::size_t n = specs.size();
  auto pieces_of = [&](const ast::Row& row) {
    std::vector<layout::CellPieces> cells;
    for (std::size_t j = 0; j < n; ++j) cells.push_back(cell_pieces(cell_at(row, j)));
    return cells;
  };
  std::vector<std::vector<layout::CellPieces>> head, body;
  for (const ast::Row& r : t.head.rows) head.push_back(pieces_of(r));
  for (const ast::Row* r : body_rows(t)) body.push_back(pieces_of(*r));

  bool header = false;
  for (const auto& row : head)
    for (const auto& cell : row) header |= has_text(cell);

  // The natural width is the longest line with no wrapping, and word is the longest stretch
  // without a space or break. The pieces "ab", space, "cde" give 6 and 3.
  std::vector<std::size_t> natural(n, 0), word(n, 0);
  for (const auto* rows : {&head, &body})
    for (const auto& row : *rows)
      for (std::size_t j = 0; j < n; ++j) {
        std::size_t line = 0, current_word = 0;
        for (const Piece& p : row[j]) {
          if (const auto* text = std::get_if<Piece::Text>(&p.kind)) {
            const std::size_t cells = common::width::measure(text->text, true);
            line += cells;
            // Text pieces with nothing between them form one word, so their widths add up: "foo"
            // next to "bar" counts as 6, since no line can be broken there.
            current_word += cells;
            word[j] = std::max(word[j], current_word);
          } else {
            // A space, soft break or line break ends the word. The first two also take one column
            // of the line, while a line break starts the line again from 0.
            current_word = 0;
            if (std::holds_alternative<Piece::LineBreak>(p.kind)) line = 0;
            else ++line;
          }
          natural[j] = std::max(natural[j], line);
        }
      }
  std::vector<std::size_t> widths(n);
  for (std::size_t j = 0; j < n; ++j) {
    const auto& rel = specs[j].width.width;
    if (rel && *rel > 0) {
      // A relative width takes its share of one column less than the width: 0.5 of 72 gives
      // floor(0.5 * 71) = 35. Width 0 is handled apart, as subtracting from it would wrap.
      const double scaled = std::floor(*rel * static_cast<double>(width == 0 ? 0 : width - 1));
      // The negated comparison also catches a NaN, and large values are cut to the width before
      // the cast, because converting a double that does not fit into std::size_t is undefined.
      const std::size_t share = !(scaled > 0)                        ? 0
                                : scaled >= static_cast<double>(width) ? width
                                                                       : static_cast<std::size_t>(scaled);
      // The longest word plus two is the lower limit, so a narrow share never splits a word.
      widths[j] = std::max(word[j] + 2, share);
    } else {
      // Without a relative width the column takes its longest line, so its text has no need to
      // wrap.
      widths[j] = natural[j] + 2;
    }
  }
  // Every line of the table is this wide; a relative width makes it follow
  // the `columns` the caller gives, which may be any number.
  std::size_t line_width = n;
  for (std::size_t w : widths) line_width = saturating_add(line_width, w);
  // Estimates two lines per row and three rules before any row is built. The empty result is
  // returned with the budget spent, which State::table then sees.
  if (over_budget(saturating_multiply(line_width, head.size() * 2 + body.size() * 2 + 3))) return {};

  const auto aligns = alignments(specs);
  std::vector<std::string> lines;
  const std::string column_rule = layout::dash_rule(widths);
  if (header) {
    // line_width counts one gap per column, but there is none after the last, hence the minus one:
    // widths 5 and 7 give 14, and a rule of 13 dashes.
    lines.push_back(std::string(line_width - 1, '-'));
    for (const auto& row : head) {
      const layout::LaidRow laid = layout::filled_cells(row, widths);
      std::size_t height = 1;
      // A head row becomes as tall as its tallest filled cell, and at least one line, so that
      // lay_row gets a single height for all its cells.
      for (const auto& cell : laid) height = std::max(height, cell.size());
      for (std::string& line : layout::lay_row(laid, widths, aligns, height))
        lines.push_back(std::move(line));
    }
    lines.push_back(column_rule);
    layout::extend_multiline_body(lines, body, widths, aligns);
    lines.push_back(std::string(line_width - 1, '-'));
  } else {
    lines.push_back(column_rule);
    layout::extend_multiline_body(lines, body, widths, aligns);
    lines.push_back(column_rule);
  }
  return layout::indent_lines(lines, 2);
}

std::string State::grid_table(const ast::Table& t, const Specs& specs, std::size_t width) {
  const std::size_t n = specs.size();
  struct Group {
    std::vector<const ast::Row*> rows;
    std::vector<grid::GridRow> shape;  // spans only, for placing
    std::vector<std::vector<grid::Placement>> placed;
  };
  // Head, bodies and foot in that order. Columns are placed within each group by itself, so a row
  // span in one group takes no place in the next.
  Group groups[3];
  for (const ast::Row& r : t.head.rows) groups[0].rows.push_back(&r);
  groups[1].rows = body_rows(t);
  for (const ast::Row& r : t.foot.rows) groups[2].rows.push_back(&r);
  for (Group& g : groups) {
    for (const ast::Row* r : g.rows) {
      grid::GridRow row;
      // Spans below 1 in the document are raised to 1. The cells have no lines yet, since placing
      // needs just the spans.
      for (const ast::Cell& c : r->cells)
        row.cells.push_back(grid::GridCell{{}, std::max<std::int64_t>(c.row_span, 1),
                                           std::max<std::int64_t>(c.col_span, 1)});
      g.shape.push_back(std::move(row));
    }
    // The placements keep the order of the cells: entry i of a row holds the start column and span
    // of that row's cell i, and the loops below index both together.
    g.placed = grid::place_columns(g.shape, n);
  }

  // Renders all the blocks of a cell. It adds notes and charges the budget as it goes, so a trial
  // call has to be undone by its caller.
  auto render_cell = [&](const ast::Cell& cell, std::size_t w) {
    std::vector<Joinable> parts;
    for (const ast::Block& b : cell.blocks)
      parts.emplace_back(std::holds_alternative<ast::Plain>(b), block(b, w, false));
    return split_lines(common::lists::join_loose(std::move(parts)));
  };

  std::vector<std::size_t> most(n, 0), least(n, 0);
  // Cells are rendered once to measure and again to draw, so without remembered measures the work
  // could double with each level of nesting. Beyond six levels the columns share the width evenly
  // instead: 72 over 5 columns gives 14 each.
  if (table_depth <= 6) {
    // Notes met while measuring are forgotten again, and the bytes of these
    // trial renders are refunded: only the table drawn below is output.
    const std::size_t kept = notes.size();
    budget::refunded([&] {
      for (const Group& g : groups)
        for (std::size_t r = 0; r < g.placed.size(); ++r)
          for (std::size_t i = 0; i < g.placed[r].size(); ++i) {
            const auto [start, span] = g.placed[r][i];
            const ast::Cell& cell = g.rows[r]->cells[i];
            std::pair<std::size_t, std::size_t> measure;
            if (auto known = cell_measures.find(&cell); known != cell_measures.end()) {
              measure = known->second;
            } else {
              const std::size_t noted = notes.size();
              // At this width a paragraph is in practice broken only at its own line breaks, so
              // the measure shows its natural line and longest word.
              measure = grid::measure_lines(render_cell(cell, 100000));
              // A note's number depends on the notes before it.
              if (notes.size() == noted) {
                cell_measures.emplace(&cell, measure);
                ++measures_added;
              }
            }
            const auto [line, word] = measure;
            const std::size_t s = std::max<std::size_t>(span, 1);
            // A spanning cell spreads its need over its columns, rounded up: a line of 10 over 3
            // columns asks for (10 + 2) / 3 = 4 in each. The second bound keeps a span from
            // writing past the last column.
            for (std::size_t k = start; k < start + s && k < n; ++k) {
              most[k] = std::max(most[k], (line + s - 1) / s);
              least[k] = std::max(least[k], (word + s - 1) / s);
            }
          }
    });
    // Has to come before the drawing below, which renders the same notes again and must give them
    // the numbers that follow on from the text before the table.
    notes.resize(kept);
  } else {
    std::fill(most.begin(), most.end(), std::max<std::size_t>(width / n, 1));
    std::fill(least.begin(), least.end(), 1);
  }
  std::vector<grid::Placement> spans;
  for (const Group& g : groups)
    for (const auto& row : g.placed)
      for (const auto& p : row)
        if (p.second > 1) spans.push_back(p);
  const std::vector<std::size_t> content = grid::grid_content_widths(
      specs, most, least, spans, n, width, wrap == velto_core::WrapMode::None);

  std::size_t line_width = n + 1;
  for (std::size_t w : content) line_width = saturating_add(line_width, saturating_add(w, 3));
  std::size_t row_count = 1;
  for (const Group& g : groups) row_count += g.rows.size() * 2;
  // A first test with the fewest lines the table can take, two per row and one more, made before
  // any cell is rendered at its final width.
  if (over_budget(saturating_multiply(line_width, row_count))) return {};

  std::vector<grid::GridRow> drawn[3];
  for (int gi = 0; gi < 3; ++gi) {
    const Group& g = groups[gi];
    for (std::size_t r = 0; r < g.placed.size(); ++r) {
      grid::GridRow row;
      for (std::size_t i = 0; i < g.placed[r].size(); ++i) {
        const auto [start, span] = g.placed[r][i];
        std::size_t w = 0;
        const std::size_t s = std::max<std::size_t>(span, 1);
        for (std::size_t k = start; k < start + s && k < n; ++k) w = saturating_add(w, content[k]);
        // A spanning cell also gains the three columns between each pair of neighbours it covers:
        // contents of 4 and 6 give 4 + 6 + 3 = 13.
        w = saturating_add(w, 3 * (s - 1));
        const ast::Cell& cell = g.rows[r]->cells[i];
        // This is the rendering that counts: its notes stay, and they are numbered through head,
        // bodies and foot in turn.
        row.cells.push_back(grid::GridCell{render_cell(cell, w), std::max<std::int64_t>(cell.row_span, 1),
                                           std::max<std::int64_t>(cell.col_span, 1)});
      }
      drawn[gi].push_back(std::move(row));
    }
  }
  // Every row is as tall as its tallest cell: the table's lines, all as
  // wide, are tested again now that the cells are filled, before they are
  // drawn.
  std::size_t lines = 1;
  for (const auto& group : drawn)
    for (const grid::GridRow& row : group) {
      std::size_t height = 1;
      for (const grid::GridCell& cell : row.cells) height = std::max(height, cell.lines.size());
      // The extra line is the rule under the row.
      lines = saturating_add(lines, saturating_add(height, 1));
    }
  if (over_budget(saturating_multiply(line_width, lines))) return {};
  std::vector<std::size_t> widths;
  // Adds one column of padding on either side of the content.
  for (std::size_t w : content) widths.push_back(saturating_add(w, 2));
  const std::vector<ast::Alignment> aligns = alignments(specs);
  grid::GridTable table{std::move(widths), std::move(drawn[0]), std::move(drawn[1]),
                        std::move(drawn[2]), aligns};
  return grid::render(table);
}

std::optional<std::string> State::table_caption(const ast::Table& t, int form, std::size_t width) {
  // Simple and multiline tables are indented by two columns and their captions with them; a grid
  // starts at the margin.
  const std::size_t indent = form == 2 ? 0 : 2;
  Pieces pieces;
  for (const ast::Block& b : t.caption.blocks) {
    // Separates the caption's paragraphs, and is skipped while nothing has been collected so that
    // the caption does not open with a break.
    if (!pieces.empty()) pieces.push_back(Piece{Piece::LineBreak{}});
    if (const auto* p = std::get_if<ast::Plain>(&b)) extend_pieces(p->content, pieces);
    else if (const auto* p = std::get_if<ast::Para>(&b)) extend_pieces(p->content, pieces);
  }
  // Tested before the attributes are added, so attributes alone never produce a caption.
  if (!has_text(pieces)) return std::nullopt;
  const ast::Attr& a = t.attr;
  if (!a.identifier.empty() || !a.classes.empty() || !a.attributes.empty()) {
    std::string attrs;
    auto part = [&](const std::string& s) {
      if (!attrs.empty()) attrs += ' ';
      attrs += s;
    };
    if (!a.identifier.empty()) part("#" + a.identifier);
    for (const auto& c : a.classes) part("." + c);
    for (const auto& [k, v] : a.attributes) part(k + "=\"" + v + "\"");
    pieces.push_back(Piece{Piece::Space{}});
    // Pushed as a single piece, so filling does not break inside the braces. An identifier t and a
    // class c give {#t .c}.
    pieces.push_back(Piece::text("{" + attrs + "}"));
  }
  std::string text;
  common::fill::LineSink sink{{}, 0, &text, true, true};
  // The indent is taken off the width because it is put back below, with the result kept between 1
  // and the full width for narrow tables.
  const std::size_t w = wrap == velto_core::WrapMode::Auto
                            ? std::max<std::size_t>(width < indent ? 0 : width - indent, 1)
                            : std::numeric_limits<std::size_t>::max();
  common::fill::fill_pieces(sink, pieces, w, 2, wrap == velto_core::WrapMode::Preserve, false, {});
  const std::string pad(indent, ' ');
  // The start column of 2 in the fill above leaves room for the ": " that goes before the first
  // line; later lines get the indent alone.
  return indented(text, pad + ": ", pad);
}

}  // namespace velto_writers::plain
