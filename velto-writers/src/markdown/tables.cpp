// Tables of the Markdown writers: the pipe form, the simple text form, and
// HTML for every table neither can hold.
#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/table_layout.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/grid/grid.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/markdown/helpers.hpp"
#include "velto-writers/src/markdown/state.hpp"

namespace velto_writers::markdown {
namespace {

using E = Extension;
using Specs = State::Specs;

// Tables this deep and shallower measure their cells and fill them again
// where a word widened a column; deeper ones fill each cell once.
constexpr std::size_t kMeasuredDepth = 6;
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

std::vector<ast::Alignment> alignments(const Specs& specs) {
  std::vector<ast::Alignment> out;
  out.reserve(specs.size());
  for (const auto& c : specs) out.push_back(c.alignment);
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

// The number of characters of a UTF-8 text.
std::size_t character_count(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The length of the run of backticks at `at`.
std::size_t backtick_run(std::string_view s, std::size_t at) {
  std::size_t n = 0;
  while (at + n < s.size() && s[at + n] == '`') ++n;
  return n;
}

// Every "|" of a cell text carries exactly one escaping backslash; with
// `skip_code` (the dialects whose reader passes over code spans when it
// splits a row) a bar inside a code span is left as it is.
std::string escape_bars(std::string_view s, bool skip_code) {
  std::string out;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (skip_code && c == '`' && backslashes % 2 == 0) {
      std::size_t n = backtick_run(s, i);
      std::size_t close = i + n;
      while (close < s.size()) {
        close = s.find('`', close);
        if (close == std::string_view::npos) break;
        std::size_t m = backtick_run(s, close);
        if (m == n) break;
        close += m;
      }
      if (close != std::string_view::npos && close < s.size()) {
        out.append(s.substr(i, close + n - i));
        i = close + n - 1;
        backslashes = 0;
        continue;
      }
    }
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
      out[i] = escape_bars(inlines_oneline(*inl), !commonmark);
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
  std::optional<std::string> suffix = attribute_suffix(t);
  if (!suffix && has(E::TableAttributes)) {
    // The reader takes attributes closing a caption for the table's: a
    // caption that ends in braces of its own (a code span's attributes)
    // is closed by empty ones.
    auto last = std::find_if(pieces.rbegin(), pieces.rend(), [](const Piece& p) {
      const auto* t = std::get_if<Piece::Text>(&p.kind);
      return t != nullptr && !t->text.empty();
    });
    if (std::get<Piece::Text>(last->kind).text.ends_with('}')) suffix = "{}";
  }
  if (suffix) {
    pieces.push_back(Piece{Piece::Space{}});
    pieces.push_back(Piece::text(std::move(*suffix)));
  }
  return pieces;
}

std::string State::github_table(const ast::Table& t, const Specs& specs, std::size_t width) {
  if (!pipe_representable(t)) return html_table(t);
  std::size_t columns = specs.size();
  if (columns == 0) return "||\n||";
  auto aligns = alignments(specs);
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
  }
  velto_core::budget::charge(out.size());
  Pieces caption = caption_pieces(t);
  if (!caption.empty()) {
    out += "\n\n";
    out += fill_paragraph(caption, width);
  }
  return out;
}

std::string State::simple_table(const ast::Table& t, const Specs& specs) {
  std::size_t columns = specs.size();
  auto aligns = alignments(specs);
  // Each row: its cell texts and widths, blanks at either end counted.
  struct Cells {
    std::vector<std::string> text;
    std::vector<std::size_t> width;
  };
  auto simple_row = [&](const ast::Row& r, bool first_line) {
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
      if (first_line && i == 0 && extra == 0) {
        // The table's first line starts as a paragraph would: a first word
        // that reads as a list marker there is escaped.
        Pieces pieces;
        extend_pieces(kept, pieces);
        helpers::escape_leading_markers(pieces, extensions, commonmark);
        for (const auto& p : pieces) {
          const auto* x = std::get_if<Piece::Text>(&p.kind);
          c.text[i] += x != nullptr ? x->text : " ";
        }
      } else {
        c.text[i] = inlines_oneline(kept);
      }
      // Padded by characters: a column holds both counts.
      c.width[i] = std::max(cells(c.text[i], true), common::width::code_points(c.text[i])) + extra;
    }
    return c;
  };
  std::vector<Cells> head;
  std::vector<Cells> body;
  for (const auto& r : t.head.rows) head.push_back(simple_row(r, head.empty()));
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) body.push_back(simple_row(r, false));
    for (const auto& r : b.body) body.push_back(simple_row(r, false));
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
    return layout::lay_row(laid, widths, aligns, 1, true).front();
  };
  // A column without alignment must show none: its dashes span exactly the
  // text of the line the reader takes alignment from (the header, or the
  // first row without one), flush at both ends.  Longer text further down
  // still ends before the next column's dashes, where the reader cuts.  A
  // line of dashes opens a table only with a first run of two.
  const Cells* reference = has_header ? &head.front() : body.empty() ? nullptr : &body.front();
  std::string rule;
  for (std::size_t i = 0; i < columns; ++i) {
    std::size_t run = widths[i];
    if (reference != nullptr && aligns[i] == ast::Alignment::AlignDefault) {
      std::string_view shown = reference->text[i];
      while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
      std::size_t w = common::width::code_points(shown);
      if (w > 0 && (has_header || i > 0 || w >= 2)) run = std::min(w, widths[i]);
    }
    if (i > 0) rule += ' ';
    rule.append(run, '-');
    if (i + 1 < columns) rule.append(widths[i] - run, ' ');
  }
  std::vector<std::string> lines;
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

std::string State::multiline_table(const ast::Table& t, const Specs& specs, std::size_t width) {
  std::size_t columns = specs.size();
  auto aligns = alignments(specs);
  auto row_pieces = [&](const ast::Row& r) {
    std::vector<layout::CellPieces> out(columns);
    for (std::size_t i = 0; i < columns && i < r.cells.size(); ++i) {
      const ast::Inlines* inl = one_line_content(r.cells[i]);
      if (inl == nullptr) continue;
      extend_pieces(*inl, out[i]);
      // A cell's lines are trimmed as they are read, as a paragraph's are:
      // no-break spaces opening a line are references.
      mdc::trim_edge_breaks(out[i], hard_break());
      mdc::encode_edge_no_breaks(out[i]);
      for (std::size_t k = 1; k < out[i].size(); ++k) {
        if (!std::holds_alternative<Piece::LineBreak>(out[i][k - 1].kind)) continue;
        auto* x = std::get_if<Piece::Text>(&out[i][k].kind);
        while (x != nullptr && x->text.starts_with("\u00a0")) x->text.replace(0, 2, "&#160;");
      }
    }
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
    const auto& cw = specs[i].width.width;
    if (cw && *cw > 0) {
      double share = *cw * static_cast<double>(width > 0 ? width - 1 : 0);
      std::size_t w = share >= static_cast<double>(width) ? width : static_cast<std::size_t>(share);
      widths[i] = std::max(w, word[i] + 2);
    } else {
      widths[i] = natural[i] + 2;
    }
  }
  // The reader takes the columns from the first line, so the border above
  // a header shows them as the rule below it does.
  std::string rule = layout::dash_rule(widths);
  // A column without alignment must show none: as in a simple table, the
  // first line's dashes span exactly the first line of text the reader
  // takes alignment from.  The last column's dashes also give its width,
  // so they stay whole; a line of dashes opens a table only with a first
  // run of two.
  const std::vector<layout::CellPieces>* reference =
      has_header ? &head.front() : body.empty() ? nullptr : &body.front();
  std::string border = rule;
  if (reference != nullptr && columns > 1) {
    layout::LaidRow laid = layout::filled_cells(*reference, widths);
    border.clear();
    for (std::size_t i = 0; i < columns; ++i) {
      std::size_t run = widths[i];
      if (i + 1 < columns && aligns[i] == ast::Alignment::AlignDefault && i < laid.size() &&
          !laid[i].empty()) {
        std::string_view shown = laid[i].front();
        while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
        std::size_t w = common::width::code_points(shown);
        if (w > 0 && (i > 0 || w >= 2)) run = std::min(w, widths[i]);
      }
      if (i > 0) border += ' ';
      border.append(run, '-');
      border.append(widths[i] - run, ' ');
    }
  }
  std::vector<std::string> lines;
  if (has_header) {
    lines.push_back(border);
    for (const auto& r : head) {
      layout::LaidRow laid = layout::filled_cells(r, widths);
      std::size_t height = 1;
      for (const auto& c : laid) height = std::max(height, c.size());
      for (auto& l : layout::lay_row(laid, widths, aligns, height, true))
        lines.push_back(std::move(l));
    }
  }
  lines.push_back(has_header ? rule : border);
  layout::extend_multiline_body(lines, body, widths, aligns, true);
  lines.push_back(rule);
  std::string out = layout::indent_lines(lines, 2);
  velto_core::budget::charge(out.size());
  return out;
}

namespace {

std::vector<std::string> split_cell_lines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    lines.emplace_back(text.substr(start, nl == std::string_view::npos ? nl : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::int64_t at_least_one(std::int64_t n) { return n < 1 ? 1 : n; }

}  // namespace

std::string State::cell_text(const ast::Blocks& blocks, std::size_t width) {
  bool saved = tight;
  tight = true;
  std::string text = blocks_to_string(blocks, width);
  tight = saved;
  return text;
}

std::vector<grid::GridRow> State::grid_rows(const std::vector<const ast::Row*>& rows,
                                            const std::vector<std::vector<grid::Placement>>& placed,
                                            const std::vector<std::size_t>& content,
                                            std::size_t columns) {
  std::vector<grid::GridRow> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    grid::GridRow gr;
    for (std::size_t k = 0; k < placed[r].size() && k < rows[r]->cells.size(); ++k) {
      const ast::Cell& c = rows[r]->cells[k];
      auto [start, span] = placed[r][k];
      std::size_t width = 0;
      for (std::size_t col = start; col < start + span && col < columns; ++col) width += content[col];
      width += 3 * (span > 0 ? span - 1 : 0);
      if (width == 0) width = 1;
      gr.cells.push_back(grid::GridCell{split_cell_lines(cell_text(c.blocks, width)),
                                        at_least_one(c.row_span), at_least_one(c.col_span)});
    }
    out.push_back(std::move(gr));
  }
  return out;
}

std::string State::grid_table(const ast::Table& t, const Specs& specs, std::size_t width) {
  std::size_t columns = specs.size();
  std::vector<const ast::Row*> head, body, foot;
  for (const auto& r : t.head.rows) head.push_back(&r);
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) body.push_back(&r);
    for (const auto& r : b.body) body.push_back(&r);
  }
  for (const auto& r : t.foot.rows) foot.push_back(&r);
  auto place = [&](const std::vector<const ast::Row*>& rows) {
    std::vector<grid::GridRow> shape;
    for (const ast::Row* r : rows) {
      grid::GridRow gr;
      for (const auto& c : r->cells)
        gr.cells.push_back(grid::GridCell{{}, at_least_one(c.row_span), at_least_one(c.col_span)});
      shape.push_back(std::move(gr));
    }
    return grid::place_columns(shape, columns);
  };
  const std::vector<const ast::Row*>* groups[] = {&head, &body, &foot};
  std::vector<std::vector<grid::Placement>> placed[3];
  for (int g = 0; g < 3; ++g) placed[g] = place(*groups[g]);

  std::vector<std::size_t> natural(columns, 0);
  std::vector<std::size_t> word(columns, 0);
  if (table_depth <= kMeasuredDepth) {
    // Notes met while measuring would otherwise be written twice; the
    // bytes of these trial renders are refunded: only the table drawn below
    // is output.
    std::size_t saved_notes = notes.size();
    bool saved_measuring = std::exchange(measuring, true);
    velto_core::budget::refunded([&] {
      for (int g = 0; g < 3; ++g) {
        const auto& rows = *groups[g];
        for (std::size_t r = 0; r < rows.size(); ++r) {
          for (std::size_t k = 0; k < placed[g][r].size() && k < rows[r]->cells.size(); ++k) {
            auto [start, span] = placed[g][r][k];
            std::size_t p = std::max<std::size_t>(span, 1);
            const ast::Cell& cell = rows[r]->cells[k];
            std::pair<std::size_t, std::size_t> measure;
            if (auto known = cell_measures.find(&cell); known != cell_measures.end()) {
              measure = known->second;
            } else {
              const std::size_t noted = notes.size();
              measure = grid::measure_lines(split_cell_lines(cell_text(cell.blocks, 100000)));
              // A note's number depends on the notes before it.
              if (notes.size() == noted) {
                cell_measures.emplace(&cell, measure);
                ++measures_added;
              }
            }
            auto [line, longest_word] = measure;
            for (std::size_t col = start; col < start + p && col < columns; ++col) {
              natural[col] = std::max(natural[col], (line + p - 1) / p);
              word[col] = std::max(word[col], (longest_word + p - 1) / p);
            }
          }
        }
      }
    });
    notes.resize(saved_notes);
    measuring = saved_measuring;
  } else if (columns > 0) {
    // Deeper than that the cells are no longer measured: an even split.
    natural.assign(columns, std::max<std::size_t>(width / columns, 1));
    word.assign(columns, 1);
  }
  std::vector<grid::Placement> spans;
  for (int g = 0; g < 3; ++g)
    for (const auto& row : placed[g])
      for (const auto& pl : row)
        if (pl.second > 1) spans.push_back(pl);
  std::vector<std::size_t> content = grid::grid_content_widths(
      specs, natural, word, spans, columns, width, wrap == velto_core::WrapMode::None);
  auto aligns = alignments(specs);
  grid::GridTable gt;
  std::vector<grid::GridRow>* filled[] = {&gt.head, &gt.body, &gt.foot};
  for (int g = 0; g < 3; ++g) *filled[g] = grid_rows(*groups[g], placed[g], content, columns);
  // A cell whose text cannot be broken as narrow as its column (a code
  // span's attributes, measured as words at their blanks) widens the
  // column, so that no line runs past the border; the rows are filled
  // again at the new widths, where every line fits (charged once: the
  // first filling was charged, and is as long).  Deeper than the measured
  // tables the first filling is kept, each line padded to the new width:
  // filling again at every level would render the innermost cells twice
  // per level.
  bool widened = false;
  for (int g = 0; g < 3; ++g) {
    for (std::size_t r = 0; r < filled[g]->size(); ++r) {
      const auto& cells = (*filled[g])[r].cells;
      for (std::size_t k = 0; k < cells.size() && k < placed[g][r].size(); ++k) {
        auto [start, span] = placed[g][r][k];
        std::size_t last = std::min(start + std::max<std::size_t>(span, 1), columns);
        if (start >= last) continue;
        std::size_t have = 3 * (last - start - 1);
        for (std::size_t col = start; col < last; ++col) have += content[col];
        std::size_t need = 0;
        for (const auto& line : cells[k].lines) need = std::max(need, character_count(line));
        if (need > have) {
          content[last - 1] += need - have;
          widened = true;
        }
      }
    }
  }
  if (widened && table_depth <= kMeasuredDepth) {
    velto_core::budget::refunded([&] {
      for (int g = 0; g < 3; ++g) *filled[g] = grid_rows(*groups[g], placed[g], content, columns);
    });
  }
  for (std::size_t c : content) gt.widths.push_back(c + 2);
  // Every line is as wide as the table and a row as tall as its tallest
  // cell: a table the budget cannot hold is charged before it is drawn.
  std::size_t line_width = 1;
  for (std::size_t w : gt.widths) line_width = layout::saturating_add(line_width, layout::saturating_add(w, 1));
  std::size_t lines = 1;
  for (int g = 0; g < 3; ++g)
    for (const grid::GridRow& row : *filled[g]) {
      std::size_t height = 1;
      for (const grid::GridCell& cell : row.cells) height = std::max(height, cell.lines.size());
      lines = layout::saturating_add(lines, layout::saturating_add(height, 1));
    }
  const std::size_t size = layout::saturating_multiply(line_width, lines);
  if (velto_core::budget::refunded([&] {
        velto_core::budget::charge(size);
        return velto_core::budget::exhausted();
      })) {
    velto_core::budget::charge(size);
    return {};
  }
  gt.alignments = aligns;
  gt.pad_by_characters = true;
  std::string out = grid::render(gt);
  velto_core::budget::charge(out.size());
  return out;
}

namespace {

// Whether a simple (form 0) or multiline table reads back with these cells.
bool fits_text_columns(const ast::Table& t, const Specs& specs, int form) {
  // A body row of empty cells is a blank line, which ends the table; a row
  // of nothing but dashes reads as a border.
  bool fits = true;
  auto dashes = [](const ast::Inline& in) {
    if (std::holds_alternative<ast::Space>(in)) return true;
    const auto* str = std::get_if<ast::Str>(&in);
    return str != nullptr &&
           std::string_view(str->text).find_first_not_of('-') == std::string_view::npos;
  };
  auto check = [&](const ast::Row& r, bool head) {
    bool empty = true;
    bool all_dashes = true;
    for (const auto& c : r.cells) {
      const ast::Inlines* inl = one_line_content(c);
      if (inl == nullptr || inl->empty()) continue;
      empty = false;
      if (!std::all_of(inl->begin(), inl->end(), dashes)) all_dashes = false;
    }
    if ((empty && !head) || (!empty && all_dashes)) fits = false;
  };
  for (const auto& r : t.head.rows) check(r, true);
  std::vector<const ast::Row*> body;
  for (const auto& b : t.bodies) {
    for (const auto& r : b.head) body.push_back(&r);
    for (const auto& r : b.body) body.push_back(&r);
  }
  for (const ast::Row* r : body) check(*r, false);
  // The reader sees a column's alignment in the header line, or without a
  // header in the first row: where that cell is empty, a right or centred
  // column reads back unaligned.
  auto has_text = [](const ast::Cell& c) {
    const ast::Inlines* inl = one_line_content(c);
    return inl != nullptr && !inl->empty();
  };
  const ast::Row* reference = body.empty() ? nullptr : body.front();
  bool headed = false;
  for (const auto& r : t.head.rows) {
    if (std::any_of(r.cells.begin(), r.cells.end(), has_text)) {
      reference = &t.head.rows.front();
      headed = true;
    }
  }
  for (std::size_t i = 0; i < specs.size(); ++i) {
    ast::Alignment a = specs[i].alignment;
    if (a != ast::Alignment::AlignRight && a != ast::Alignment::AlignCenter) continue;
    if (reference == nullptr || i >= reference->cells.size() || !has_text(reference->cells[i]))
      fits = false;
  }
  // A text table's header of empty cells would be a blank line: it is
  // no header at all.  Its rows end at a blank line, and without any the
  // lines read as other blocks.
  if ((!t.head.rows.empty() && !headed) || body.empty()) fits = false;
  // A header line above one run of dashes is a setext heading.
  if (form == 0 && specs.size() == 1 && headed) fits = false;
  // A header line that opens with an empty cell is indented code, and so
  // is one whose first cell is pushed right by its column's alignment.
  if (form == 0 && headed && (reference->cells.empty() || !has_text(reference->cells[0])))
    fits = false;
  if (form == 0 && headed && !specs.empty() &&
      (specs[0].alignment == ast::Alignment::AlignRight ||
       specs[0].alignment == ast::Alignment::AlignCenter))
    fits = false;
  return fits;
}

}  // namespace

std::string State::table(const ast::Table& t, std::size_t width) {
  if (has(E::GridTables) || has(E::MultilineTables) || has(E::SimpleTables)) {
    const Specs specs = common::tables::placed_specs(t);
    if (specs.empty()) return {};
    int form = layout::table_form(t);
    if (form != 2 && !fits_text_columns(t, specs, form))
      form = has(E::PipeTables) && pipe_representable(t) ? 3 : 2;
    std::size_t w = std::min(columns, width);
    std::string text;
    if (form == 3) {
      // The pipe form, its caption written as a text table's.
      ast::Table bare = t;
      bare.caption.blocks.clear();
      const std::size_t added = measures_added;
      text = github_table(bare, specs, width);
      // The copy's cells (in its notes) go with it.
      if (measures_added != added) cell_measures.clear();
    } else {
      ++table_depth;
      text = form == 0   ? simple_table(t, specs)
             : form == 1 ? multiline_table(t, specs, w)
                         : grid_table(t, specs, w);
      table_depth = table_depth > 0 ? table_depth - 1 : 0;
      if (table_depth == 0) cell_measures.clear();
    }
    Pieces caption = caption_pieces(t);
    if (caption.empty()) return text;
    std::size_t indent = form >= 2 ? 0 : 2;
    std::string filled = common::fill::fill_offset(caption, w > indent ? w - indent : 0, 2, wrap);
    std::string pad(indent, ' ');
    std::string cap = common::fill::indent_block(filled, pad + ": ", pad);
    return text.empty() ? cap : text + "\n\n" + cap;
  }
  if (has(E::PipeTables)) return github_table(t, common::tables::placed_specs(t), width);
  return html_table(t);
}

std::string State::html_table(const ast::Table& table) const {
  ast::Blocks one;
  one.push_back(ast::TableBlock{table});
  return encode_html_block_blank_lines(
      html::render_with_flavor(one, html::HtmlFlavor::Html5, wrap, 72, false, nullptr));
}

}  // namespace velto_writers::markdown
