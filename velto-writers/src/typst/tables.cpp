// Tables as a table call inside a centred figure: one source line per row,
// the cells of a row sharing it and wrapping at the column width.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/typst/render.hpp"

namespace velto_writers::typst {

namespace budget = velto_core::budget;

namespace {

// What a cell holds settles how it is written: no blocks gives "[]", a lone Plain or Para gives
// fragments that can be wrapped along the row's line, and anything else gives text already
// rendered. render_row tests for the first two and takes the third as what is left, so a new
// alternative needs a branch there, in can_break and in first_stretch.
struct EmptyBody {};
struct InlineBody {
  Fragments frags;
  // The filler writes a space only when a word follows it, so a Space ending the cell would be
  // lost; this flag makes render_row close with " ]".
  bool trailing_space = false;
};
struct BlocksBody {
  std::string text;
  // Set when the last block is not a Plain; render_row then leaves an empty line before the
  // closing bracket.
  bool not_plain = false;
};
using CellBody = std::variant<EmptyBody, InlineBody, BlocksBody>;

std::size_t width_of(std::string_view text) { return common::width::measure(text, true); }

// The call written before a cell's bracket, empty when both spans are 1. Spans of 2 rows and 3
// columns give "table.cell(rowspan: 2, colspan: 3)".
std::string cell_prefix(const ast::Cell& cell) {
  // Typst takes spans from 1; other formats' spans are bounded at 1,000.
  const std::int64_t rows = std::clamp<std::int64_t>(cell.row_span, 1, 1000);
  const std::int64_t cols = std::clamp<std::int64_t>(cell.col_span, 1, 1000);
  std::string args;
  if (rows != 1) args += "rowspan: " + std::to_string(rows);
  if (cols != 1) {
    if (!args.empty()) args += ", ";
    args += "colspan: " + std::to_string(cols);
  }
  return args.empty() ? args : "table.cell(" + args + ")";
}

// Fragments are kept unfilled here because the column a cell starts at depends on the cells before
// it. fragments() drops the store, so these carry no holes and fill_with can do without one.
CellBody cell_body(const ast::Cell& cell, const Settings& s) {
  if (cell.blocks.empty()) return EmptyBody{};
  if (cell.blocks.size() == 1) {
    const ast::Inlines* inlines = nullptr;
    if (const auto* p = std::get_if<ast::Plain>(&cell.blocks.front())) inlines = &p->content;
    if (const auto* p = std::get_if<ast::Para>(&cell.blocks.front())) inlines = &p->content;
    if (inlines != nullptr) {
      InlineBody body;
      fragments(*inlines, s, body.frags);
      body.trailing_space = !inlines->empty() && std::holds_alternative<ast::Space>(inlines->back());
      return body;
    }
  }
  BlocksBody body;
  body.text = blocks_text(cell.blocks, s);
  body.not_plain = !std::holds_alternative<ast::Plain>(cell.blocks.back());
  return body;
}

// Tells render_row whether the text after a cell's first stretch may land on another line. An
// empty cell has no such place.
bool can_break(const CellBody& body) {
  if (const auto* b = std::get_if<InlineBody>(&body)) {
    return std::any_of(b->frags.begin(), b->frags.end(), [](const Fragment& f) { return f.is_gap(); });
  }
  if (const auto* b = std::get_if<BlocksBody>(&body)) return b->text.find('\n') != std::string::npos;
  return false;
}

// The width that must stay on the line where the cell opens. The filler never breaks between
// fragments without a gap, so their widths are added up to the first gap.
std::size_t first_stretch(const CellBody& body) {
  if (const auto* b = std::get_if<InlineBody>(&body)) {
    std::size_t w = 0;
    for (const Fragment& f : b->frags) {
      if (f.is_gap()) break;
      w += width_of(f.full());
    }
    return w;
  }
  if (const auto* b = std::get_if<BlocksBody>(&body)) {
    return width_of(std::string_view(b->text).substr(0, b->text.find('\n')));
  }
  return 0;
}

std::string indent_continuation(std::string_view text, std::string_view indent) {
  return common::fill::indent_block(text, "", indent);
}

// The cells of one table line; `lead` and `trail` stand before and after it
// on the line and are only measured.
std::string render_row(const std::vector<const ast::Cell*>& cells, std::string_view lead,
                       std::string_view trail, std::size_t indent, const Settings& s) {
  // Bodies are all made before any cell is filled, since the room to keep free after one cell
  // depends on the cells that follow.
  std::vector<std::string> prefixes;
  std::vector<CellBody> bodies;
  prefixes.reserve(cells.size());
  bodies.reserve(cells.size());
  for (const ast::Cell* cell : cells) {
    if (budget::exhausted()) return {};
    prefixes.push_back(cell_prefix(*cell));
    bodies.push_back(cell_body(*cell, s));
  }
  // Once the budget is spent, nothing made here would be kept.
  if (budget::exhausted()) return {};
  // reserves[i] is the width that must fit after the last word of cell i on the same line. It is
  // worked out from the right, as a cell that cannot break passes on what its successor needs. The
  // 1 is the closing bracket, the 4 is "], [". For cells "a b" and "cd" with trail ",", the last
  // reserve is 2 and the first is 2 + 0 + 2 + 4 = 8, the width of "], [cd],". Were the second "cd
  // ef", it could break, and the first would be 0 + 0 + 2 + 4 = 6.
  std::vector<std::size_t> reserves(cells.size(), 0);
  if (!cells.empty()) reserves.back() = width_of(trail) + 1;
  for (std::size_t i = cells.size(); i-- > 1;) {
    const std::size_t base = can_break(bodies[i]) ? 0 : reserves[i];
    reserves[i - 1] = base + width_of(prefixes[i]) + first_stretch(bodies[i]) + 4;
  }
  const std::string indent_text(indent, ' ');
  const bool auto_wrap = s.wrap == velto_core::WrapMode::Auto;
  std::string out;
  std::size_t column = width_of(lead);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) {
      out += ", ";
      column += 2;
    }
    std::string text = prefixes[i];
    const std::size_t prefix_width = width_of(prefixes[i]);
    if (std::holds_alternative<EmptyBody>(bodies[i])) {
      text += "[]";
    } else if (auto* b = std::get_if<InlineBody>(&bodies[i])) {
      // The extra 1 is the opening bracket. As the start column is not zero, the filler would not
      // take the first word for a line start, so the last argument asks for its escape: a "-" or
      // "+" right after "[" would open a list. Later lines are counted from `indent`, but the
      // spaces themselves are added only below.
      std::string filled = fill_with(b->frags, auto_wrap ? s.columns : kUnlimited,
                                     column + prefix_width + 1, indent,
                                     s.wrap == velto_core::WrapMode::Preserve, reserves[i], true);
      text += "[" + indent_continuation(filled, indent_text) + (b->trailing_space ? " ]" : "]");
    } else {
      auto& body = std::get<BlocksBody>(bodies[i]);
      std::string inner = indent_continuation(body.text, indent_text);
      if (body.not_plain) inner += '\n';
      text += "[" + inner + "\n" + indent_text + "]";
    }
    budget::charge(text.size());
    if (budget::exhausted()) return {};
    const std::size_t newline = text.rfind('\n');
    // After a cell that spans lines, the next one follows its last line, so the count restarts
    // behind the last newline.
    column = newline == std::string::npos ? column + width_of(text)
                                          : width_of(std::string_view(text).substr(newline + 1));
    out += text;
  }
  return out;
}

// The four spaces and the comma written around each row are the `lead` and `trail` given to
// render_row; change them together or the wrapping is measured wrongly.
void emit_rows(std::string& out, const std::vector<ast::Row>& rows, const Settings& s) {
  for (const ast::Row& row : rows) {
    if (budget::exhausted()) return;
    // A row without cells adds nothing to the table, and a lone comma
    // would not parse.
    if (row.cells.empty()) continue;
    std::vector<const ast::Cell*> cells;
    for (const ast::Cell& c : row.cells) cells.push_back(&c);
    out += "    " + render_row(cells, "    ", ",", 4, s) + ",\n";
  }
}

// Header and footer rows go into a single call, so their cells are joined into one list and share
// one source line.
std::vector<const ast::Cell*> flattened(const std::vector<ast::Row>& rows) {
  std::vector<const ast::Cell*> cells;
  for (const ast::Row& row : rows) {
    for (const ast::Cell& c : row.cells) cells.push_back(&c);
  }
  return cells;
}

std::string percent(double width) {
  // The first call only measures. The second needs one more byte for the terminator, which falls
  // on the string's own.
  const int size = std::snprintf(nullptr, 0, "%.2f", width * 100);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.2f", width * 100);
  return trim_decimals(std::move(text)) + "%";
}

// The widest row in columns, so that a row longer than the column
// specifications widens the table instead of wrapping onto the next line.
std::size_t widest_row(const ast::Table& t) {
  std::size_t widest = 0;
  auto measure_rows = [&](const std::vector<ast::Row>& rows) {
    for (const ast::Row& row : rows) {
      std::size_t n = 0;
      // The clamp has to match the one in cell_prefix, so that the columns counted are those
      // written: a span of 0 counts as 1.
      for (const ast::Cell& c : row.cells) n += static_cast<std::size_t>(std::clamp<std::int64_t>(c.col_span, 1, 1000));
      widest = std::max(widest, n);
    }
  };
  measure_rows(t.head.rows);
  for (const auto& body : t.bodies) {
    measure_rows(body.head);
    measure_rows(body.body);
  }
  measure_rows(t.foot.rows);
  return widest;
}

std::string_view align_name(ast::Alignment a) {
  switch (a) {
    case ast::Alignment::AlignLeft: return "left";
    case ast::Alignment::AlignRight: return "right";
    case ast::Alignment::AlignCenter: return "center";
    case ast::Alignment::AlignDefault: return "auto";
  }
  return "auto";
}

// Needs a caption with at least one block, since the last one is looked at below; render_table
// checks this first.
std::string caption_text(const ast::Caption& caption, const Settings& s) {
  Settings auto_wrap = s;
  // Under Preserve, soft breaks in a link's text would be kept as newlines; Auto turns them into
  // spaces.
  auto_wrap.wrap = velto_core::WrapMode::Auto;
  const ast::Blocks& blocks_list = caption.blocks;
  if (blocks_list.size() == 1) {
    if (const auto* p = std::get_if<ast::Plain>(&blocks_list.front())) {
      return "[" + inline_run(p->content, auto_wrap) + "]";
    }
    if (const auto* p = std::get_if<ast::Para>(&blocks_list.front())) {
      return "[" + inline_run(p->content, auto_wrap) + "]";
    }
  }
  std::string text = blocks_text(blocks_list, auto_wrap);
  if (!std::holds_alternative<ast::Plain>(blocks_list.back())) text += '\n';
  return "[" + indent_continuation(text, "  ") + "\n  ]";
}

}  // namespace

// The body is built in a string of its own and reaches `out` only after the last budget check, so
// a table cut short leaves no half-open call behind.
void render_table(const ast::Table& t, const Settings& s, Out& out) {
  // With two column specifications and a row of spans 2 and 1 this is 3; the third column has no
  // specification and gets "auto" for its alignment.
  const std::size_t ncols = std::max(t.col_specs.size(), widest_row(t));
  auto spec = [&](std::size_t i) -> const ast::ColSpec* {
    return i < t.col_specs.size() ? &t.col_specs[i] : nullptr;
  };
  const bool explicit_widths = std::any_of(t.col_specs.begin(), t.col_specs.end(),
                                           [](const ast::ColSpec& c) { return c.width.width.has_value(); });
  // Charged before the lists are built, because a few cells with wide spans can ask for thousands
  // of columns.
  budget::charge(ncols * 16);
  if (budget::exhausted()) return;
  std::string body = "    columns: ";
  if (explicit_widths) {
    body += '(';
    for (std::size_t i = 0; i < ncols; ++i) {
      if (i > 0) body += ", ";
      const ast::ColSpec* c = spec(i);
      // An infinite or NaN width has no percentage to print, so it is written as "auto", like a
      // missing one.
      const bool known = c && c->width.width && std::isfinite(*c->width.width);
      body += known ? percent(*c->width.width) : "auto";
    }
    body += ')';
  } else if (ncols == 0) {
    // Typst takes no column count of zero; no tracks are an empty array.
    body += "()";
  } else {
    body += std::to_string(ncols);
  }
  body += ",\n    align: (";
  for (std::size_t i = 0; i < ncols; ++i) {
    const ast::ColSpec* c = spec(i);
    body += align_name(c ? c->alignment : ast::Alignment::AlignDefault);
    // The comma follows the last name too: with one column, "(left)" would be a plain value in
    // Typst, while "(left,)" is an array.
    body += ',';
  }
  body += "),\n";
  // Head or foot rows without any cells would leave an empty call.
  if (const auto cells = flattened(t.head.rows); !cells.empty()) {
    // The lead and trail measured are the texts written around the cells here, and 6 is the
    // indentation of wrapped lines inside the call.
    body += "    table.header(" + render_row(cells, "    table.header(", ",),", 6, s) +
            ",),\n    table.hline(),\n";
  }
  for (const auto& tb : t.bodies) {
    emit_rows(body, tb.head, s);
    if (!tb.head.empty()) body += "    table.hline(),\n";
    emit_rows(body, tb.body, s);
  }
  if (const auto cells = flattened(t.foot.rows); !cells.empty()) {
    body += "    table.hline(),\n    table.footer(" +
            render_row(cells, "    table.footer(", ",),", 6, s) + ",),\n";
  }
  budget::charge(body.size());
  if (budget::exhausted()) return;
  out += "#figure(\n  align(center)[#table(\n";
  out += body;
  out += "  )]\n";
  // Each optional argument brings its own leading comma, so leaving the caption out needs no
  // change to the lines around it.
  if (!t.caption.blocks.empty()) out += "  , caption: " + caption_text(t.caption, s) + "\n";
  out += "  , kind: table\n  )";
  // A Typst label attaches to the element before it, so it has to come right after the figure's
  // closing parenthesis.
  if (auto l = label(t.attr.identifier)) out += "\n" + *l;
}

}  // namespace velto_writers::typst
