// Block markup: State::block and the table, figure and code helpers.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/highlight.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-writers/src/html/helpers.hpp"
#include "velto-writers/src/html/render.hpp"

namespace velto_writers::html {
namespace {

using helpers::escape_into;
using helpers::kBoundaryMarker;
using helpers::kSpaceMarker;

constexpr std::string_view kUnchecked = "\u2610";
constexpr std::string_view kChecked = "\u2612";
// White space and the in-band markers of the first pass: what an element
// holding nothing visible consists of.
constexpr std::string_view kBlankOrMarker{" \t\n\r" "\x00" "\x01" "\x02" "\x03", 8};

void attrs(std::string& out, const ast::Attr& attr, HtmlFlavor flavor) {
  helpers::render_attr_into(out, attr, false, flavor);
}

void append_decimal(std::string& out, auto n) { out += std::to_string(n); }

// The checkbox of a task item, or none when the item is no task item.
std::optional<std::string_view> task_box(const ast::Blocks& item) {
  // A task item starts with a Plain or Para whose first inline is exactly a box character and
  // whose second is a Space. The returned markup leaves its label open; list_items closes it.
  if (item.empty()) return std::nullopt;
  const ast::Inlines* content = nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&item.front())) content = &p->content;
  if (const auto* p = std::get_if<ast::Para>(&item.front())) content = &p->content;
  if (!content || content->size() < 2) return std::nullopt;
  const auto* box = std::get_if<ast::Str>(&(*content)[0]);
  if (!box || !std::holds_alternative<ast::Space>((*content)[1])) return std::nullopt;
  if (box->text == kUnchecked) return "<label><input type=\"checkbox\" />";
  if (box->text == kChecked) return "<label><input type=\"checkbox\" checked=\"\" />";
  return std::nullopt;
}

// The style text (HTML5-like) and the align value (XHTML-1-like) of a
// cell alignment, indexed by the enumeration.
struct AlignmentText {
  std::string_view style, name;
};
// The rows must keep the order of ast::Alignment, since the cast value is used as an index without
// a bounds check. The empty texts tell the cell functions to write no alignment.
constexpr AlignmentText kAlignment[] = {
    {"text-align: left;", "left"},
    {"text-align: right;", "right"},
    {"text-align: center;", "center"},
    {{}, {}},
};

std::string_view alignment_style(ast::Alignment a) {
  return kAlignment[static_cast<std::size_t>(a)].style;
}
std::string_view alignment_name(ast::Alignment a) {
  return kAlignment[static_cast<std::size_t>(a)].name;
}

// A percentage clamped to an unsigned 32-bit number; NaN counts as 0.
std::uint64_t clamp_percent(double p) {
  // Written as a negated comparison because any comparison with NaN is false. Converting NaN, or a
  // double too large for the target, to an integer is undefined, so both ends are cut off before
  // the cast.
  if (!(p > 0)) return 0;
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  return p >= kMax ? static_cast<std::uint64_t>(kMax) : static_cast<std::uint64_t>(p);
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kWhite = " \t\n\r\f\v";
  auto b = s.find_first_not_of(kWhite);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kWhite) - b + 1);
}

// The lines of a source block, each a span with its anchor, written as
// they come.
class CodeLineWriter {
 public:
  // `code_size`: the bytes of the code the lines come from.
  CodeLineWriter(std::string& out, std::string_view id, std::int64_t start,
                 std::string_view anchor_suffix, std::size_t code_size)
      : out_(out), id_(id), start_(start), anchor_suffix_(anchor_suffix),
        begin_(out.size()), code_size_(code_size) {}

  // `tokens`: a line's tokens or pieces.
  template <class Tokens>
  void line(const Tokens& tokens) {
    // The markup of a long block is several times its code, reached by
    // doublings that each copy it; once a sixty-fourth of the code is
    // written the text is given room for the whole block at the same rate,
    // and an eighth more.
    if (!sized_ && code_size_ >= kSizedCode && read_ >= code_size_ / 64 && read_ < code_size_) {
      sized_ = true;
      // For example, 81920 bytes of markup for the first 16384 of 1048576 bytes of code is a rate
      // of 5, so room is made for 5 * 1032192 * 1.125 = 5806080 more bytes. The size limit keeps
      // read_ above zero here, and the test against code_size_ keeps the subtraction from
      // wrapping.
      const std::size_t written = out_.size() - begin_;
      const double rest = static_cast<double>(written) / static_cast<double>(read_) *
                          static_cast<double>(code_size_ - read_) * 1.125;
      const std::size_t room = out_.size() + static_cast<std::size_t>(rest);
      if (room > out_.capacity()) give_room(out_, room);
    }
    for (const auto& token : tokens) read_ += token.text.size();
    // Counts the newline that ended the line, which is not part of the tokens, so read_ keeps pace
    // with code_size_.
    ++read_;
    // The newline goes before each line but the first, so none stands between the last line and
    // the closing code tag.
    if (index_ > 0) out_ += '\n';
    std::int64_t n = start_;
    // Numbers stop at the largest 64-bit value instead of overflowing: with a start one below it,
    // the second line and those after it all carry the maximum.
    if (__builtin_add_overflow(start_, static_cast<std::int64_t>(index_), &n))
      n = std::numeric_limits<std::int64_t>::max();
    ++index_;
    std::string number = std::to_string(n);
    out_ += "<span id=\"";
    out_ += id_;
    out_ += '-';
    out_ += number;
    out_ += "\"><a href=\"#";
    out_ += id_;
    out_ += '-';
    out_ += number;
    out_ += '"';
    out_ += anchor_suffix_;
    out_ += "></a>";
    for (const auto& token : tokens) emit_token(out_, {token.kind, token.text});
    out_ += "</span>";
  }

 private:
  std::string& out_;
  // This and anchor_suffix_ are views, so the strings behind them must outlive the writer. The id
  // is written without escaping and has to arrive escaped.
  std::string_view id_;
  std::int64_t start_;
  std::string_view anchor_suffix_;
  std::size_t index_ = 0;
  // The size of the output when the writer was made, so the markup rate leaves out what was
  // written earlier, the opening tags included.
  std::size_t begin_;
  std::size_t code_size_;
  std::size_t read_ = 0;
  bool sized_ = false;
  // Below this the doublings cost little.
  static constexpr std::size_t kSizedCode = std::size_t{1} << 20;
};

// Writes one of three forms: highlighted lines when a language is found and the highlighter
// succeeds, unhighlighted but numbered lines when only numbering can be honoured, and otherwise a
// bare pre element.
void code_block(State& st, std::string& out, const ast::CodeBlock& code) {
  const ast::Attr& attr = *code.attr;
  // Counted before any return, so plain blocks use up a number too: the third code block gets
  // "cb3" even if the first two had no line anchors.
  std::uint64_t n = ++st.code_blocks;
  bool numbered = std::any_of(attr.classes.begin(), attr.classes.end(), [](const auto& c) {
    return c == "numberLines" || c == "number-lines";
  });
  auto plain = [&] {
    out += "<pre";
    attrs(out, attr, st.flavor);
    out += "><code>";
    out += kBoundaryMarker;
    // A form feed is white space that HTML text may hold (XML may not): an
    // HTML page keeps it in code as it was written.
    const bool form_feeds = st.flavor == HtmlFlavor::Html5 || st.flavor == HtmlFlavor::Slides;
    std::string_view text = code.text;
    // Each round escapes the text before a form feed and copies the form feed itself. For "a\fb"
    // the loop writes "a" and the form feed, and the call after it writes "b". In other flavors
    // the loop does not run and the whole text goes through escape_into.
    for (std::size_t at; form_feeds && (at = text.find('\f')) != std::string_view::npos;) {
      escape_into(out, text.substr(0, at), true, true);
      out += '\f';
      text.remove_prefix(at + 1);
    }
    escape_into(out, text, true, true);
    out += "</code></pre>";
  };
  const ast::Text* language = st.highlight_language(attr.classes);
  // Numbering alone is enough to leave the plain form, but only when a highlighter is set.
  if (!language && !(numbered && st.highlighter)) return plain();
  // Escaped once here, because the id is then copied as it is into the div and twice into each
  // line.
  std::string id = helpers::escape_attr(attr.identifier.empty() ? "cb" + std::to_string(n)
                                                                 : attr.identifier);
  std::int64_t start = 1;
  std::string_view anchor_suffix;
  if (numbered) {
    start = highlight::start_line(attr);
  } else {
    // The anchors of unnumbered lines show nothing, so they are kept out of the tab order and,
    // where the flavor allows the attribute, hidden from screen readers. On numbered blocks the
    // style sheet shows the line number through them.
    anchor_suffix = is_xhtml1_like(st.flavor) ? " tabindex=\"-1\""
                                              : " aria-hidden=\"true\" tabindex=\"-1\"";
  }
  auto open = [&](std::string_view shown_language) {
    out += "<div";
    out += kSpaceMarker;
    out += "class=\"sourceCode\"";
    out += kSpaceMarker;
    out += "id=\"";
    out += id;
    out += '"';
    helpers::render_keyvals_into(out, attr.attributes, st.flavor);
    out += "><pre";
    out += kSpaceMarker;
    out += "class=\"sourceCode";
    if (numbered) out += " numberSource";
    helpers::append_spaced_classes(out, attr.classes);
    out += "\"><code class=\"sourceCode";
    if (!shown_language.empty()) {
      out += ' ';
      escape_into(out, shown_language, true, true);
    }
    out += '"';
    if (numbered && start != 1) {
      // The style sheet raises the counter before showing it, so the reset is one less: a start of
      // 5 writes 4 and the first line shows 5. The smallest integer is kept as it is, since
      // subtracting from it would overflow.
      std::int64_t reset = start == std::numeric_limits<std::int64_t>::min() ? start : start - 1;
      out += " style=\"counter-reset: source-line ";
      append_decimal(out, reset);
      out += ";\"";
    }
    out += '>';
  };
  if (language) {
    // The tokens of each line are written as it is made: a large block
    // never holds the tokens of all its lines at once.
    const std::size_t mark = out.size();
    open(*language);
    CodeLineWriter lines(out, id, start, anchor_suffix, code.text.size());
    if (st.highlighter->highlight_pieces(*language, code.text,
                                         [&](velto_highlight::highlighter::Pieces line) {
                                           lines.line(line);
                                         })) {
      out += "</code></pre></div>";
      return;
    }
    // Highlighting can fail after lines have been written, so everything from the opening div on
    // is cut off. An unnumbered block then falls back to the plain form, a numbered one to the
    // plain lines below.
    out.resize(mark);
    if (!numbered) return plain();
  }
  open({});
  // A new writer, because one used in a failed attempt would go on counting from the lines that
  // were cut off.
  CodeLineWriter lines(out, id, start, anchor_suffix, code.text.size());
  for (const auto& line : highlight::plain_source_lines(code.text)) lines.line(line);
  out += "</code></pre></div>";
}

// True when the figure is a single image and its caption says the same as the image's description.
// The caption is then marked aria-hidden, so that a screen reader does not read the text twice.
// The texts are compared through to_plain_text, not as inline trees.
bool is_implicit_figure(const ast::Caption& caption, const ast::Blocks& blocks) {
  if (blocks.size() != 1 || caption.blocks.size() != 1) return false;
  const auto* plain = std::get_if<ast::Plain>(&blocks.front());
  if (!plain || plain->content.size() != 1) return false;
  const auto* image = std::get_if<ast::Image>(&plain->content.front());
  if (!image) return false;
  const ast::Inlines* caption_inlines = nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&caption.blocks.front())) caption_inlines = &p->content;
  if (const auto* p = std::get_if<ast::Para>(&caption.blocks.front())) caption_inlines = &p->content;
  return caption_inlines &&
         ast::to_plain_text(*caption_inlines) == ast::to_plain_text(image->content);
}

void figure(State& st, std::string& out, const ast::Figure& fig) {
  const ast::Attr& attr = *fig.attr;
  bool has_caption = !fig.caption->blocks.empty();
  if (!is_xhtml1_like(st.flavor)) {
    out += "<figure";
    attrs(out, attr, st.flavor);
    out += ">\n";
    st.blocks(out, fig.content);
    if (has_caption) {
      out += "\n<figcaption";
      if (is_implicit_figure(*fig.caption, fig.content)) out += " aria-hidden=\"true\"";
      out += '>';
      st.blocks(out, fig.caption->blocks);
      out += "</figcaption>";
    }
    out += "\n</figure>";
    return;
  }
  // XHTML 1 has no figure element. The attributes are written piece by piece here because the
  // figure's own classes must join "float" in one class attribute.
  out += "<div class=\"float";
  helpers::append_spaced_classes(out, attr.classes);
  out += '"';
  helpers::render_id_into(out, attr.identifier);
  helpers::render_keyvals_into(out, attr.attributes, st.flavor);
  out += ">\n";
  st.blocks(out, fig.content);
  if (has_caption) {
    out += "\n<div class=\"figcaption\">";
    st.blocks(out, fig.caption->blocks);
    out += "</div>";
  }
  out += "\n</div>";
}

std::string colgroup(const std::vector<ast::ColSpec>& columns, HtmlFlavor flavor) {
  bool any = std::any_of(columns.begin(), columns.end(),
                         [](const auto& c) { return !c.width.is_default(); });
  // One explicit width is enough to write the group, and then each column gets a col, since these
  // elements apply to columns by position.
  if (!any) return {};
  std::string out = "\n<colgroup>\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += '\n';
    if (columns[i].width.is_default()) {
      out += "<col />";
      continue;
    }
    // Rounding down keeps the parts from adding up to more than the whole: three columns of a
    // third each give 33%, 99% together.
    std::uint64_t p = clamp_percent(std::floor(*columns[i].width.width * 100));
    out += is_xhtml1_like(flavor) ? "<col width=\"" : "<col style=\"width: ";
    append_decimal(out, p);
    out += "%\" />";
  }
  out += "\n</colgroup>";
  return out;
}

std::string cell_attr(const ast::Cell& cell, ast::Alignment alignment) {
  std::string out;
  helpers::render_id_into(out, cell.attr->identifier);
  helpers::render_class_into(out, cell.attr->classes);
  std::string_view style = alignment_style(alignment);
  if (style.empty()) {
    helpers::render_keyvals_into(out, cell.attr->attributes, HtmlFlavor::Html5);
    return out;
  }
  // An element can have only one style attribute, so the alignment is either written on its own or
  // merged into the cell's style, never both.
  auto pairs = helpers::first_per_key(cell.attr->attributes);
  bool has_style = std::any_of(pairs.begin(), pairs.end(),
                               [](const auto* p) { return p->first == "style"; });
  if (!has_style) {
    out += kSpaceMarker;
    out += "style=\"";
    out += style;
    out += '"';
  }
  for (const auto* pair : pairs) {
    if (pair->first == "style") {
      std::string_view own = trim(pair->second);
      // The alignment goes first, so a text-align in the cell's own style comes later and wins.
      // Left alignment with " color: red " gives "text-align: left; color: red;".
      std::string merged(style);
      merged += ' ';
      merged += own;
      if (!own.ends_with(';')) merged += ';';
      helpers::render_keyval_into(out, {}, "style", merged);
    } else {
      // A key that is not a known HTML attribute gets the "data-" prefix, the form HTML reserves
      // for custom attributes.
      bool known = common::html_attr::is_known_attribute(pair->first);
      helpers::render_keyval_into(out, known ? "" : "data-", pair->first, pair->second);
    }
  }
  return out;
}

std::string cell_attr_html4(const ast::Cell& cell, ast::Alignment alignment, HtmlFlavor flavor) {
  std::string out;
  helpers::render_id_into(out, cell.attr->identifier);
  helpers::render_class_into(out, cell.attr->classes);
  // The align attribute is separate from style, so the cell's own style needs no merging here.
  std::string_view name = alignment_name(alignment);
  if (!name.empty()) {
    out += kSpaceMarker;
    out += "align=\"";
    out += name;
    out += '"';
  }
  helpers::render_keyvals_into(out, cell.attr->attributes, flavor);
  return out;
}

void table(State& st, std::string& out, const ast::Table& t) {
  out += "<table";
  attrs(out, t.attr, st.flavor);
  bool explicit_width = std::any_of(t.col_specs.begin(), t.col_specs.end(),
                                    [](const auto& c) { return !c.width.is_default(); });
  if (explicit_width) {
    double sum = 0;
    // Columns without a width add nothing: 0.25 beside a default column gives a table width of
    // 25%. A sum of 1 or more writes no width.
    for (const auto& c : t.col_specs) sum += c.width.width.value_or(0);
    if (sum < 1.0) {
      out += kSpaceMarker;
      out += "style=\"width:";
      append_decimal(out, clamp_percent(std::round(sum * 100)));
      out += "%;\"";
    }
  }
  out += '>';
  if (!t.caption.blocks.empty()) {
    out += "\n<caption>";
    st.blocks(out, t.caption.blocks);
    out += "</caption>";
  }
  out += colgroup(t.col_specs, st.flavor);
  if (!t.head.rows.empty()) {
    out += "\n<thead";
    attrs(out, t.head.attr, st.flavor);
    out += ">\n";
    st.rows(out, t.head.rows, true, t.col_specs);
    out += "\n</thead>";
  }
  std::size_t ncols = t.col_specs.size();
  for (const auto& body : t.bodies) {
    out += "\n<tbody";
    attrs(out, body.attr, st.flavor);
    out += '>';
    // The head rows and the data rows of a body each get a fresh grid, so a row span cannot reach
    // from one group into the other or into the next body.
    auto head_grid = common::tables::RowSpanGrid::for_columns(ncols);
    for (const auto& r : body.head) {
      out += '\n';
      st.row(out, r, true, 0, head_grid, t.col_specs);
    }
    if (!body.head.empty()) out += '\n';
    auto grid = common::tables::RowSpanGrid::for_columns(ncols);
    for (const auto& r : body.body) {
      out += '\n';
      // Negative counts are raised to zero because row compares the value as unsigned, where -1
      // would turn all cells into header cells.
      st.row(out, r, false, std::max<std::int64_t>(body.row_head_columns, 0), grid, t.col_specs);
    }
    out += "\n</tbody>";
  }
  if (!t.foot.rows.empty()) {
    // The line breaks differ by case: after a body the tfoot follows on the same line, while
    // without bodies it starts a new one. A table with neither foot nor bodies gets an empty line
    // before its closing tag.
    if (t.bodies.empty()) out += '\n';
    out += "<tfoot";
    attrs(out, t.foot.attr, st.flavor);
    out += ">\n";
    st.rows(out, t.foot.rows, false, t.col_specs);
    out += "\n</tfoot>\n";
  } else if (t.bodies.empty()) {
    out += '\n';
  }
  out += "\n</table>";
}

void ordered_list(State& st, std::string& out, const ast::OrderedList& list) {
  out += "<ol";
  const auto& la = list.list_attributes;
  // EPUB 2's XHTML has no list start: such a list counts from one there.
  if (la.start != 1 && st.flavor != HtmlFlavor::Epub2) {
    out += " start=\"";
    append_decimal(out, la.start);
    out += '"';
  }
  if (la.style == ast::ListNumberStyle::Example) out += " class=\"example\"";
  std::string_view type, css;
  // The default style leaves both texts empty, so no marker attribute is written. Example shares
  // the decimal marker and is told apart only by its class. For lower roman, XHTML-1-like output
  // gets "list-style-type: lower-roman" and the others get type "i".
  switch (la.style) {
    case ast::ListNumberStyle::DefaultStyle: break;
    case ast::ListNumberStyle::Example:
    case ast::ListNumberStyle::Decimal: type = "1"; css = "decimal"; break;
    case ast::ListNumberStyle::LowerRoman: type = "i"; css = "lower-roman"; break;
    case ast::ListNumberStyle::UpperRoman: type = "I"; css = "upper-roman"; break;
    case ast::ListNumberStyle::LowerAlpha: type = "a"; css = "lower-alpha"; break;
    case ast::ListNumberStyle::UpperAlpha: type = "A"; css = "upper-alpha"; break;
  }
  if (!type.empty()) {
    if (is_xhtml1_like(st.flavor)) {
      out += " style=\"list-style-type: ";
      out += css;
    } else {
      out += " type=\"";
      out += type;
    }
    out += '"';
  }
  out += std::string_view(">\n");
  st.list_items(out, list.items);
  out += std::string_view("\n</ol>");
}

}  // namespace

void State::list_items(std::string& out, const std::vector<ast::Blocks>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each item's tags as views of known length: no length is counted per item.
    out += i > 0 ? std::string_view("\n<li>") : std::string_view("<li>");
    const ast::Blocks& item = items[i];
    // EPUB 2 has no form elements: its task items keep the box character.
    std::optional<std::string_view> box;
    // Checked for each item, whatever the list: a bullet list with only some task items still gets
    // their checkboxes, though block gives it no "task-list" class.
    if (flavor != HtmlFlavor::Epub2) box = task_box(item);
    if (box) {
      // A box was found, so the item has a first block, it is a Para or a Plain, and it holds at
      // least two inlines. The gets and the subspan below rely on this.
      const ast::Block& first = item.front();
      bool para = std::holds_alternative<ast::Para>(first);
      const ast::Inlines& content =
          para ? std::get<ast::Para>(first).content : std::get<ast::Plain>(first).content;
      if (para) out += "<p>";
      out += *box;
      // Skips the box character and the space after it, which the checkbox replaces. The label
      // opened by the box is closed before the paragraph, so the tags nest.
      inlines(out, std::span(content).subspan(2));
      out += para ? "</label></p>" : "</label>";
      for (std::size_t k = 1; k < item.size(); ++k) {
        out += '\n';
        blocks(out, std::span(item).subspan(k, 1));
      }
    } else if (const auto* plain = item.size() == 1 ? std::get_if<ast::Plain>(&item.front()) : nullptr) {
      // A tight item of one plain block, the most common kind, is its text.
      inlines(out, plain->content);
    } else {
      blocks(out, item);
    }
    out += std::string_view("</li>");
  }
}

void State::rows(std::string& out, const std::vector<ast::Row>& list, bool is_head,
                 const std::vector<ast::ColSpec>& columns) {
  // One grid serves all rows of the section, which is how a cell with a row span keeps its column
  // occupied in the rows below.
  auto grid = common::tables::RowSpanGrid::for_columns(columns.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += '\n';
    row(out, list[i], is_head, 0, grid, columns);
  }
}

void State::row(std::string& out, const ast::Row& r, bool is_head, std::int64_t row_head_columns,
                common::tables::RowSpanGrid& grid, const std::vector<ast::ColSpec>& columns) {
  out += "<tr";
  attrs(out, *r.attr, flavor);
  out += ">\n";
  bool first = true;
  // The grid carries open row spans from one call to the next, so the rows of a section must be
  // passed from top to bottom. Slots that hold no cell are skipped: HTML writes nothing for a
  // position covered by a span.
  for (const auto& slot : grid.place_slots(r.cells)) {
    const auto* placed = std::get_if<common::tables::GridSlot::Cell>(&slot.kind);
    if (!placed) continue;
    // Tracks cells written, not slots visited, so a row whose first position is covered from above
    // does not begin with an extra line break.
    if (!first) out += '\n';
    first = false;
    const ast::Cell& cell = *placed->cell;
    // Decided by the column where the cell was placed, not by its index in the row, so a span from
    // above moves later cells out of the header columns correctly.
    bool header = is_head || placed->column < static_cast<std::uint64_t>(row_head_columns);
    std::string_view element = header ? "th" : "td";
    out += '<';
    out += element;
    if (cell.col_span != 1) {
      out += kSpaceMarker;
      out += "colspan=\"";
      append_decimal(out, cell.col_span);
      out += '"';
    }
    if (cell.row_span != 1) {
      out += kSpaceMarker;
      out += "rowspan=\"";
      append_decimal(out, cell.row_span);
      out += '"';
    }
    ast::Alignment alignment = cell.alignment;
    // A cell without its own alignment takes that of the column it starts in. The bound is checked
    // because a row can place cells beyond the specified columns.
    if (alignment == ast::Alignment::AlignDefault)
      alignment = placed->column < columns.size() ? columns[placed->column].alignment
                                                  : ast::Alignment::AlignDefault;
    out += is_xhtml1_like(flavor) ? cell_attr_html4(cell, alignment, flavor)
                                  : cell_attr(cell, alignment);
    out += '>';
    blocks(out, cell.blocks);
    out += "</";
    out += element;
    out += '>';
  }
  out += "\n</tr>";
}

// Dispatches on the node type at compile time. Line breaks between blocks are left to the caller.
// A node type without a branch here still compiles and writes nothing.
void State::block(std::string& out, const ast::Block& b) {
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, ast::Plain>) {
          inlines(out, node.content);
        } else if constexpr (std::is_same_v<T, ast::Para>) {
          if (node.content.empty()) return;
          out += "<p>";
          inlines(out, node.content);
          out += "</p>";
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          out += "<div class=\"line-block\">";
          for (std::size_t i = 0; i < node.lines.size(); ++i) {
            if (i > 0) out += "<br />\n";
            inlines(out, node.lines[i]);
          }
          out += "</div>";
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          code_block(*this, out, node);
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          // Raw text for other formats is dropped. HTML goes through protect_into instead of
          // escape_into, since its tags must stay markup.
          if (helpers::is_html_format(node.format->name)) helpers::protect_into(out, node.text);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          out += "<blockquote>\n";
          // Remembers where the quote's content begins, so the check below looks only at what this
          // quote wrote. Content of nothing but white space and markers counts as empty.
          const std::size_t start = out.size();
          blocks(out, node.content);
          // EPUB 2 wants at least one block in a quote.
          if (flavor == HtmlFlavor::Epub2 &&
              out.find_first_not_of(kBlankOrMarker, start) == std::string::npos)
            out += "<div></div>";
          out += "\n</blockquote>";
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          ordered_list(*this, out, node);
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          // The emptiness test is needed because all_of is true for no items, which would mark an
          // empty list as a task list.
          bool tasks = !node.items.empty() &&
                       std::all_of(node.items.begin(), node.items.end(),
                                   [](const auto& item) { return task_box(item).has_value(); });
          out += tasks ? std::string_view("<ul class=\"task-list\">\n") : std::string_view("<ul>\n");
          list_items(out, node.items);
          out += std::string_view("\n</ul>");
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          out += "<dl>";
          for (const auto& item : node.items) {
            out += "\n<dt>";
            inlines(out, item.term);
            out += "</dt>";
            for (const auto& def : item.definitions) {
              out += "\n<dd>\n";
              blocks(out, def);
              out += "\n</dd>";
            }
          }
          out += "\n</dl>";
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          // Levels outside HTML's range move to the nearest one, 0 to h1 and 9 to h6, which also
          // keeps the level a single digit for the character below.
          std::int64_t level = std::clamp<std::int64_t>(node.level, 1, 6);
          const char digit = static_cast<char>('0' + level);
          // Most headings carry no attributes: their opening tag is written
          // whole.
          const char open[] = {'<', 'h', digit, '>'};
          if (!node.attr) {
            out.append(open, sizeof open);
          } else {
            // Leaves out the final ">" so that attributes can follow the tag name. The arrays have
            // no terminating zero, so they must be appended with a length.
            out.append(open, sizeof open - 1);
            if (is_xhtml1_like(flavor)) {
              helpers::render_attr_into(out, helpers::heading_attr_html4(*node.attr), true, flavor);
            } else {
              helpers::render_attr_into(out, *node.attr, true, flavor);
            }
            out += '>';
          }
          inlines(out, node.content);
          const char close[] = {'<', '/', 'h', digit, '>'};
          out.append(close, sizeof close);
        } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
          out += "<hr />";
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          table(*this, out, *node.table);
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          figure(*this, out, node);
        } else if constexpr (std::is_same_v<T, ast::Div>) {
          const ast::Attr& attr = *node.attr;
          bool section = flavor == HtmlFlavor::Epub3 &&
                         std::find(attr.classes.begin(), attr.classes.end(), "section") !=
                             attr.classes.end();
          if (section) {
            // The node is const, so the class is removed from a copy. The element itself now says
            // "section": classes "section wide" become a section element with class "wide". Other
            // flavors keep the div and all its classes.
            ast::Attr rest = attr;
            std::erase(rest.classes, "section");
            out += "<section";
            attrs(out, rest, flavor);
            out += ">\n";
            blocks(out, node.content);
            out += "\n</section>";
          } else {
            out += "<div";
            attrs(out, attr, flavor);
            out += ">\n";
            blocks(out, node.content);
            out += "\n</div>";
          }
        }
      },
      b.variant());
}

}  // namespace velto_writers::html
