/*
 * Turns document blocks into WordprocessingML elements, appended in order to a parent element. Two
 * walks share the work: render_top_block handles body content, with running paragraph styles and
 * heading bookmarks, while render_flow writes content whose styles are set by its container, such
 * as a quote or a definition. Top-level quotes and definition lists hand their children to the
 * flow walk, which does not return to the top-level one here. Both pass the same DocxContext
 * along; its after_paragraph flag and its stack of open bookmarks depend on blocks being rendered
 * in document order.
 */
#include "velto-writers/src/docx/document.hpp"

#include <type_traits>
#include <variant>

#include "velto-ast/src/plain.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/media.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/math/omml/omml.hpp"

namespace velto_writers::docx::document {

namespace {

using velto_core::container::xml::Text;

// Gives a value only for display math, so callers treat an empty result as ordinary inline content
// and leave the item in the text around it.
std::optional<std::string> display_omml(const ast::Inline& inline_) {
  const auto* math = std::get_if<ast::Math>(&inline_);
  if (!math || math->math_type != ast::MathType::DisplayMath) return std::nullopt;
  return velto_writers::math::omml::to_omml(math->text, true);
}

bool is_blank(const ast::Inline* inline_) {
  return std::holds_alternative<ast::Space>(*inline_) || std::holds_alternative<ast::SoftBreak>(*inline_);
}

// The segment without its leading and trailing spaces and soft breaks.
std::span<const ast::Inline* const> trimmed(const std::vector<const ast::Inline*>& segment) {
  // With a space, a word and a soft break, begin stops at 1 and end at 2, leaving just the word;
  // an all-blank segment leaves an empty span. The result views the segment's own storage, so it
  // must be used before the segment is cleared.
  std::size_t begin = 0;
  std::size_t end = segment.size();
  while (begin < end && is_blank(segment[begin])) ++begin;
  while (end > begin && is_blank(segment[end - 1])) --end;
  return std::span<const ast::Inline* const>(segment).subspan(begin, end - begin);
}

// Works on pointers to inlines, because a segment is a selection from the document's inlines and
// not a list of its own.
Element segment_paragraph(std::optional<std::string_view> style,
                          std::optional<std::string_view> justification,
                          std::span<const ast::Inline* const> inlines, DocxContext& cx) {
  Element p("w:p");
  p.push(paragraph_props(style, std::nullopt, justification));
  runs::render_runs(inlines, RunProps{}, cx, p);
  return p;
}

// A paragraph that follows another gets BodyText; one after a heading, a list, a table or the like
// gets FirstParagraph. The answer depends on the flag at the moment of the call, so the style must
// be taken before the flag is changed for the new paragraph.
std::string_view running_style(const DocxContext& cx) {
  return cx.after_paragraph ? "BodyText" : "FirstParagraph";
}

void flush_text_segment(std::vector<const ast::Inline*>& segment, Element& parent, DocxContext& cx) {
  auto rest = trimmed(segment);
  // A segment of nothing but blanks writes no paragraph and leaves after_paragraph as it was, so
  // the space between two equations does not affect the next style.
  if (!rest.empty()) {
    parent.push(segment_paragraph(running_style(cx), std::nullopt, rest, cx));
    cx.after_paragraph = true;
  }
  segment.clear();
}

// Unlike flush_text_segment this keeps to the given style and leaves after_paragraph alone. The
// result tells whether a paragraph was written; the segment is emptied either way, ready for the
// next stretch of text.
bool flush_styled_segment(std::string_view style, std::optional<std::string_view> justification,
                          std::vector<const ast::Inline*>& segment, DocxContext& cx, Element& parent) {
  auto rest = trimmed(segment);
  const bool wrote = !rest.empty();
  if (wrote) parent.push(segment_paragraph(style, std::nullopt, rest, cx));
  segment.clear();
  return wrote;
}

Element equation_paragraph(std::string_view style, std::optional<std::string_view> justification,
                           std::string omml) {
  Element p("w:p");
  p.push(paragraph_props(style, std::nullopt, justification));
  // The equation is already serialized markup, so it goes in raw; pushed as text it would be
  // escaped.
  p.push_raw(std::move(omml));
  return p;
}

// A top-level paragraph split around its display equations.
void top_flow_with_display(std::span<const ast::Inline> inlines, Element& parent, DocxContext& cx) {
  std::vector<const ast::Inline*> segment;
  for (const ast::Inline& item : inlines) {
    if (auto omml = display_omml(item)) {
      // The text before the equation must be flushed first, both for document order and because it
      // sets the flag that the equation's style is read from. Starting with the flag unset, "a",
      // equation, "b" gives FirstParagraph, BodyText and again FirstParagraph, since the equation
      // clears the flag.
      flush_text_segment(segment, parent, cx);
      parent.push(equation_paragraph(running_style(cx), std::nullopt, std::move(*omml)));
      cx.after_paragraph = false;
    } else {
      segment.push_back(&item);
    }
  }
  flush_text_segment(segment, parent, cx);
}

// The style a division gives its content, if any.
std::optional<std::string> division_style(const ast::Div& div) {
  // Only the first custom-style attribute counts. If its value is empty the search ends there, and
  // the identifier can still select Bibliography.
  for (const auto& [key, value] : div.attr->attributes) {
    if (key != "custom-style") continue;
    if (!value.empty()) return value;
    break;
  }
  if (div.attr->identifier == "refs") return std::string("Bibliography");
  return std::nullopt;
}

// Walks a block list; tables keep themselves from touching the one before.
template <class F>
void each_with_table_rule(const ast::Blocks& blocks, Element&, F&& render) {
  for (const ast::Block& block : blocks) render(block);
}

void render_definitions(const ast::DefinitionList& list, Element& parent, DocxContext& cx) {
  for (const ast::DefinitionItem& item : list.items) {
    if (!item.term.empty()) parent.push(paragraph("DefinitionTerm", item.term, cx));
    for (const ast::Blocks& definition : item.definitions) {
      for (const ast::Block& block : definition) {
        // Plain and Para blocks are written here in the Definition style whole, without the split
        // around display equations that render_flow makes for a Para. Other blocks leave text null
        // and go on to render_flow.
        const ast::Inlines* text = nullptr;
        if (const auto* p = std::get_if<ast::Plain>(&block)) text = &p->content;
        else if (const auto* q = std::get_if<ast::Para>(&block)) text = &q->content;
        if (text) {
          if (!text->empty() || cx.keep_empty_paragraphs) parent.push(paragraph("Definition", *text, cx));
          continue;
        }
        FlowStyles styles{"Definition", "Definition", std::string("Definition")};
        render_flow(block, parent, cx, styles);
      }
    }
  }
}

// Used by both walks. The children go through render_flow even when the quote is at the top level,
// so a heading inside a quote neither opens nor closes a section bookmark.
void render_quote(const ast::BlockQuote& quote, Element& parent, DocxContext& cx) {
  each_with_table_rule(quote.content, parent, [&](const ast::Block& child) {
    FlowStyles styles{"BlockText", "BlockText", std::string("BlockText")};
    render_flow(child, parent, cx, styles);
  });
}

void top_block(const ast::Block& block, Element& body, DocxContext& cx,
               std::optional<std::string_view> override_style) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para>) {
          // Paragraphs are split around display equations only when no style is imposed. Under an
          // override the content stays one paragraph in that style.
          if (!override_style && has_display_equation(v.content)) {
            top_flow_with_display(v.content, body, cx);
            return;
          }
          // A skipped empty paragraph returns before the flag is set, so it does not turn the next
          // paragraph into BodyText.
          if (v.content.empty() && !cx.keep_empty_paragraphs) return;
          body.push(paragraph(override_style ? *override_style : running_style(cx), v.content, cx));
          cx.after_paragraph = true;
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          body.push(runs::line_block_paragraph(override_style ? *override_style : running_style(cx),
                                               v.lines, cx));
          cx.after_paragraph = true;
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          // An empty identifier gives an empty mark, and close_bookmark then writes nothing, so
          // start and end elements stay paired.
          auto mark = open_bookmark(v.attr->identifier, body, cx);
          body.push(runs::code_paragraph(*v.attr, v.text, std::nullopt, cx.highlighter));
          close_bookmark(mark, body);
          cx.after_paragraph = false;
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          // Raw content in another format is dropped. In neither case is after_paragraph changed.
          if (v.format->name == "openxml") body.push_raw(v.text);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          render_quote(v, body, cx);
          cx.after_paragraph = false;
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          render_definitions(v, body, cx);
          cx.after_paragraph = false;
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          // A heading ends the sections of its own level and deeper before its own bookmark
          // starts, even if it has no identifier itself. With levels 1, 2 and 3 open, a level 2
          // heading closes 3 and 2 and leaves 1 open, so each bookmark spans its whole section.
          close_bookmarks(body, cx, v.level);
          if (!v.attr->identifier.empty()) {
            auto id = open_bookmark(v.attr->identifier, body, cx);
            // The dereference relies on the check above: open_bookmark returns no id only for an
            // empty name.
            cx.open_bookmarks.push_back(Bookmark{v.level, *id});
          }
          body.push(paragraph(heading_style(v.level), v.content, cx));
          cx.after_paragraph = false;
        } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
          body.push(runs::horizontal_rule());
          cx.after_paragraph = false;
        } else if constexpr (std::is_same_v<T, ast::Div>) {
          auto mark = open_bookmark(v.attr->identifier, body, cx);
          // This string must outlive the loop over the children, because the style passed down is
          // only a view of it. A style of the division's own replaces the inherited one; without
          // one the inherited style goes on.
          std::optional<std::string> chosen = division_style(v);
          std::optional<std::string_view> inner = chosen ? std::optional<std::string_view>(*chosen)
                                                         : override_style;
          each_with_table_rule(v.content, body,
                               [&](const ast::Block& child) { render_top_block(child, body, cx, inner); });
          close_bookmark(mark, body);
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          lists::render_ordered_list(v, body, cx, 0, override_style);
          cx.after_paragraph = false;
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          lists::render_bullet_list(v.items, body, cx, 0, override_style);
          cx.after_paragraph = false;
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          tables::render_table(*v.table, body, cx, std::nullopt);
          cx.after_paragraph = false;
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          figures::render_figure(v, body, cx);
          cx.after_paragraph = false;
        }
      },
      block.variant());
}

// Styles come from the container, so after_paragraph is not consulted here. Headings and divisions
// open no bookmarks on this path, and only a Para, not a Plain, is split around its display
// equations.
void flow_block(const ast::Block& block, Element& parent, DocxContext& cx, FlowStyles& styles) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::Plain>) {
          if (v.content.empty() && !cx.keep_empty_paragraphs) return;
          parent.push(paragraph(styles.plain, v.content, cx));
        } else if constexpr (std::is_same_v<T, ast::Para>) {
          if (has_display_equation(v.content)) {
            styled_flow_with_display(styles.para, std::nullopt, v.content, cx, parent);
            return;
          }
          if (v.content.empty() && !cx.keep_empty_paragraphs) return;
          parent.push(paragraph(styles.para, v.content, cx));
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          parent.push(runs::line_block_paragraph(styles.para, v.lines, cx));
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          parent.push(runs::code_paragraph(*v.attr, v.text, std::nullopt, cx.highlighter));
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          if (v.format->name == "openxml") parent.push_raw(v.text);
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          render_quote(v, parent, cx);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          render_definitions(v, parent, cx);
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          parent.push(paragraph(heading_style(v.level), v.content, cx));
        } else if constexpr (std::is_same_v<T, ast::HorizontalRule>) {
          parent.push(runs::horizontal_rule());
        } else if constexpr (std::is_same_v<T, ast::Div>) {
          FlowStyles inner = styles;
          if (std::optional<std::string> chosen = division_style(v)) inner = FlowStyles{*chosen, *chosen, *chosen};
          each_with_table_rule(v.content, parent, [&](const ast::Block& child) {
            // render_flow takes the styles by mutable reference; a copy for each child keeps a
            // change made for one from reaching its siblings.
            FlowStyles copy = inner;
            render_flow(child, parent, cx, copy);
          });
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          lists::render_ordered_list(v, parent, cx, 0, styles.list);
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          lists::render_bullet_list(v.items, parent, cx, 0, styles.list);
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          tables::render_table(*v.table, parent, cx, std::nullopt);
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          figures::render_figure(v, parent, cx);
        }
      },
      block.variant());
}

}  // namespace

std::string_view heading_style(std::int64_t level) {
  // The names are static, so the returned view stays valid after the call. Levels outside 1 to 9
  // are clamped: 0 gives Heading1 and 12 gives Heading9.
  static constexpr std::string_view kStyles[] = {"Heading1", "Heading2", "Heading3",
                                                 "Heading4", "Heading5", "Heading6",
                                                 "Heading7", "Heading8", "Heading9"};
  if (level <= 1) return kStyles[0];
  if (level >= 9) return kStyles[8];
  return kStyles[level - 1];
}

// Collects text from paragraphs, headings, line blocks, quotes, figures and divisions, in document
// order. Other blocks, such as lists, tables and code, add nothing, and no separator is put
// between blocks here.
std::string blocks_plain_text(const ast::Blocks& blocks) {
  std::string out;
  // A work list, not recursion: quotes and divisions nest as deep as the input.
  std::vector<std::pair<const ast::Blocks*, std::size_t>> stack{{&blocks, 0}};
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next == list->size()) {
      stack.pop_back();
      continue;
    }
    // The position is advanced before a nested list is pushed, since growing the stack may
    // invalidate the references to its top entry. The block itself lies in the document and is not
    // moved by that. When the nested list is done, its parent resumes at the next block.
    const ast::Block& block = (*list)[next++];
    if (const auto* p = std::get_if<ast::Plain>(&block)) ast::push_plain_text(p->content, out);
    else if (const auto* q = std::get_if<ast::Para>(&block)) ast::push_plain_text(q->content, out);
    else if (const auto* h = std::get_if<ast::Header>(&block)) ast::push_plain_text(h->content, out);
    else if (const auto* l = std::get_if<ast::LineBlock>(&block)) {
      for (const ast::Inlines& line : l->lines) ast::push_plain_text(line, out);
    } else if (const auto* b = std::get_if<ast::BlockQuote>(&block)) stack.emplace_back(&b->content, 0);
    else if (const auto* f = std::get_if<ast::Figure>(&block)) stack.emplace_back(&f->content, 0);
    else if (const auto* d = std::get_if<ast::Div>(&block)) stack.emplace_back(&d->content, 0);
  }
  return out;
}

std::string style_id(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // Advances by whole code points, so multi-byte characters are kept intact and Unicode spaces are
  // removed as well: "Block Text" becomes "BlockText".
  for (std::size_t i = 0; i < name.size();) {
    auto [c, length] = velto_ast::unicode::decode(name, i);
    if (!velto_ast::unicode::is_white_space(c)) out.append(name.substr(i, length));
    i += length;
  }
  return out;
}

Element paragraph_props(std::optional<std::string_view> style, const NumberingRef& numbering,
                        std::optional<std::string_view> justification) {
  Element props("w:pPr");
  if (style) props.push(Element("w:pStyle").attr("w:val", style_id(*style)));
  // The numbering pair holds the list's number first and the level second, while the level is
  // written first. Style, numbering and justification must keep this order, because the schema
  // defines paragraph properties as a sequence.
  if (numbering) {
    props.push(Element("w:numPr")
                   .child(Element("w:ilvl").attr("w:val", std::to_string(numbering->second)))
                   .child(Element("w:numId").attr("w:val", std::to_string(numbering->first))));
  }
  if (justification) props.push(Element("w:jc").attr("w:val", std::string(*justification)));
  return props;
}

Element styled_paragraph(std::optional<std::string_view> style, const NumberingRef& numbering,
                         std::optional<std::string_view> justification,
                         std::span<const ast::Inline> inlines, DocxContext& cx) {
  Element p("w:p");
  p.push(paragraph_props(style, numbering, justification));
  runs::render_runs(inlines, RunProps{}, cx, p);
  return p;
}

Element paragraph(std::optional<std::string_view> style, std::span<const ast::Inline> inlines,
                  DocxContext& cx) {
  return styled_paragraph(style, std::nullopt, std::nullopt, inlines, cx);
}

// Converts display math to find out, stopping at the first success. The result is discarded, and
// the splitting walk converts the equation again.
bool has_display_equation(std::span<const ast::Inline> inlines) {
  for (const ast::Inline& item : inlines)
    if (display_omml(item)) return true;
  return false;
}

// Returns whether anything was pushed, which is false for inlines that are empty or all blank.
bool styled_flow_with_display(std::string_view style, std::optional<std::string_view> justification,
                              std::span<const ast::Inline> inlines, DocxContext& cx, Element& parent) {
  std::vector<const ast::Inline*> segment;
  bool wrote = false;
  for (const ast::Inline& item : inlines) {
    if (auto omml = display_omml(item)) {
      flush_styled_segment(style, justification, segment, cx, parent);
      parent.push(equation_paragraph(style, justification, std::move(*omml)));
      wrote = true;
    } else {
      segment.push_back(&item);
    }
  }
  // The flush has to stand left of the ||. The other way round, a true wrote would skip it, and
  // the text after the last equation would be lost.
  return flush_styled_segment(style, justification, segment, cx, parent) || wrote;
}

// Nested divisions come back through this function and not straight to top_block, so the remaining
// stack is checked again at each level.
void render_top_block(const ast::Block& block, Element& body, DocxContext& cx,
                      std::optional<std::string_view> override_style) {
  velto_core::stack::maybe_grow(kRedZone, kSegmentSize,
                                [&] { top_block(block, body, cx, override_style); });
}

void render_flow(const ast::Block& block, Element& parent, DocxContext& cx, FlowStyles& styles) {
  velto_core::stack::maybe_grow(kRedZone, kSegmentSize, [&] { flow_block(block, parent, cx, styles); });
}

// The returned id must be handed to close_bookmark once the content is written, as start and end
// are matched by it.
std::optional<std::uint32_t> open_bookmark(std::string_view name, Element& parent, DocxContext& cx) {
  if (name.empty()) return std::nullopt;
  const std::uint32_t id = take(cx.next_bookmark_id);
  parent.push(Element("w:bookmarkStart")
                  .attr("w:id", std::to_string(id))
                  .attr("w:name", clean_bookmark_name(name)));
  return id;
}

void close_bookmark(std::optional<std::uint32_t> handle, Element& parent) {
  if (handle) parent.push(Element("w:bookmarkEnd").attr("w:id", std::to_string(*handle)));
}

void close_bookmarks(Element& parent, DocxContext& cx, std::int64_t level) {
  // top_block closes equal and deeper levels before it pushes a heading, so levels rise from
  // bottom to top of the stack, and the loop can stop at the first shallower one.
  while (!cx.open_bookmarks.empty() && cx.open_bookmarks.back().level >= level) {
    close_bookmark(cx.open_bookmarks.back().id, parent);
    cx.open_bookmarks.pop_back();
  }
}

std::string clean_bookmark_name(std::string_view name) {
  if (!name.empty()) {
    const char32_t first = velto_ast::unicode::decode(name, 0).code_point;
    // Or-ing with 0x20 folds ASCII capitals to small letters, so one range test covers both.
    // Beyond ASCII the table is asked only from U+00AA on, the first alphabetic code point there.
    const bool alphabetic = (first < 0x80 && ((first | 0x20) >= 'a' && (first | 0x20) <= 'z')) ||
                            (first >= 0xAA && velto_ast::unicode::is_alphabetic(first));
    // The limit of 40 counts characters, not bytes, so a name in a non-Latin script is not cut
    // short by its encoding.
    if (alphabetic && velto_ast::unicode::char_count(name) <= 40) return std::string(name);
  }
  // A SHA-1 digest has 40 hex digits; replacing the first with "X" gives a name that starts with a
  // letter and is exactly 40 characters long. The same input gives the same name each time, and an
  // empty name is hashed too.
  return "X" + velto_core::media::sha1::hex(name).substr(1);
}

}  // namespace velto_writers::docx::document
