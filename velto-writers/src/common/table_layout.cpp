/*
 * Chooses the form a table is written in and lays its rows out as lines of text.
 * extend_multiline_body takes each row through filled_cells, which breaks the cells into lines,
 * and then lay_row, which pads those lines and sets them side by side. Widths and alignments are
 * matched to cells by index, and a short vector is tolerated. indent_lines joins finished lines
 * into one string.
 */
#include "velto-writers/src/common/table_layout.hpp"

#include "velto-writers/src/common/width.hpp"

namespace velto_writers::common::table_layout {
namespace {

namespace ast = velto_ast::ast;

template <class F>
void for_each_row(const ast::Table& t, F&& f) {
  for (const auto& r : t.head.rows) f(r);
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) f(r);
    for (const auto& r : b.body) f(r);
  }
  for (const auto& r : t.foot.rows) f(r);
}

// Null means either an empty cell or one with other content, so a caller that treats the two
// differently must also look at `blocks`.
const ast::Inlines* single_text_block(const ast::Cell& c) {
  if (c.blocks.size() != 1) return nullptr;
  const auto& b = c.blocks.front().variant();
  if (const auto* p = std::get_if<ast::Plain>(&b)) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&b)) return &p->content;
  return nullptr;
}

bool is_single_para(const ast::Cell& c) {
  return c.blocks.size() == 1 && std::holds_alternative<ast::Para>(c.blocks.front().variant());
}

}  // namespace

// Scans the whole table before deciding, since one spanning cell, one foot row or one cell with
// richer blocks is enough to force a grid.
int table_form(const ast::Table& table) {
  bool grid = !table.foot.rows.empty();
  bool line_break = false;
  bool any_para = false;
  for_each_row(table, [&](const ast::Row& row) {
    for (const auto& c : row.cells) {
      if (c.row_span > 1 || c.col_span > 1) grid = true;
      const ast::Inlines* content = single_text_block(c);
      if (content == nullptr) {
        // An empty cell fits each of the forms and does not force a grid.
        if (!c.blocks.empty()) grid = true;
        continue;
      }
      if (is_single_para(c)) any_para = true;
      for (const auto& in : *content)
        if (std::holds_alternative<ast::LineBreak>(in.variant())) line_break = true;
    }
  });
  if (grid) return 2;
  bool relative = false;
  for (const auto& spec : table.col_specs)
    if (spec.width.width && *spec.width.width > 0.0) relative = true;
  // A Para cell matters only once the table can no longer be simple: with a line break or a
  // relative width it moves the result from multiline to grid, but alone it leaves the table
  // simple.
  if (relative || line_break) return any_para ? 2 : 1;
  return 0;
}

std::string pad_slack(std::string_view text, std::size_t slack, ast::Alignment align) {
  std::string out;
  out.reserve(text.size() + slack);
  switch (align) {
    case ast::Alignment::AlignRight:
      out.append(slack, ' ');
      out += text;
      break;
    case ast::Alignment::AlignCenter:
      // An odd slack puts the extra space on the right: 5 gives 2 before and 3 after.
      out.append(slack / 2, ' ');
      out += text;
      out.append(slack - slack / 2, ' ');
      break;
    case ast::Alignment::AlignLeft:
    case ast::Alignment::AlignDefault:
      out += text;
      out.append(slack, ' ');
      break;
  }
  return out;
}

// The caller supplies the height. Cells with fewer lines are filled up with blanks, and lines past
// the height are not written, so it should be at least that of the tallest cell.
std::vector<std::string> lay_row(const LaidRow& cells, const std::vector<std::size_t>& widths,
                                 const std::vector<ast::Alignment>& aligns, std::size_t height,
                                 bool by_characters) {
  std::vector<std::string> out;
  out.reserve(height);
  for (std::size_t v = 0; v < height; ++v) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      std::string_view text = v < cells[i].size() ? std::string_view(cells[i][v]) : "";
      std::size_t w = i < widths.size() ? widths[i] : 0;
      auto align = i < aligns.size() ? aligns[i] : ast::Alignment::AlignDefault;
      std::size_t tw = by_characters ? width::code_points(text) : width::measure(text, true);
      // Text wider than its column is kept whole with no padding; the comparison also keeps the
      // unsigned subtraction from wrapping round.
      std::string padded = pad_slack(text, w > tw ? w - tw : 0, align);
      if (i + 1 == cells.size()) {
        // Padding after the last cell aligns nothing, so it is cut; the earlier cells keep theirs
        // to hold the columns in place.
        while (!padded.empty() && (padded.back() == ' ' || padded.back() == '\t' ||
                                   padded.back() == '\n' || padded.back() == '\r'))
          padded.pop_back();
      }
      if (i > 0) line += ' ';
      line += padded;
    }
    out.push_back(std::move(line));
  }
  return out;
}

std::string dash_rule(const std::vector<std::size_t>& widths) {
  std::string out;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) out += ' ';
    out.append(widths[i], '-');
  }
  return out;
}

std::string indent_lines(const std::vector<std::string>& lines, std::size_t indent) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    // Empty lines get no indent, so they carry no trailing spaces.
    if (!lines[i].empty()) out.append(indent, ' ');
    out += lines[i];
  }
  return out;
}

LaidRow filled_cells(const std::vector<CellPieces>& cells, const std::vector<std::size_t>& widths) {
  LaidRow out;
  out.reserve(cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i)
    out.push_back(fill::fill_lines(cells[i], i < widths.size() ? widths[i] : 0));
  return out;
}

void extend_multiline_body(std::vector<std::string>& out,
                           const std::vector<std::vector<CellPieces>>& rows,
                           const std::vector<std::size_t>& widths,
                           const std::vector<ast::Alignment>& aligns, bool by_characters) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    LaidRow laid = filled_cells(rows[r], widths);
    // Starting at 1 gives a row without cells a line of its own.
    std::size_t height = 1;
    for (const auto& c : laid) height = std::max(height, c.size());
    for (auto& line : lay_row(laid, widths, aligns, height, by_characters))
      out.push_back(std::move(line));
    // A blank line follows each row but the last, except that a lone row does get one: three rows
    // give two blank lines, one row gives one.
    if (!(rows.size() > 1 && r + 1 == rows.size())) out.emplace_back();
  }
}

}  // namespace velto_writers::common::table_layout
