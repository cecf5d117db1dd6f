#include "velto-writers/src/latex/tables.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/grid/grid.hpp"
#include "velto-writers/src/latex/escaping.hpp"
#include "velto-writers/src/latex/inline.hpp"
#include "velto-writers/src/latex/labels.hpp"
#include "velto-writers/src/latex/render.hpp"

namespace velto_writers::latex::tables {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
using Alignment = ast::Alignment;
using inline_::Piece;
using inline_::Pieces;

namespace {

// Far less than the shortest table text, which every table around a
// nested one charges again: charged before the table descends, once per
// enclosing table or note, so that a ladder of tables nested in cells
// exhausts the budget on the way down instead of first descending a
// million levels; small, so that it hardly counts for real documents.
constexpr std::size_t kTableFrame = 16;

using Slot = grid::Placement;

bool has_line_break(const ast::Inlines& inlines) {
  return std::ranges::any_of(inlines, [](const ast::Inline& i) {
    return std::holds_alternative<ast::LineBreak>(i);
  });
}

const ast::Inlines* single_text(const ast::Cell& cell) {
  if (cell.blocks.size() != 1) return nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&cell.blocks[0])) return &p->content;
  if (const auto* p = std::get_if<ast::Para>(&cell.blocks[0])) return &p->content;
  return nullptr;
}

bool is_simple(const ast::Cell& cell) {
  if (cell.blocks.empty()) return true;
  const ast::Inlines* text = single_text(cell);
  return text != nullptr && !has_line_break(*text);
}

std::string four_decimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

std::string_view align_command(Alignment a) {
  switch (a) {
    case Alignment::AlignCenter: return "\\centering";
    case Alignment::AlignRight: return "\\raggedleft";
    default: return "\\raggedright";
  }
}

char align_letter(Alignment a) {
  switch (a) {
    case Alignment::AlignRight: return 'r';
    case Alignment::AlignCenter: return 'c';
    default: return 'l';
  }
}


struct RowSettings {
  const ColumnPlan& plan;
  const RenderSettings& settings;
  bool is_head;
};

// A cell's alignment; the default takes its column's.
Alignment cell_alignment(const ast::Cell& cell, std::size_t column, const ColumnPlan& plan) {
  if (cell.alignment != Alignment::AlignDefault) return cell.alignment;
  return column < plan.alignments.size() ? plan.alignments[column] : Alignment::AlignDefault;
}

std::string flattened(const ast::Inlines& inlines, const RenderSettings& outer) {
  RenderSettings s = outer;
  s.one_line = true;
  Pieces pieces;
  inline_::push_paragraph_start(inlines, pieces);
  inline_::push_inlines(inlines, pieces, s, InlineFlags{});
  return inline_::flatten_pieces(pieces);
}

std::string cell_text(const ast::Cell& cell, const RenderSettings& outer, const ColumnPlan& plan) {
  if (cell.blocks.empty()) return {};
  RenderSettings s = outer;
  s.in_cell = true;
  s.nested = true;
  s.breakable_code = plan.paragraph_columns;
  if (const ast::Inlines* text = single_text(cell)) {
    if (plan.paragraph_columns && !plan.has_widths && has_line_break(*text)) {
      // Lines of a letter-free column without widths, each in its own box,
      // where no line breaks.
      RenderSettings boxed = s;
      boxed.breakable_code = false;
      std::string out = "\\vtop{";
      ast::Inlines part;
      auto flush = [&] {
        out += "\\hbox{\\strut " + flattened(part, boxed) + "}";
        part.clear();
      };
      for (const auto& inl : *text) {
        if (std::holds_alternative<ast::LineBreak>(inl)) flush();
        else part.push_back(inl);
      }
      flush();
      return out + "}";
    }
    std::string out = flattened(*text, s);
    std::size_t lead = out.find_first_not_of(' ');
    out.erase(0, lead == std::string::npos ? out.size() : lead);
    return out;
  }
  return render_blocks(cell.blocks, s);
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = text.find(sep);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

void push_tokens(std::vector<Token>& tokens, std::string_view text) {
  auto lines = split(text, '\n');
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (l > 0) tokens.push_back(Token{Token::Newline{}});
    std::string_view line = lines[l];
    std::size_t lead = line.find_first_not_of(' ');
    if (lead == std::string_view::npos) lead = line.size();
    auto words = split(line.substr(lead), ' ');
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (w > 0) tokens.push_back(Token{Token::Space{}});
      // The blanks that begin a line stay with its first word.
      std::string word = w == 0 ? std::string(line.substr(0, lead)) + std::string(words[w])
                                 : std::string(words[w]);
      if (!word.empty()) tokens.push_back(Token{Token::Text{std::move(word)}});
    }
  }
}

void glue_prefix(std::vector<Token>& tokens, std::string prefix) {
  if (!tokens.empty())
    if (auto* t = std::get_if<Token::Text>(&tokens.front().kind)) {
      t->text.insert(0, prefix);
      return;
    }
  tokens.insert(tokens.begin(), Token{Token::Text{std::move(prefix)}});
}

std::vector<Token> cell_tokens(const ast::Cell& cell, const Slot& slot, const RowSettings& rs) {
  const ColumnPlan& plan = rs.plan;
  auto [first, span] = slot;
  span = std::max<std::size_t>(span, 1);
  std::string text = cell_text(cell, rs.settings, plan);
  Alignment alignment = cell_alignment(cell, first, plan);
  bool complex = !is_simple(cell);
  // A line break inside a paragraph column would end the table row: a
  // complex cell of a table with widths always stands in a minipage.
  if (plan.has_widths && (rs.is_head || complex)) {
    std::string box = "\\begin{minipage}[" + std::string(rs.is_head ? "b" : "t") +
                      "]{\\linewidth}" + std::string(align_command(alignment));
    if (!text.empty()) {
      box += "\n" + text;
      if (text.find("\\\\") != std::string::npos || text.find("\\newline") != std::string::npos)
        box += "\\strut";
    }
    box += "\n\\end{minipage}";
    text = std::move(box);
  }
  std::vector<Token> tokens;
  push_tokens(tokens, text);
  if (cell.row_span > 1) {
    std::string h = alignment == Alignment::AlignCenter  ? "\\centering\\arraybackslash "
                    : alignment == Alignment::AlignRight ? "\\raggedleft\\arraybackslash "
                                                         : "";
    glue_prefix(tokens, "\\multirow{" + std::to_string(cell.row_span) + "}{" +
                            (plan.has_widths ? "=" : "*") + "}{" + h);
    glue_suffix(tokens, "}");
  }
  if (span > 1) {
    std::string left = first == 0 ? "@{}" : "";
    std::string right = first + span >= plan.column_count ? "@{}" : "";
    std::string spec;
    if (plan.paragraph_columns) {
      double sum = 0;
      for (std::size_t c = first; c < first + span && c < plan.widths.size(); ++c) sum += plan.widths[c];
      std::size_t k = plan.column_count > 0 ? 2 * (plan.column_count - 1) : 0;
      spec = left + ">{" + std::string(align_command(alignment)) +
             "\\arraybackslash}p{(\\linewidth - " + std::to_string(k) + "\\tabcolsep) * \\real{" +
             four_decimals(sum) + "} + " + std::to_string(2 * span - 2) + "\\tabcolsep}" + right;
    } else {
      spec = left + align_letter(alignment) + right;
    }
    glue_suffix(tokens, "}");
    std::vector<Token> wrapped;
    wrapped.push_back(Token{Token::Text{"\\multicolumn{" + std::to_string(span) + "}{" + spec + "}{%"}});
    wrapped.push_back(Token{Token::Newline{}});
    std::ranges::move(tokens, std::back_inserter(wrapped));
    tokens = std::move(wrapped);
  }
  return tokens;
}

std::string lay_out(const std::vector<Token>& tokens, const RenderSettings& s) {
  std::string out;
  std::size_t width = 0;
  bool line_start = true;
  bool pending = false;
  for (const Token& t : tokens) {
    if (std::holds_alternative<Token::Newline>(t.kind)) {
      out += '\n';
      width = 0;
      line_start = true;
      pending = false;
    } else if (std::holds_alternative<Token::Space>(t.kind)) {
      pending = true;
    } else {
      const std::string& text = std::get<Token::Text>(t.kind).text;
      std::size_t w = common::width::measure(text, true);
      if (line_start) {
        out += text;
        width = w;
      } else if (!pending) {
        out += text;
        width += w;
      } else if (s.wrap != velto_core::WrapMode::Auto || width + 1 + w <= s.columns) {
        out += ' ';
        out += text;
        width += 1 + w;
      } else {
        out += '\n';
        out += text;
        width = w;
      }
      line_start = false;
      pending = false;
    }
  }
  return out;
}

std::string render_row(const ast::Row& row, const std::vector<Slot>& slots, const RowSettings& rs) {
  std::size_t end = 0;
  for (const auto& [first, span] : slots) end = std::max(end, first + std::max<std::size_t>(span, 1));
  std::size_t pairs = std::min(row.cells.size(), slots.size());
  std::vector<Token> tokens;
  std::size_t next = 0;
  bool last_was_cell = false;
  bool cell_ended_in_space = false;
  for (std::size_t c = 0; c < end;) {
    if (c > 0) {
      tokens.push_back(Token{Token::Space{}});
      tokens.push_back(Token{Token::Text{"&"}});
      tokens.push_back(Token{Token::Space{}});
    }
    if (next < pairs && slots[next].first == c) {
      auto cell = cell_tokens(row.cells[next], slots[next], rs);
      cell_ended_in_space = !cell.empty() && std::holds_alternative<Token::Space>(cell.back().kind);
      std::ranges::move(cell, std::back_inserter(tokens));
      c += std::max<std::size_t>(slots[next].second, 1);
      ++next;
      last_was_cell = true;
    } else {
      ++c;
      last_was_cell = false;
    }
  }
  while (!tokens.empty() && std::holds_alternative<Token::Space>(tokens.back().kind)) tokens.pop_back();
  if (last_was_cell && cell_ended_in_space) tokens.push_back(Token{Token::Space{}});
  glue_suffix(tokens, " \\\\");
  return lay_out(tokens, rs.settings);
}

// Spans past this are read as this, whatever format the table came from.
constexpr std::int64_t kMaxSpan = 1000;

// Where each cell of one section stands: at the first column at or after
// the previous cell's end that no row span from an earlier row covers,
// spanning its columns.  Each column remembers the row its row span covers
// it to, so memory grows with the columns, not with rows times columns.
std::vector<std::vector<Slot>> place_cells(std::span<const ast::Row* const> rows) {
  std::vector<std::size_t> covered_until;
  std::vector<std::vector<Slot>> out(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t col = 0;
    for (const ast::Cell& cell : rows[r]->cells) {
      while (col < covered_until.size() && covered_until[col] > r) ++col;
      std::size_t span = static_cast<std::size_t>(std::clamp<std::int64_t>(cell.col_span, 1, kMaxSpan));
      std::size_t down = static_cast<std::size_t>(std::clamp<std::int64_t>(cell.row_span, 1, kMaxSpan));
      if (covered_until.size() < col + span) covered_until.resize(col + span, 0);
      for (std::size_t c = col; c < col + span; ++c)
        covered_until[c] = std::max(covered_until[c], r + down);
      out[r].emplace_back(col, span);
      col += span;
    }
  }
  return out;
}

// The columns the placed cells reach to.
std::size_t occupied_columns(const std::vector<std::vector<Slot>>& placed) {
  std::size_t widest = 0;
  for (const auto& row : placed)
    if (!row.empty()) widest = std::max(widest, row.back().first + row.back().second);
  return widest;
}

std::vector<std::string> render_section(std::span<const ast::Row* const> rows, const ColumnPlan& plan,
                                        bool is_head, const RenderSettings& s) {
  // The plan has as many columns as the widest row reaches, so every cell
  // has its place.
  auto placed = place_cells(rows);
  RowSettings rs{plan, s, is_head};
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (budget::exhausted()) break;
    out.push_back(render_row(*rows[r], r < placed.size() ? placed[r] : std::vector<Slot>{}, rs));
  }
  return out;
}

std::vector<const ast::Row*> borrowed(const std::vector<ast::Row>& rows) {
  std::vector<const ast::Row*> out;
  for (const auto& r : rows) out.push_back(&r);
  return out;
}

std::vector<const ast::Row*> body_rows(const ast::Table& table) {
  std::vector<const ast::Row*> out;
  for (const auto& body : table.bodies) {
    for (const auto& r : body.head) out.push_back(&r);
    for (const auto& r : body.body) out.push_back(&r);
  }
  return out;
}

// The caption as the longtable's first row, or for a table inside another
// (a tabular, where no caption command can stand) as a line of text above it.
std::optional<std::string> caption_text(const ast::Table& table, const RenderSettings& s, bool inner) {
  const ast::Caption& caption = table.caption;
  if (caption.blocks.empty()) return std::nullopt;
  std::string open;
  if (!inner) {
    open = "\\caption";
    if (caption.short_caption) open += escaping::optional_argument(flattened(*caption.short_caption, s));
    open += "{";
  }
  Pieces pieces;
  pieces.push_back(Piece::text(std::move(open)));
  // A caption is set in a box: display math goes in-line, and breaks are
  // the ones a box takes.
  RenderSettings boxed = s;
  boxed.one_line = true;
  boxed.in_cell = true;
  bool first = true;
  for (const ast::Block& b : caption.blocks) {
    const ast::Inlines* inlines = nullptr;
    if (const auto* p = std::get_if<ast::Plain>(&b)) inlines = &p->content;
    else if (const auto* p = std::get_if<ast::Para>(&b)) inlines = &p->content;
    if (inlines == nullptr) continue;
    if (!first) {
      pieces.push_back(Piece::text("\\newline"));
      pieces.push_back(Piece{Piece::LineBreak{}});
    }
    first = false;
    inline_::push_inlines(*inlines, pieces, boxed, InlineFlags{});
  }
  std::string close = inner ? "" : "}";
  if (!table.attr.identifier.empty()) close += "\\label{" + to_label(table.attr.identifier) + "}";
  close += inner ? "\\par" : "\\tabularnewline";
  pieces.push_back(Piece::text(std::move(close)));
  return common::fill::fill_offset(pieces, s.columns, 0, s.wrap);
}

void add_lines(std::vector<std::string>& lines, std::vector<std::string> more) {
  std::ranges::move(more, std::back_inserter(lines));
}

std::vector<std::string> head_block(const std::vector<std::string>& rows, std::string_view marker) {
  std::vector<std::string> out{"\\toprule\\noalign{}"};
  out.insert(out.end(), rows.begin(), rows.end());
  if (!rows.empty()) out.emplace_back("\\midrule\\noalign{}");
  out.emplace_back(marker);
  return out;
}

// A line of the default page holds about this many characters of text.
constexpr std::size_t kLineCharacters = 78;

// A table of one-line cells whose widest lines side by side would run off
// the page gets wrapping columns, each as wide as its widest cell
// compared with the others' (a narrow column at least a tenth of the line).
void wrap_when_wide(const ast::Table& table, ColumnPlan& plan) {
  std::vector<std::size_t> widest(plan.column_count, 0);
  for (const ast::Row* row : all_rows(table)) {
    std::size_t column = 0;
    for (const ast::Cell& cell : row->cells) {
      if (column >= widest.size()) break;
      const ast::Inlines* text = single_text(cell);
      std::size_t w = text ? common::width::measure(ast::to_plain_text(*text), true) : 0;
      if (cell.col_span <= 1) widest[column] = std::max(widest[column], w);
      column += static_cast<std::size_t>(std::max<std::int64_t>(cell.col_span, 1));
    }
  }
  std::size_t total = 3 * (plan.column_count > 0 ? plan.column_count - 1 : 0);
  for (std::size_t w : widest) total += w;
  if (total <= kLineCharacters) return;
  double floor = 0.1 * static_cast<double>(total);
  double sum = 0;
  for (std::size_t w : widest) sum += std::max(static_cast<double>(w), floor);
  for (std::size_t c = 0; c < plan.column_count; ++c) {
    plan.widths[c] = std::max(static_cast<double>(widest[c]), floor) / sum;
  }
  plan.paragraph_columns = true;
}

}  // namespace

ColumnPlan ColumnPlan::make(const ast::Table& table) {
  ColumnPlan plan;
  // A row that reaches past the column specifications, its cells pushed
  // right by row spans from above, widens the table instead of losing them.
  plan.column_count = std::max(table.col_specs.size(),
                               std::max({occupied_columns(place_cells(borrowed(table.head.rows))),
                                         occupied_columns(place_cells(body_rows(table))),
                                         occupied_columns(place_cells(borrowed(table.foot.rows)))}));
  for (const auto& spec : table.col_specs) {
    plan.alignments.push_back(spec.alignment);
    if (spec.width.width && *spec.width.width > 0) plan.has_widths = true;
  }
  plan.alignments.resize(plan.column_count, Alignment::AlignDefault);
  if (plan.has_widths) {
    for (const auto& spec : table.col_specs) plan.widths.push_back(spec.width.width.value_or(0.0));
    plan.widths.resize(plan.column_count, 0.0);
    plan.paragraph_columns = true;
  } else {
    plan.widths.assign(plan.column_count, plan.column_count ? 1.0 / plan.column_count : 0.0);
    for (const ast::Row* row : all_rows(table))
      for (const ast::Cell& cell : row->cells)
        if (!is_simple(cell)) plan.paragraph_columns = true;
    if (!plan.paragraph_columns) wrap_when_wide(table, plan);
  }
  return plan;
}

std::string ColumnPlan::colspec(std::size_t column) const {
  Alignment a = column < alignments.size() ? alignments[column] : Alignment::AlignDefault;
  std::size_t k = column_count > 0 ? 2 * (column_count - 1) : 0;
  double w = column < widths.size() ? widths[column] : 0.0;
  return "  >{" + std::string(align_command(a)) + "\\arraybackslash}p{(\\linewidth - " +
         std::to_string(k) + "\\tabcolsep) * \\real{" + four_decimals(w) + "}}";
}

std::vector<const ast::Row*> all_rows(const ast::Table& table) {
  std::vector<const ast::Row*> out = borrowed(table.head.rows);
  for (const ast::Row* r : body_rows(table)) out.push_back(r);
  for (const auto& r : table.foot.rows) out.push_back(&r);
  return out;
}

void glue_suffix(std::vector<Token>& tokens, std::string_view text) {
  if (!tokens.empty())
    if (auto* t = std::get_if<Token::Text>(&tokens.back().kind)) {
      t->text += text;
      return;
    }
  tokens.push_back(Token{Token::Text{std::string(text)}});
}

std::string render_table(const ast::Table& table, const RenderSettings& settings) {
  if (budget::exhausted()) return {};
  // A table's text is copied into every cell and note around it.
  budget::charge(kTableFrame * settings.copy_depth);
  RenderSettings s = settings;
  s.depth = 0;
  s.copy_depth = settings.copy_depth + 1;
  s.in_table = true;
  // Each cell says for itself whether its column has a fixed width.
  s.breakable_code = false;
  const bool inner = settings.in_table;
  ColumnPlan plan = ColumnPlan::make(table);

  auto head = render_section(borrowed(table.head.rows), plan, true, s);
  auto body = render_section(body_rows(table), plan, false, s);
  auto foot = render_section(borrowed(table.foot.rows), plan, false, s);
  auto caption = caption_text(table, s, inner);
  if (budget::exhausted()) return {};

  std::string spec;
  if (plan.paragraph_columns) {
    spec = "@{}\n";
    for (std::size_t c = 0; c < plan.column_count; ++c) {
      if (c > 0) spec += '\n';
      spec += plan.colspec(c);
    }
    spec += "@{}";
  } else {
    spec = "@{}";
    for (Alignment a : plan.alignments) spec += align_letter(a);
    if (plan.alignments.empty()) spec += 'l';
    spec += "@{}";
  }

  // A table inside another is a tabular: rows only, the head, body and foot
  // markers are the longtable's.
  std::vector<std::string> lines;
  if (inner) {
    if (caption) lines.push_back(std::move(*caption));
    lines.push_back("\\begin{tabular}{" + spec + "}");
    lines.emplace_back("\\toprule\\noalign{}");
    if (!head.empty()) {
      add_lines(lines, std::move(head));
      lines.emplace_back("\\midrule\\noalign{}");
    }
  } else {
    lines.push_back("\\begin{longtable}[]{" + spec + "}");
    if (caption) {
      lines.push_back(*caption);
      add_lines(lines, head_block(head, "\\endfirsthead"));
      if (!head.empty()) add_lines(lines, head_block(head, "\\endhead"));
      else lines.emplace_back("\\endhead");
    } else {
      add_lines(lines, head_block(head, "\\endhead"));
    }
  }
  if (!inner && settings.context == Context::Document) {
    if (!foot.empty()) {
      lines.emplace_back("\\midrule\\noalign{}");
      add_lines(lines, std::move(foot));
    }
    lines.emplace_back("\\bottomrule\\noalign{}");
    lines.emplace_back("\\endlastfoot");
    add_lines(lines, std::move(body));
  } else {
    add_lines(lines, std::move(body));
    if (!foot.empty()) {
      lines.emplace_back("\\midrule\\noalign{}");
      add_lines(lines, std::move(foot));
    }
    lines.emplace_back("\\bottomrule\\noalign{}");
  }
  lines.emplace_back(inner ? "\\end{tabular}" : "\\end{longtable}");

  // A longtable without a caption must not step the table counter.
  const bool uncounted = !inner && !caption;
  std::string out;
  if (uncounted) out = "{\\def\\LTcaptype{none} % do not increment counter\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  if (uncounted) out += "\n}";
  budget::charge(out.size());
  return out;
}

}  // namespace velto_writers::latex::tables
