/*
 * Turns a document's blocks into LaTeX text. write_blocks separates the blocks of a sequence and
 * hands each to write_block, which picks a writer by type; writers for containers such as lists,
 * quotes and divisions come back to write_blocks for their content. They append to one Sink and
 * take marks in it, so that a separator or line break whose content turned out empty can be rolled
 * back. Settings travel down as copies of RenderSettings, so a change made for inner blocks ends
 * with them. The functions at the end return strings instead, most of them from a Sink of their
 * own.
 */
#include <charconv>
#include <limits>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/common/dimensions.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/latex/code.hpp"
#include "velto-writers/src/latex/escaping.hpp"
#include "velto-writers/src/latex/inline.hpp"
#include "velto-writers/src/latex/labels.hpp"
#include "velto-writers/src/latex/render.hpp"
#include "velto-writers/src/latex/stack.hpp"
#include "velto-writers/src/latex/tables.hpp"

namespace velto_writers::latex {

namespace ast = velto_ast::ast;
namespace budget = velto_core::budget;
namespace lists = common::lists;
using inline_::inlines_to_string;

namespace {

using Style = ast::ListNumberStyle;
using Delim = ast::ListNumberDelim;

bool is_slides(Context c) { return c != Context::Document; }

bool is_tex_format(std::string_view name) {
  // Only names of three or five characters can match, so others are refused before the copy is
  // made. Case is ignored for ASCII letters: "LaTeX" matches.
  if (name.size() != 3 && name.size() != 5) return false;
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "tex" || lower == "latex";
}

bool has_class(const ast::Attr& attr, std::string_view name) {
  for (const auto& c : attr.classes)
    if (c == name) return true;
  return false;
}

// An item is tight when it is empty or starts with a Plain block.
bool tight(const ast::Blocks& item) {
  return item.empty() || std::holds_alternative<ast::Plain>(item.front());
}

bool all_tight(const std::vector<ast::Blocks>& items) {
  for (const auto& item : items)
    if (!tight(item)) return false;
  // A list without items counts as tight, and one loose item makes the whole list loose.
  return true;
}

std::string_view incremental(Context c) {
  // The Beamer overlay that uncovers the items one after another; the other contexts add nothing.
  return c == Context::IncrementalSlides ? "[<+->]" : "";
}

// Writes blocks whose first text a label waits for: an item's, a
// definition's, or a quote's (a quote is a list of one item).
void write_labelled(Sink& sink, const ast::Blocks& blocks, const RenderSettings& s) {
  // Items nest, so the outer state is kept and put back at the end. In between, write_blocks
  // clears the flag once a block has set text.
  bool outer = sink.text_awaited();
  sink.await_text(true);
  write_blocks(sink, blocks, s);
  sink.await_text(outer);
}

// Writes one item: "\item", and its blocks indented by two blanks on the
// lines after it.
void write_item(Sink& sink, const ast::Blocks& blocks, const RenderSettings& s) {
  sink.put("\\item");
  // Taken after "\item", so that a rollback keeps the command itself.
  Sink::Mark m = sink.mark();
  RenderSettings inner = s;
  // The text loses the two columns of the indent, 72 becoming 70; widths below 2 give 0 instead of
  // going below zero.
  inner.columns = s.columns >= 2 ? s.columns - 2 : 0;
  // Keeps a figure inside the item from becoming a float.
  inner.nested = true;
  std::size_t outer = sink.indent();
  sink.put("\n");
  sink.set_indent(outer + 2);
  sink.force_next_line();
  write_labelled(sink, blocks, inner);
  sink.set_indent(outer);
  // Growth by one character means that only the line break was written. Taking it back leaves a
  // bare "\item" for an empty item.
  if (sink.size() == m.size + 1) sink.rollback(m);
}

void write_bullet_list(Sink& sink, const ast::BulletList& list, const RenderSettings& s) {
  sink.put("\\begin{itemize}");
  sink.put(incremental(s.context));
  if (all_tight(list.items)) sink.put("\n\\tightlist");
  for (const auto& item : list.items) {
    // This leaves the environment open, which is acceptable only because a write past the budget
    // fails as a whole.
    if (budget::exhausted()) return;
    sink.put("\n");
    write_item(sink, item, s);
  }
  sink.put("\n\\end{itemize}");
}

std::string_view counter_name(std::size_t depth) {
  static constexpr std::string_view kCounters[] = {"enumi", "enumii", "enumiii", "enumiv"};
  // LaTeX has four enumerate counters, so depth 3 and anything deeper share "enumiv". The depth
  // grows only with ordered lists; a bullet list in between passes it on unchanged.
  return kCounters[depth < 3 ? depth : 3];
}

std::string representation(Style style) {
  // These are LaTeX's counter commands without their backslash. Decimal and the default style both
  // end up as "arabic".
  switch (style) {
    case Style::LowerRoman: return "roman";
    case Style::UpperRoman: return "Roman";
    case Style::LowerAlpha: return "alph";
    case Style::UpperAlpha: return "Alph";
    default: return "arabic";
  }
}

std::string numeral_one(Style style) {
  // Beamer reads the numeral as a sample of the style, so it is that of one whatever number the
  // list starts with.
  switch (style) {
    case Style::LowerRoman: return lists::roman(1, false);
    case Style::UpperRoman: return lists::roman(1, true);
    case Style::LowerAlpha: return lists::alpha(1, false);
    case Style::UpperAlpha: return lists::alpha(1, true);
    default: return "1";
  }
}

// The line that sets the item labels, or none.
std::optional<std::string> label_line(const ast::ListAttributes& la, std::string_view counter,
                                      Context context) {
  if (!is_slides(context)) {
    if (la.style == Style::DefaultStyle && la.delim == Delim::DefaultDelim) return std::nullopt;
    // For LowerRoman and the counter "enumii" this is "\roman{enumii}", to which the delimiter is
    // then added.
    std::string number = "\\" + representation(la.style) + "{" + std::string(counter) + "}";
    return "\\def\\label" + std::string(counter) + "{" + lists::wrap_delim(number, la.delim) + "}";
  }
  if (la.style == Style::DefaultStyle && la.delim == Delim::DefaultDelim) return std::nullopt;
  // Beamer already numbers its items this way, so a template would change nothing. In a document
  // the same pair is still written out as a definition.
  if (la.style == Style::Decimal && la.delim == Delim::Period) return std::nullopt;
  // A Beamer enumerate template: the marker of the first item.
  return "[" + lists::wrap_delim(numeral_one(la.style), la.delim) + "]";
}

void write_ordered_list(Sink& sink, const ast::OrderedList& list, const RenderSettings& s) {
  std::string_view counter = counter_name(s.depth);
  sink.put("\\begin{enumerate}");
  sink.put(incremental(s.context));
  // On slides the line is a bracketed argument of the environment, so it has to follow
  // "\begin{enumerate}" and its overlay before any other command.
  if (auto line = label_line(list.list_attributes, counter, s.context)) {
    sink.put("\n");
    sink.put(*line);
  }
  std::int64_t start = list.list_attributes.start;
  if (start != 1) {
    // "\item" steps the counter before printing it, so the counter is set to one less: a list
    // starting at 5 sets 4, one starting at 0 sets -1. The smallest integer has no predecessor,
    // and subtracting from it would overflow, so it stays as it is.
    std::int64_t before = start == std::numeric_limits<std::int64_t>::min() ? start : start - 1;
    sink.put("\n\\setcounter{");
    sink.put(counter);
    sink.put("}{" + std::to_string(before) + "}");
  }
  if (all_tight(list.items)) sink.put("\n\\tightlist");
  RenderSettings inner = s;
  // Ordered lists inside the items thus use the next counter and don't redefine the label of this
  // one.
  inner.depth = s.depth + 1;
  for (const auto& item : list.items) {
    if (budget::exhausted()) return;
    sink.put("\n");
    write_item(sink, item, inner);
  }
  sink.put("\n\\end{enumerate}");
}

void write_definition_list(Sink& sink, const ast::DefinitionList& list, const RenderSettings& s) {
  sink.put("\\begin{description}");
  sink.put(incremental(s.context));
  // The spacing holds for the whole environment, so a single loose definition under one term makes
  // the list loose. A term without definitions doesn't.
  bool tight_list = true;
  for (const auto& item : list.items)
    if (!all_tight(item.definitions)) tight_list = false;
  if (tight_list) sink.put("\n\\tightlist");
  for (const auto& item : list.items) {
    if (budget::exhausted()) return;
    RenderSettings term = s;
    // The term becomes the optional argument of "\item", so it is set on one line and with the
    // breaks of a cell.
    term.one_line = true;
    term.in_cell = true;
    sink.put("\n\\item" + escaping::optional_argument(inlines_to_string(item.term, term)));
    bool first = true;
    for (const auto& def : item.definitions) {
      // Two marks surround the separator: the later one tells whether the definition wrote
      // anything, the earlier one removes the separator with it if not. For definitions A, empty,
      // B, the second leaves no trace and B follows A after one blank line.
      Sink::Mark m = sink.mark();
      sink.put(first ? "\n" : "\n\n");
      Sink::Mark content = sink.mark();
      RenderSettings inner = s;
      inner.nested = true;
      write_labelled(sink, def, inner);
      if (!sink.wrote_since(content)) {
        sink.rollback(m);
        continue;
      }
      first = false;
    }
  }
  sink.put("\n\\end{description}");
}

void write_line_block(Sink& sink, const ast::LineBlock& block, const RenderSettings& s) {
  // True until a line has written text. The lines "", "a", "", "b" give "\hfill\break", "a\\",
  // "\strut \\" and "b" outside a cell: the first blank can't use "\\", which LaTeX refuses with
  // no line to end, while the later one has a strut to stand on. A blank last line writes nothing.
  bool before_text = true;
  for (std::size_t i = 0; i < block.lines.size(); ++i) {
    bool last = i + 1 == block.lines.size();
    const ast::Inlines& line = block.lines[i];
    // A line whose inlines write nothing is an empty line.
    std::string text = line.empty() ? std::string() : inlines_to_string(line, s);
    if (!text.empty()) {
      // A line that starts with a tie would lose it at the start of a line.
      if (text.starts_with('~')) sink.put("\\strut ");
      sink.put(text);
      // Until something is typeset there is no line for a break to end, nor
      // right after a break.
      if (!last && ((before_text && !inline_::sets_text(line)) || inline_::ends_with_break(line)))
        sink.put("\\mbox{}");
      // This holds even if the line sets no text of its own, since the empty box put after it has
      // then started a line.
      before_text = false;
      // In a table cell "\\" would end the row, so the break there is "\newline".
      if (!last) sink.put(s.in_cell ? "\\newline\n" : "\\\\\n");
    } else if (!last) {
      sink.put(before_text ? "\\hfill\\break\n"
                           : (s.in_cell ? "\\strut \\newline\n" : "\\strut \\\\\n"));
    }
  }
}

void write_quote(Sink& sink, const ast::BlockQuote& quote, const RenderSettings& s) {
  // Only a list that is alone in its quote is treated this way; with a second block beside it the
  // quote is an ordinary one.
  if (is_slides(s.context) && quote.content.size() == 1) {
    const ast::Block& only = quote.content.front();
    if (std::holds_alternative<ast::OrderedList>(only) ||
        std::holds_alternative<ast::BulletList>(only) ||
        std::holds_alternative<ast::DefinitionList>(only)) {
      // A quoted list toggles incremental display.
      RenderSettings toggled = s;
      toggled.context =
          s.context == Context::Slides ? Context::IncrementalSlides : Context::Slides;
      // The list is written directly, without a quote environment around it.
      write_block(sink, only, toggled);
      return;
    }
  }
  RenderSettings inner = s;
  inner.nested = true;
  // Lists within an ordinary quote appear at once, even where the surroundings are incremental. A
  // quote holding only a list, nested in this one, would switch that on again.
  if (is_slides(s.context)) inner.context = Context::Slides;
  sink.put("\\begin{quote}\n");
  // The quote is a list of one item.
  write_labelled(sink, quote.content, inner);
  sink.put("\n\\end{quote}");
}

void write_figure(Sink& sink, const ast::Figure& figure, const RenderSettings& s) {
  // A float stands only at the outer level of the text: inside a list, a
  // quote, a note or a cell the figure is its content and caption, centred.
  const bool floating = !s.nested;
  sink.put(floating ? "\\begin{figure}\n\\centering\n" : "\\begin{center}\n");
  write_blocks(sink, figure.content, s);
  std::string caption;
  bool has_caption = false;
  for (const ast::Block& b : figure.caption->blocks) {
    const ast::Inlines* inlines = nullptr;
    if (const auto* p = std::get_if<ast::Plain>(&b)) inlines = &p->content;
    else if (const auto* p = std::get_if<ast::Para>(&b)) inlines = &p->content;
    // Caption blocks other than Plain and Para are left out, and they add no break between the
    // paragraphs that remain.
    if (inlines == nullptr) continue;
    // Beamer sets a caption as a box, where "\\" stops the run: its
    // breaks are the box's, as in a table's caption.
    if (has_caption) caption += "\\newline\n";
    RenderSettings boxed = s;
    boxed.one_line = true;
    boxed.in_cell = true;
    caption += inlines_to_string(*inlines, boxed);
    has_caption = true;
  }
  const std::string& id = figure.attr->identifier;
  // "\caption" belongs to a float, so here the caption is plain text in a paragraph of its own and
  // the identifier gets a phantom label instead.
  if (!floating) {
    if (!id.empty()) sink.put("\n" + phantom_label(id));
    if (has_caption) {
      sink.put("\n\n");
      sink.put(caption);
    }
    sink.put("\n\\end{center}");
    return;
  }
  // An identifier alone still gets an empty "\caption{}": it is "\caption" that steps the figure
  // number, and "\label" has to follow it to refer to that number.
  if (has_caption || !id.empty()) {
    sink.put("\n\\caption{");
    sink.put(caption);
    sink.put("}");
    if (!id.empty()) sink.put("\\label{" + to_label(id) + "}");
  }
  sink.put("\n\\end{figure}");
}

// A column's width: "NN%" as a fraction, else 0.48.
double column_width(const ast::Attr& attr) {
  auto value = common::dimensions::attribute_value(attr, "width");
  if (!value || !value->ends_with('%')) return 0.48;
  std::string_view number = value->substr(0, value->size() - 1);
  while (!number.empty() && (number.front() == ' ' || number.front() == '\t')) number.remove_prefix(1);
  while (!number.empty() && (number.back() == ' ' || number.back() == '\t')) number.remove_suffix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
  // The whole text before the percent sign has to be a number. "45%" and "45 %" give 0.45, while
  // "45", "3cm" and "4x%" fall back to 0.48.
  if (number.empty() || ec != std::errc() || end != number.data() + number.size()) return 0.48;
  return v / 100;
}

// A decimal number and a unit, or a decimal factor (which may be absent)
// before one of the width registers: the only values of "totalwidth" that
// cannot break the option list or run as LaTeX.
bool is_tex_length(std::string_view v) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++digits;
  }
  // Everything after the number has to equal a unit exactly, so "12.5cm" passes while "12 cm" and
  // "-1cm" do not.
  std::string_view unit = v.substr(i);
  // No number at all stands for the whole register. A lone point moves i without counting a digit,
  // so ".5\textwidth" passes and ".\textwidth" does not.
  for (std::string_view reg : {"\\textwidth", "\\linewidth", "\\columnwidth"})
    if (unit == reg) return i == 0 || digits > 0;
  if (digits == 0) return false;
  for (std::string_view u : {"pt", "mm", "cm", "in", "em", "ex", "bp", "pc"})
    if (unit == u) return true;
  return false;
}

void write_columns(Sink& sink, const ast::Div& div, const RenderSettings& s) {
  const ast::Attr& attr = *div.attr;
  if (!attr.identifier.empty()) sink.put(phantom_label(attr.identifier) + "\n");
  auto align = common::dimensions::attribute_value(attr, "align");
  // An absent or unknown alignment gives "T", as does "top".
  std::string_view a = align && *align == "bottom" ? "b" : align && *align == "center" ? "c" : "T";
  sink.put("\\begin{columns}[");
  sink.put(a);
  if (auto total = common::dimensions::attribute_value(attr, "totalwidth"); total && is_tex_length(*total)) {
    sink.put(",totalwidth=");
    sink.put(*total);
  }
  sink.put("]\n");
  bool first = true;
  for (const ast::Block& b : div.content) {
    const auto* col = std::get_if<ast::Div>(&b);
    // Only divisions with the class "column" are written; anything else between them is left out.
    if (col == nullptr || !has_class(*col->attr, "column")) continue;
    if (!first) sink.put("\n\n");
    first = false;
    if (!col->attr->identifier.empty()) sink.put(phantom_label(col->attr->identifier) + "\n");
    sink.put("\\begin{column}{" + inline_::trim_number(column_width(*col->attr)) + "\\linewidth}");
    Sink::Mark m = sink.mark();
    sink.put("\n");
    Sink::Mark content = sink.mark();
    write_blocks(sink, col->content, s);
    // An empty column loses its line break but keeps its environment, so its width still counts in
    // the layout and no blank line stands inside it.
    if (!sink.wrote_since(content)) sink.rollback(m);
    sink.put("\n\\end{column}");
  }
  sink.put("\n\\end{columns}");
}

void write_div(Sink& sink, const ast::Div& div, const RenderSettings& s) {
  const ast::Attr& attr = *div.attr;
  // Outside slides these classes have no effect, and the division is written like any other.
  if (is_slides(s.context)) {
    if (has_class(attr, "columns")) {
      write_columns(sink, div, s);
      return;
    }
    if (has_class(attr, "incremental") || has_class(attr, "nonincremental")) {
      RenderSettings inner = s;
      // With both classes present, "incremental" wins.
      inner.context = has_class(attr, "incremental") ? Context::IncrementalSlides : Context::Slides;
      write_blocks(sink, div.content, inner);
      return;
    }
  }
  if (!attr.identifier.empty()) sink.put(phantom_label(attr.identifier) + "\n");
  write_blocks(sink, div.content, s);
}

void write_code(Sink& sink, const ast::CodeBlock& code, const RenderSettings& s) {
  std::string shown = escaping::without_controls(code.text);
  // A verbatim environment can't stand in a command's argument, so where it is ruled out each line
  // becomes a "\texttt" of its own, joined by "\newline".
  if (s.no_verbatim) {
    std::string_view rest = shown;
    while (rest.ends_with('\n')) rest.remove_suffix(1);
    bool first_line = true;
    for (;;) {
      // After the final line breaks are dropped, "a\n\nb\n" gives three groups, the middle one
      // empty. Empty code still gives one empty group, because the loop runs at least once.
      std::size_t nl = rest.find('\n');
      if (!first_line) sink.put("\\newline\n");
      first_line = false;
      std::string_view line = rest.substr(0, nl);
      sink.put("\\texttt{" +
               (s.breakable_code ? escaping::escape_breakable_code(line, escaping::kTextCodeBreaks)
                                 : escaping::escape_smart(line, true, s.smart)) +
               "}");
      if (nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
    return;
  }
  auto highlighted = code::highlighted_code_block(*code.attr, shown, s.highlighter);
  sink.put_flush(highlighted ? *highlighted
                             : code::code_block_fallback(*code.attr, shown, s.idiomatic, "verbatim"));
}

}  // namespace

void write_block(Sink& sink, const ast::Block& block, const RenderSettings& s) {
  // A block type without a branch writes nothing, and write_blocks then takes back the separator
  // it put before it.
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
          // Plain and Para give the same text. What sets them apart is the "\tightlist" of the
          // list around them.
          sink.put(inlines_to_string(x.content, s));
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          write_line_block(sink, x, s);
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          write_code(sink, x, s);
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          // Raw text for other formats is dropped. One final line break goes too, since the caller
          // puts its own separators.
          if (is_tex_format(x.format->name)) {
            std::string_view text = x.text;
            if (text.ends_with('\n')) text.remove_suffix(1);
            sink.put(text);
          }
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          write_quote(sink, x, s);
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          write_ordered_list(sink, x, s);
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          write_bullet_list(sink, x, s);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          write_definition_list(sink, x, s);
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          sink.put(header(x.level, *x.attr, x.content, s));
        } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
          sink.put("\\begin{center}\\rule{0.5\\linewidth}{0.5pt}\\end{center}");
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          sink.put(tables::render_table(*x.table, s));
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          write_figure(sink, x, s);
        } else if constexpr (std::is_same_v<T, ast::Div>) {
          write_div(sink, x, s);
        }
      },
      block.variant());
}

void write_blocks(Sink& sink, std::span<const ast::Block> blocks, const RenderSettings& s) {
  // Each level of nested lists, quotes and divisions passes through here again, so looking after
  // the stack in this one place covers deep input.
  on_enough_stack([&] {
    bool first = true;
    bool after_run_in = false;
    for (const ast::Block& block : blocks) {
      // Past the budget the write fails anyway: stop producing text.
      if (budget::exhausted()) return;
      // Taken before the separator and any "\mbox{}", so that an empty block takes all of these
      // away with it.
      Sink::Mark before = sink.mark();
      if (!first) sink.put("\n\n");
      // A run-in heading waits for a paragraph to start in; a list or a
      // display after it would take it in where LaTeX refuses it.
      if (after_run_in && !std::holds_alternative<ast::Para>(block) &&
          !std::holds_alternative<ast::Plain>(block) && !std::holds_alternative<ast::Header>(block))
        sink.put("\\mbox{}\n\n");
      // A run-in heading before any text leaves the waiting label nothing
      // to stand in front of, which LaTeX refuses.
      const bool heading = std::holds_alternative<ast::Header>(block);
      if (heading && sink.text_awaited()) sink.put("\\mbox{}");
      // Taken after the "\mbox{}", which therefore doesn't count as content of the block.
      Sink::Mark content = sink.mark();
      write_block(sink, block, s);
      if (!sink.wrote_since(content)) {
        // Skipping the rest also leaves after_run_in alone: a heading, an empty block and then a
        // list still get the "\mbox{}" before the list.
        sink.rollback(before);
        continue;
      }
      first = false;
      // A table sets no paragraph, and a division's own blocks say whether
      // they set one.
      if (!std::holds_alternative<ast::TableBlock>(block) && !std::holds_alternative<ast::Div>(block))
        sink.await_text(false);
      const auto* h = std::get_if<ast::Header>(&block);
      // Only levels 4 and 5 run into the text that follows them, and only in a document; slides
      // don't need the box.
      after_run_in = h != nullptr && !is_slides(s.context) && (h->level == 4 || h->level == 5);
    }
  });
}

std::string render_blocks(std::span<const ast::Block> blocks, const RenderSettings& s) {
  // A fresh Sink starts without the indent or the waiting label of any text around it, so the
  // caller has to account for those.
  Sink sink;
  write_blocks(sink, blocks, s);
  return std::move(sink).take();
}

std::string block_to_string(const ast::Block& block, const RenderSettings& s) {
  Sink sink;
  // This goes past write_blocks, so the string has no separators and no box for a waiting label or
  // a run-in heading.
  write_block(sink, block, s);
  return std::move(sink).take();
}

std::string render_fragment(std::span<const ast::Block> blocks, RenderSettings s) {
  // The settings come by value, so these changes stay here. The fragment is filled at 72 columns
  // wherever it will stand, and its outermost ordered list uses "enumi".
  s.columns = 72;
  s.depth = 0;
  std::string out = render_blocks(blocks, s);
  while (out.ends_with('\n')) out.pop_back();
  return out;
}

std::string render_titled_open(std::string_view prefix, const ast::Inlines& inlines,
                               const RenderSettings& s) {
  RenderSettings at72 = s;
  at72.columns = 72;
  at72.one_line = true;
  inline_::Pieces pieces;
  pieces.push_back(inline_::Piece::text(std::string(prefix)));
  inline_::push_inlines(inlines, pieces, at72, InlineFlags{});
  // Closes the brace that the prefix is expected to open, as "\section{" would. Prefix and brace
  // are pieces of the same fill, so both count towards the line width.
  pieces.push_back(inline_::Piece::text("}"));
  return common::fill::fill_offset(pieces, 72, 0, s.wrap);
}

std::string list_item(const ast::Blocks& blocks, const RenderSettings& s) {
  Sink sink;
  // Writes no environment around the item. For an ordered list the caller has to raise the depth
  // first, as write_ordered_list does, or a nested list would reuse the outer counter.
  write_item(sink, blocks, s);
  return std::move(sink).take();
}

}  // namespace velto_writers::latex
