// Tables of the Markdown writers: the pipe form, the simple text form, and
// HTML for every table neither can hold.
#include <algorithm>
#include <limits>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/table_layout.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/markdown/state.hpp"

namespace velto_writers::markdown {
namespace {

using E = Extension;
namespace layout = common::table_layout;

std::size_t cells(std::string_view s, bool leading_mark) {
  return common::width::measure(s, leading_mark);
}

const ast::Inlines* one_line_content(const ast::Cell& cell) {
  if (cell.blocks.empty()) return nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&cell.blocks[0])) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&cell.blocks[0])) return &p->content;
  return nullptr;
}

// Head rows, then each body's intermediate head and body rows, then foot rows.
template <class F>
void for_each_row(const ast::Table& t, F&& f) {
  for (const auto& r : t.head.rows) f(r);
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) f(r);
    for (const auto& r : b.body) f(r);
  }
  for (const auto& r : t.foot.rows) f(r);
}

std::vector<ast::Alignment> alignments(const ast::Table& t) {
  std::vector<ast::Alignment> out;
  out.reserve(t.col_specs.size());
  for (const auto& c : t.col_specs) out.push_back(c.alignment);
  return out;
}

ast::Alignment align_at(const std::vector<ast::Alignment>& a, std::size_t i) {
  return i < a.size() ? a[i] : ast::Alignment::AlignDefault;
}

// A pipe table holds one head row at most and cells of one line each.
bool pipe_representable(const ast::Table& t) {
  if (t.head.rows.size() > 1) return false;
  bool ok = true;
  for_each_row(t, [&](const ast::Row& r) {
    for (const auto& c : r.cells) {
      if (!ok) return;
      if (c.row_span > 1 || c.col_span > 1) ok = false;
      if (c.blocks.empty()) continue;
      const ast::Inlines* inl = one_line_content(c);
      if (c.blocks.size() != 1 || inl == nullptr) {
        ok = false;
        continue;
      }
      for (const auto& i : *inl)
        if (std::holds_alternative<ast::LineBreak>(i)) ok = false;
    }
  });
  return ok;
}

std::string pipe_row(const std::vector<std::string>& texts, const std::vector<std::size_t>& widths,
                     const std::vector<ast::Alignment>& aligns) {
  std::string out = "|";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    std::string_view t = i < texts.size() ? std::string_view(texts[i]) : std::string_view();
    std::size_t w = cells(t, false);
    out += ' ';
    out += layout::pad_slack(t, widths[i] > w ? widths[i] - w : 0, align_at(aligns, i));
    out += " |";
  }
  return out;
}

std::string pipe_separator(const std::vector<std::size_t>& widths,
                           const std::vector<ast::Alignment>& aligns) {
  std::string out = "|";
  for (std::size_t i = 0; i < widths.size(); ++i) {
    std::size_t w = widths[i];
    switch (align_at(aligns, i)) {
      case ast::Alignment::AlignLeft: out += ":" + std::string(w + 1, '-'); break;
      case ast::Alignment::AlignRight: out += std::string(w + 1, '-') + ":"; break;
      case ast::Alignment::AlignCenter: out += ":" + std::string(w, '-') + ":"; break;
      case ast::Alignment::AlignDefault: out += std::string(w + 2, '-'); break;
    }
    out += '|';
  }
  return out;
}

std::optional<std::string> attribute_suffix(const ast::Table& t) {
  if (attr_is_empty(t.attr)) return std::nullopt;
  return attr_braces(t.attr);
}

// Every "|" of a cell text carries exactly one escaping backslash.
std::string escape_bars(std::string_view s) {
  std::string out;
  std::size_t backslashes = 0;
  for (char c : s) {
    if (c == '|' && backslashes % 2 == 0) out += '\\';
    backslashes = c == '\\' ? backslashes + 1 : 0;
    out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> State::pipe_cells(const ast::Row* row, std::size_t columns) {
  std::vector<std::string> out(columns);
  if (row == nullptr) return out;
  for (std::size_t i = 0; i < columns && i < row->cells.size(); ++i) {
    if (const ast::Inlines* inl = one_line_content(row->cells[i]))
      out[i] = escape_bars(inlines_oneline(*inl));
  }
  return out;
}

Pieces State::caption_pieces(const ast::Table& t) {
  Pieces pieces;
  for (const auto& b : t.caption.blocks) {
    if (!pieces.empty()) {
      pieces.push_back(Piece::text(std::string(hard_break())));
      pieces.push_back(Piece{Piece::LineBreak{}});
    }
    const ast::Inlines* inl = nullptr;
    if (const auto* p = std::get_if<ast::Plain>(&b)) inl = &p->content;
    if (const auto* p = std::get_if<ast::Para>(&b)) inl = &p->content;
    if (inl != nullptr) extend_pieces(*inl, pieces);
  }
  bool any_text = std::any_of(pieces.begin(), pieces.end(), [](const Piece& p) {
    const auto* t = std::get_if<Piece::Text>(&p.kind);
    return t != nullptr && !t->text.empty();
  });
  if (!any_text) return {};
  if (auto suffix = attribute_suffix(t)) {
    pieces.push_back(Piece{Piece::Space{}});
    pieces.push_back(Piece::text(std::move(*suffix)));
  }
  return pieces;
}

std::string State::github_table(const ast::Table& t, std::size_t width) {
  if (!pipe_representable(t)) return html_table(t);
  std::size_t columns = t.col_specs.size();
  if (columns == 0) return "||\n||";
  auto aligns = alignments(t);
  std::vector<std::string> header =
      pipe_cells(t.head.rows.empty() ? nullptr : &t.head.rows[0], columns);
  std::vector<std::vector<std::string>> rows;
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) rows.push_back(pipe_cells(&r, columns));
    for (const auto& r : b.body) rows.push_back(pipe_cells(&r, columns));
  }
  for (const auto& r : t.foot.rows) rows.push_back(pipe_cells(&r, columns));
  std::vector<std::size_t> widths(columns, 3);
  auto widen = [&](const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < columns; ++i) widths[i] = std::max(widths[i], cells(texts[i], true));
  };
  widen(header);
  for (const auto& r : rows) widen(r);
  std::size_t total = 0;
  for (std::size_t w : widths) total = total > std::numeric_limits<std::size_t>::max() - w ? total : total + w;
  std::vector<std::size_t> row_widths = widths;
  std::vector<std::size_t> rule_widths = widths;
  if (total > width) {
    row_widths.assign(columns, 0);
    rule_widths.assign(columns, 2);
  }
  std::string out = pipe_row(header, row_widths, aligns);
  out += '\n';
  out += pipe_separator(rule_widths, aligns);
  for (const auto& r : rows) {
    out += '\n';
    out += pipe_row(r, row_widths, aligns);
    velto_core::budget::charge(out.size());
  }
  Pieces caption = caption_pieces(t);
  if (!caption.empty()) {
    out += "\n\n";
    out += fill_paragraph(caption, width);
  }
  return out;
}

std::string State::simple_table(const ast::Table& t) {
  std::size_t columns = t.col_specs.size();
  auto aligns = alignments(t);
  // Each row: its cell texts and widths, blanks at either end counted.
  struct Cells {
    std::vector<std::string> text;
    std::vector<std::size_t> width;
  };
  auto simple_row = [&](const ast::Row& r) {
    Cells c{std::vector<std::string>(columns), std::vector<std::size_t>(columns, 0)};
    for (std::size_t i = 0; i < columns && i < r.cells.size(); ++i) {
      const ast::Inlines* inl = one_line_content(r.cells[i]);
      if (inl == nullptr) continue;
      std::size_t from = 0;
      std::size_t to = inl->size();
      std::size_t extra = 0;
      if (to > from && std::holds_alternative<ast::Space>((*inl)[from])) ++from, ++extra;
      if (to > from && std::holds_alternative<ast::Space>((*inl)[to - 1])) --to, ++extra;
      ast::Inlines kept(inl->begin() + static_cast<std::ptrdiff_t>(from),
                        inl->begin() + static_cast<std::ptrdiff_t>(to));
      c.text[i] = inlines_oneline(kept);
      c.width[i] = cells(c.text[i], true) + extra;
    }
    return c;
  };
  std::vector<Cells> head;
  std::vector<Cells> body;
  for (const auto& r : t.head.rows) head.push_back(simple_row(r));
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) body.push_back(simple_row(r));
    for (const auto& r : b.body) body.push_back(simple_row(r));
  }
  bool has_header = std::any_of(head.begin(), head.end(), [](const Cells& c) {
    return std::any_of(c.text.begin(), c.text.end(), [](const std::string& s) { return !s.empty(); });
  });
  std::vector<std::size_t> widths(columns, 0);
  for (const auto* group : {&head, &body})
    for (const auto& c : *group)
      for (std::size_t i = 0; i < columns; ++i) widths[i] = std::max(widths[i], c.width[i]);
  for (auto& w : widths) w += 2;
  auto line = [&](const Cells& c) {
    layout::LaidRow laid;
    for (const auto& s : c.text) laid.push_back({s});
    return layout::lay_row(laid, widths, aligns, 1).front();
  };
  std::vector<std::string> lines;
  std::string rule = layout::dash_rule(widths);
  if (has_header) {
    for (const auto& c : head) lines.push_back(line(c));
    lines.push_back(rule);
    for (const auto& c : body) lines.push_back(line(c));
  } else {
    lines.push_back(rule);
    for (const auto& c : body) lines.push_back(line(c));
    lines.push_back(rule);
  }
  std::string out = layout::indent_lines(lines, 2);
  velto_core::budget::charge(out.size());
  return out;
}

std::string State::multiline_table(const ast::Table& t, std::size_t width) {
  std::size_t columns = t.col_specs.size();
  auto aligns = alignments(t);
  auto row_pieces = [&](const ast::Row& r) {
    std::vector<layout::CellPieces> out(columns);
    for (std::size_t i = 0; i < columns && i < r.cells.size(); ++i)
      if (const ast::Inlines* inl = one_line_content(r.cells[i])) extend_pieces(*inl, out[i]);
    return out;
  };
  std::vector<std::vector<layout::CellPieces>> head;
  std::vector<std::vector<layout::CellPieces>> body;
  for (const auto& r : t.head.rows) head.push_back(row_pieces(r));
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) body.push_back(row_pieces(r));
    for (const auto& r : b.body) body.push_back(row_pieces(r));
  }
  auto has_text = [](const layout::CellPieces& c) {
    return std::any_of(c.begin(), c.end(), [](const Piece& p) {
      const auto* x = std::get_if<Piece::Text>(&p.kind);
      return x != nullptr && !x->text.empty();
    });
  };
  bool has_header = std::any_of(head.begin(), head.end(), [&](const auto& r) {
    return std::any_of(r.begin(), r.end(), has_text);
  });
  std::vector<std::size_t> natural(columns, 0);
  std::vector<std::size_t> word(columns, 0);
  for (const auto* group : {&head, &body}) {
    for (const auto& r : *group) {
      for (std::size_t i = 0; i < columns; ++i) {
        std::size_t line = 0;
        std::size_t run = 0;
        for (const auto& p : r[i]) {
          if (const auto* x = std::get_if<Piece::Text>(&p.kind)) {
            std::size_t w = cells(x->text, true);
            line += w;
            run += w;
          } else if (std::holds_alternative<Piece::LineBreak>(p.kind)) {
            line = 0;
            run = 0;
          } else {
            ++line;
            run = 0;
          }
          natural[i] = std::max(natural[i], line);
          word[i] = std::max(word[i], run);
        }
      }
    }
  }
  std::vector<std::size_t> widths(columns);
  for (std::size_t i = 0; i < columns; ++i) {
    const auto& cw = t.col_specs[i].width.width;
    if (cw && *cw > 0) {
      double share = *cw * static_cast<double>(width > 0 ? width - 1 : 0);
      std::size_t w = share >= static_cast<double>(width) ? width : static_cast<std::size_t>(share);
      widths[i] = std::max(w, word[i] + 2);
    } else {
      widths[i] = natural[i] + 2;
    }
  }
  std::size_t full = columns > 0 ? columns - 1 : 0;
  for (std::size_t w : widths) full += w;
  std::string border(full, '-');
  std::string rule = layout::dash_rule(widths);
  std::vector<std::string> lines;
  if (has_header) {
    lines.push_back(border);
    for (const auto& r : head) {
      layout::LaidRow laid = layout::filled_cells(r, widths);
      std::size_t height = 1;
      for (const auto& c : laid) height = std::max(height, c.size());
      for (auto& l : layout::lay_row(laid, widths, aligns, height)) lines.push_back(std::move(l));
    }
  }
  lines.push_back(rule);
  layout::extend_multiline_body(lines, body, widths, aligns);
  lines.push_back(has_header ? border : rule);
  std::string out = layout::indent_lines(lines, 2);
  velto_core::budget::charge(out.size());
  return out;
}

std::string State::table(const ast::Table& t, std::size_t width) {
  if (has(E::GridTables) || has(E::MultilineTables) || has(E::SimpleTables)) {
    if (t.col_specs.empty()) return {};
    // The grid form is not written yet: tables that need it keep the HTML
    // form.
    int form = layout::table_form(t);
    if (form == 2) return html_table(t);
    std::size_t w = std::min(columns, width);
    ++table_depth;
    std::string text = form == 0 ? simple_table(t) : multiline_table(t, w);
    table_depth = table_depth > 0 ? table_depth - 1 : 0;
    Pieces caption = caption_pieces(t);
    if (caption.empty()) return text;
    std::string filled =
        common::fill::fill_offset(caption, w > 2 ? w - 2 : 0, 2, wrap);
    std::string cap = common::fill::indent_block(filled, "  : ", "  ");
    return text.empty() ? cap : text + "\n\n" + cap;
  }
  if (has(E::PipeTables)) return github_table(t, width);
  return html_table(t);
}

std::string State::html_table(const ast::Table& table) const {
  ast::Blocks one;
  one.push_back(ast::TableBlock{table});
  return encode_html_block_blank_lines(
      html::render_with_flavor(one, html::HtmlFlavor::Html5, wrap, 72, false, nullptr));
}

}  // namespace velto_writers::markdown
