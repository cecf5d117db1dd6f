/*
 * Turns a list of inline nodes into the runs, hyperlinks, drawings and raw markup of a paragraph,
 * appended in reading order to the parent element. render_runs enters through nested, which calls
 * render_seq under a stack guard. render_seq gathers neighbouring texts into one run and sends
 * other nodes to a handler, and containers come back through nested with a changed copy of the run
 * properties. The context is shared by the whole walk: it supplies ids and collects link targets
 * and notes for use after the walk.
 */
#include <string>
#include <type_traits>
#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/docx/document.hpp"
#include "velto-writers/src/math/omml/omml.hpp"

namespace velto_writers::docx::document::runs {

namespace {

using velto_core::container::xml::Raw;
using velto_core::container::xml::Text;

// An inline list as the walk sees it: the inlines of a node, a list of
// pointers, or a quotation's inlines between its two marks.
template <class Items>
struct Seq {
  // The marks are held by pointer and a span does not own its nodes, so whatever they refer to
  // must outlive the walk over this sequence.
  Items items;
  const ast::Inline* open = nullptr;
  const ast::Inline* close = nullptr;

  std::size_t size() const { return items.size() + (open ? 1 : 0) + (close ? 1 : 0); }
  // Takes an index below size(). With two items and both marks the size is 4: index 0 is the
  // opening mark, 1 and 2 are the items, and 3 shifts down to 2, the item count, which selects the
  // closing mark.
  const ast::Inline& at(std::size_t i) const {
    if (open) {
      if (i == 0) return *open;
      --i;
    }
    if (i == items.size()) return *close;
    if constexpr (std::is_pointer_v<std::remove_cvref_t<decltype(items[0])>>) return *items[i];
    else return items[i];
  }
};

template <class Items>
Seq<Items> seq_of(Items items) {
  return Seq<Items>{items, nullptr, nullptr};
}

const std::string* str_text(const ast::Inline& inline_) {
  const auto* s = std::get_if<ast::Str>(&inline_);
  return s ? &s->text : nullptr;
}

// Text gathered but not yet written. The flag holds for the whole text, since a run carries a
// single font hint, so a text of the other kind has to start a new run.
struct Pending {
  std::string text;
  bool east_asian = false;
};

// Does nothing visible when no text is waiting, so callers may flush freely before writing
// something else. The text is moved out and then cleared, because a moved-from string has no
// guaranteed content and the next text is appended to it.
void flush_text(Pending& pending, const RunProps& props, Element& parent) {
  if (!pending.text.empty()) {
    RunProps copy = props;
    copy.east_asian = pending.east_asian;
    parent.push(text_run(copy, std::move(pending.text)));
    pending.text.clear();
  }
  pending.east_asian = false;
}

void push_space_run(const RunProps& props, Element& parent) { parent.push(text_run(props, " ")); }

// The highlighter gets the first try, and a false result falls back to one plain run. That run
// takes the verbatim style in place of any style inherited from an enclosing span or link.
void push_code(const ast::Code& code, const RunProps& props, DocxContext& cx, Element& parent) {
  if (cx.highlighter && push_highlighted(*code.attr, code.text, props.deleted, cx.highlighter, parent))
    return;
  RunProps copy = props;
  copy.style = "VerbatimChar";
  copy.east_asian = is_east_asian(code.text);
  parent.push(text_run(copy, code.text.str()));
}

// The first matching key decides: if its value is empty the span counts as unstyled, even when a
// later duplicate has one. The pointer refers into the attributes and is valid only as long as
// they are.
const std::string* custom_style(const ast::Attr& attr) {
  for (const auto& [key, value] : attr.attributes)
    if (key == "custom-style") return value.empty() ? nullptr : &value;
  return nullptr;
}

template <class S>
void render_seq(const S& seq, const RunProps& props, DocxContext& cx, Element& parent);

// Every descent into child inlines passes through here, so deeply nested input gets more stack
// instead of overflowing it. The lambda captures by reference, so it must run before this call
// returns.
template <class Items>
void nested(Items items, const RunProps& props, DocxContext& cx, Element& parent) {
  velto_core::stack::maybe_grow(kRedZone, kSegmentSize,
                                [&] { render_seq(seq_of(items), props, cx, parent); });
}

// A target such as "#intro" becomes an anchor made from "intro" and needs no relationship. Any
// other address is looked up in cx.links, so a second link to the same address reuses the first
// one's id.
void render_link(const ast::Link& link, const RunProps& props, DocxContext& cx, Element& parent) {
  Element hyperlink("w:hyperlink");
  nested(std::span<const ast::Inline>(link.content), props.with_style("Hyperlink"), cx, hyperlink);
  const std::string& url = link.target()->url;
  if (url.starts_with('#')) {
    hyperlink.attributes.emplace_back("w:anchor", clean_bookmark_name(std::string_view(url).substr(1)));
  } else {
    auto it = cx.links.find(url);
    // Links draw ids from the same counter as notes, and the stored number must be the one written
    // after "rId", because the relationship part is matched by that text.
    if (it == cx.links.end()) it = cx.links.emplace(url, take(cx.next_id)).first;
    hyperlink.attributes.emplace_back("r:id", "rId" + std::to_string(it->second));
  }
  parent.push(std::move(hyperlink));
}

bool has_class(const ast::Attr& attr, std::string_view name) {
  for (const std::string& c : attr.classes)
    if (c == name) return true;
  return false;
}

// The order of the tests matters: comment markers come first, then tracked changes, then ordinary
// spans. A span with both change classes is an insertion. Only an ordinary span reaches the
// bookmark and custom style at the end.
void render_span(const ast::Span& span, const RunProps& props, DocxContext& cx, Element& parent) {
  const ast::Attr& attr = *span.attr;
  // In a note or a comment a comment's text stays where it is, as a span's
  // would.
  if (cx.in_entry && (has_class(attr, "comment-start") || has_class(attr, "comment-end"))) {
    // Inside an entry an end marker writes nothing, not even its own content.
    if (has_class(attr, "comment-start")) nested(std::span<const ast::Inline>(span.content), props, cx, parent);
    return;
  }
  if (has_class(attr, "comment-start")) {
    comments::open_comment(attr, span.content, parent, cx);
    return;
  }
  if (has_class(attr, "comment-end")) {
    comments::close_comment(attr, props, parent, cx);
    return;
  }
  const bool insertion = has_class(attr, "insertion");
  if (insertion || has_class(attr, "deletion")) {
    const std::uint32_t id = take(insertion ? cx.next_insertion_id : cx.next_deletion_id);
    Element change = comments::tracked_change(insertion ? "w:ins" : "w:del", id, attr);
    RunProps inner = props;
    // Deletion is inherited: an insertion nested in a deletion still writes its text as deleted.
    inner.deleted = inner.deleted || !insertion;
    nested(std::span<const ast::Inline>(span.content), inner, cx, change);
    parent.push(std::move(change));
    return;
  }
  // The bookmark has to open before the content and close after it in the same parent, so that it
  // encloses exactly what the span wrote.
  std::optional<std::uint32_t> mark = open_bookmark(span.attr->identifier, parent, cx);
  std::span<const ast::Inline> content(span.content);
  if (const std::string* style = custom_style(*span.attr)) nested(content, props.with_style(*style), cx, parent);
  else nested(content, props, cx, parent);
  close_bookmark(mark, parent);
}

// Text is held in pending and written only when its kind changes, another node arrives or the list
// ends. Each path that pushes to the parent must flush first, or earlier text would appear after
// later content.
template <class S>
void render_seq(const S& seq, const RunProps& props, DocxContext& cx, Element& parent) {
  Pending pending;
  const std::size_t n = seq.size();
  std::size_t i = 0;
  while (i < n) {
    const ast::Inline& item = seq.at(i);
    ++i;
    // Each text is tested on its own, so adjacent ideographic and Latin
    // texts land in runs of their own.
    if (const std::string* text = str_text(item)) {
      const bool e = is_east_asian(*text);
      if (!pending.text.empty() && pending.east_asian != e) flush_text(pending, props, parent);
      if (pending.text.empty()) pending.east_asian = e;
      pending.text += *text;
      continue;
    }
    if (std::holds_alternative<ast::Space>(item)) {
      const std::string* next = i < n ? str_text(seq.at(i)) : nullptr;
      // A space between two texts joins a run that is not East Asian: "a", space, "b" gives one
      // run "a b". After an East Asian text and before a Latin one it opens the next run, giving "
      // b". Between two East Asian texts, or beside anything that is not text, it becomes a run of
      // its own.
      if (next && !pending.text.empty() && !pending.east_asian) {
        pending.text += ' ';
      } else if (next && !pending.text.empty() && !is_east_asian(*next)) {
        flush_text(pending, props, parent);
        pending.text += ' ';
      } else {
        flush_text(pending, props, parent);
        push_space_run(props, parent);
      }
      continue;
    }
    flush_text(pending, props, parent);
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // Changes go to a copy, so siblings keep the outer properties while nesting adds up:
          // strong inside emphasis is both bold and italic. Superscript and subscript share one
          // field, so the inner one wins.
          auto with = [&](const ast::Inlines& content, auto change) {
            RunProps copy = props;
            change(copy);
            nested(std::span<const ast::Inline>(content), copy, cx, parent);
          };
          if constexpr (std::is_same_v<T, ast::SoftBreak>) {
            push_space_run(props, parent);
          } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
            parent.push(run_with_props(props).child(Element("w:br")));
          } else if constexpr (std::is_same_v<T, ast::Emph>) {
            with(v.content, [](RunProps& p) { p.italic = true; });
          } else if constexpr (std::is_same_v<T, ast::Strong>) {
            with(v.content, [](RunProps& p) { p.bold = true; });
          } else if constexpr (std::is_same_v<T, ast::Underline>) {
            with(v.content, [](RunProps& p) { p.underline = true; });
          } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
            with(v.content, [](RunProps& p) { p.strike = true; });
          } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
            with(v.content, [](RunProps& p) { p.small_caps = true; });
          } else if constexpr (std::is_same_v<T, ast::Superscript>) {
            with(v.content, [](RunProps& p) { p.vertical_align = "superscript"; });
          } else if constexpr (std::is_same_v<T, ast::Subscript>) {
            with(v.content, [](RunProps& p) { p.vertical_align = "subscript"; });
          } else if constexpr (std::is_same_v<T, ast::Quoted>) {
            const bool single = v.quote_type == ast::QuoteType::SingleQuote;
            const ast::Inline open(ast::Str{single ? "\u2018" : "\u201C"});
            const ast::Inline close(ast::Str{single ? "\u2019" : "\u201D"});
            // Passing the marks as part of the sequence lets them merge with the quoted text, so a
            // quoted "hi" becomes one run instead of three. Both marks are locals, which is enough
            // because the rendering finishes within this branch.
            Seq<std::span<const ast::Inline>> quoted{v.content, &open, &close};
            velto_core::stack::maybe_grow(kRedZone, kSegmentSize,
                                          [&] { render_seq(quoted, props, cx, parent); });
          } else if constexpr (std::is_same_v<T, ast::Cite>) {
            nested(std::span<const ast::Inline>(v.content), props, cx, parent);
          } else if constexpr (std::is_same_v<T, ast::Code>) {
            push_code(v, props, cx, parent);
          } else if constexpr (std::is_same_v<T, ast::Math>) {
            const bool display = v.math_type == ast::MathType::DisplayMath;
            if (auto omml = velto_writers::math::omml::to_omml(v.text, display)) {
              parent.push_raw(std::move(*omml));
            } else {
              // A formula that cannot be converted stays readable as its source, for example $x^2$
              // inline or $$x^2$$ for display.
              const char* fence = display ? "$$" : "$";
              parent.push(text_run(props, fence + v.text + fence));
            }
          } else if constexpr (std::is_same_v<T, ast::RawInline>) {
            // Raw content in any other format is dropped.
            if (v.format->name == "openxml") parent.push_raw(v.text.str());
          } else if constexpr (std::is_same_v<T, ast::Link>) {
            render_link(v, props, cx, parent);
          } else if constexpr (std::is_same_v<T, ast::Image>) {
            // Without a drawing, the image's description is written in its place as ordinary
            // inlines.
            if (auto drawing = images::image_drawing_for(*v.attr(), *v.target(), v.content, cx))
              parent.push(run_with_props(props).child(std::move(*drawing)));
            else
              nested(std::span<const ast::Inline>(v.content), props, cx, parent);
          } else if constexpr (std::is_same_v<T, ast::Note>) {
            // Only the reference is written here. The body is queued by address under the same id,
            // so the syntax tree must stay alive and unmoved until the notes are written.
            const std::uint32_t id = take(cx.next_id);
            cx.notes.emplace_back(id, &v.content);
            parent.push(figures::footnote_reference_run(id, props));
          } else if constexpr (std::is_same_v<T, ast::Span>) {
            render_span(v, props, cx, parent);
          }
        },
        item.variant());
  }
  // Text at the end of the list has no following node to flush it.
  flush_text(pending, props, parent);
}

}  // namespace

// One character in these ranges is enough, so "ab漢" (U+6F22) counts as East Asian as a whole.
// Empty text does not.
bool is_east_asian(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = velto_ast::unicode::decode(text, i);
    i += length;
    if ((c >= 0x4E00 && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFFEE) ||
        (c >= 0x20000 && c <= 0x2A6DF) || (c >= 0x2A700 && c <= 0x2EBEF) ||
        (c >= 0x2F800 && c <= 0x2FA1F) || (c >= 0x30000 && c <= 0x3134A))
      return true;
  }
  return false;
}

// Plain properties give a run without w:rPr. The deleted flag is not tested because it changes the
// text element, not the properties. The children are pushed in the order the WordprocessingML
// schema prescribes, so a new property must go in at its schema position.
Element run_with_props(const RunProps& p) {
  Element run("w:r");
  if (!p.style && !p.vertical_align && !p.bold && !p.italic && !p.small_caps && !p.strike &&
      !p.underline && !p.east_asian)
    return run;
  Element props("w:rPr");
  if (p.style) props.push(Element("w:rStyle").attr("w:val", style_id(*p.style)));
  if (p.east_asian) props.push(Element("w:rFonts").attr("w:hint", "eastAsia"));
  if (p.bold) {
    props.push(Element("w:b"));
    props.push(Element("w:bCs"));
  }
  if (p.italic) {
    props.push(Element("w:i"));
    props.push(Element("w:iCs"));
  }
  if (p.small_caps) props.push(Element("w:smallCaps"));
  if (p.strike) props.push(Element("w:strike"));
  if (p.underline) props.push(Element("w:u").attr("w:val", "single"));
  if (p.vertical_align) props.push(Element("w:vertAlign").attr("w:val", *p.vertical_align));
  run.push(std::move(props));
  return run;
}

// Deleted text needs w:delText inside w:del. Without xml:space a reader may trim outer blanks,
// which would lose the runs that hold a single space.
Element text_run(const RunProps& props, std::string text) {
  return run_with_props(props).child(Element(props.deleted ? "w:delText" : "w:t")
                                         .attr("xml:space", "preserve")
                                         .text(std::move(text)));
}

void render_runs(std::span<const ast::Inline> inlines, const RunProps& props, DocxContext& cx,
                 Element& parent) {
  nested(inlines, props, cx, parent);
}

// For inlines gathered from several places: the sequence dereferences each pointer, so none may be
// null.
void render_runs(std::span<const ast::Inline* const> inlines, const RunProps& props,
                 DocxContext& cx, Element& parent) {
  nested(inlines, props, cx, parent);
}

}  // namespace velto_writers::docx::document::runs
