// Inline markup: State::inline_, images, title attributes and notes.
#include <algorithm>
#include <string_view>

#include "velto-writers/src/common/dimensions.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-writers/src/html/helpers.hpp"
#include "velto-writers/src/html/render.hpp"

namespace velto_writers::html {
namespace {

using helpers::escape_into;
using helpers::kSoftBreakMarker;
using helpers::kSpaceMarker;

// Yields nothing for an empty title, so callers append the result without a test. The spaces
// inside the value stay plain 0x20 bytes, which reflow counts as part of a word, so it puts no
// line break there.
std::string title_attr(std::string_view title) {
  if (title.empty()) return {};
  std::string out(1, kSpaceMarker);
  out += "title=\"";
  escape_into(out, title, true, true);
  out += '"';
  return out;
}

// Writes the source, the title, the remaining attributes and the alternative text in that order. A
// name written by hand goes into `taken` first, so a key-value pair of the same name is dropped:
// the target's title wins over a "title" pair here, while in `link` the pair wins.
std::string image(const ast::Attr& attr, const ast::Inlines& description,
                  const ast::Target& target, HtmlFlavor flavor) {
  std::string out = "<img";
  out += kSpaceMarker;
  out += flavor == HtmlFlavor::Slides ? "data-src" : "src";
  out += "=\"";
  escape_into(out, target.url, true, true);
  out += '"';
  out += title_attr(target.title);
  const ast::Attr sized = common::dimensions::normalize_image_attr(attr);
  std::vector<std::string_view> taken{flavor == HtmlFlavor::Slides ? "data-src" : "src"};
  if (!target.title.empty()) taken.push_back("title");
  // The EPUB flavours get an "alt" even when the description is empty. In the others an empty
  // description writes none, and the name stays free for an "alt" pair of the attributes.
  const bool alt = !description.empty() || flavor == HtmlFlavor::Epub3 || flavor == HtmlFlavor::Epub2;
  if (alt) taken.push_back("alt");
  helpers::render_attr_into(out, sized, false, flavor, taken);
  if (alt) {
    out += kSpaceMarker;
    out += "alt=\"";
    escape_into(out, velto_ast::ast::to_plain_text(description), true, true);
    out += '"';
  }
  // The space is a plain one, not a marker, so line filling cannot part the slash from the last
  // attribute.
  out += " />";
  return out;
}

void tagged(State& st, std::string& out, std::string_view tag, const ast::Inlines& content) {
  out += '<';
  out += tag;
  out += '>';
  st.inlines(out, content);
  out += "</";
  out += tag;
  out += '>';
}

// The text keeps its plain spaces in each branch, so runs of spaces survive and reflow does not
// break lines at them.
void code(State& st, std::string& out, const ast::Code& c) {
  // Most code spans carry no attributes, so no class to highlight them by:
  // their tags are written whole.
  if (!c.attr) {
    out += std::string_view("<code>");
    escape_into(out, c.text, false, false);
    out += std::string_view("</code>");
    return;
  }
  const ast::Attr& attr = *c.attr;
  // Empty when there is no highlighter, when it knows none of the classes, or when it gives no
  // lines back; the span is then written as plain escaped code with its attributes.
  auto highlighted = st.highlight(attr.classes, c.text);
  if (!highlighted) {
    out += "<code";
    helpers::render_attr_into(out, attr, false, st.flavor);
    out += '>';
    escape_into(out, c.text, false, false);
    out += "</code>";
    return;
  }
  out += "<code";
  out += kSpaceMarker;
  // The language comes right after "sourceCode" and is skipped once among the classes, so it is
  // not written twice: the classes "foo" and "cpp", with "cpp" the known one, give "sourceCode cpp
  // foo".
  out += "class=\"sourceCode ";
  escape_into(out, highlighted->language, true, true);
  helpers::append_spaced_classes(out, attr.classes, highlighted->language);
  out += '"';
  // The class attribute is already written, so the identifier and the pairs are added separately;
  // `render_attr_into` would write the classes a second time.
  helpers::render_id_into(out, attr.identifier);
  helpers::render_keyvals_into(out, attr.attributes, st.flavor);
  out += '>';
  for (std::size_t i = 0; i < highlighted->lines.size(); ++i) {
    // A line feed goes between lines only. Reflow keeps it as a line break and starts counting
    // columns again from zero.
    if (i > 0) out += '\n';
    for (const auto& token : highlighted->lines[i]) emit_token(out, {token.kind, token.text});
  }
  out += "</code>";
}

// The delimiters are left out for KaTeX. Spaces become markers so that long formulas can be
// filled, and outside Preserve mode reflow therefore turns a run of spaces into a single
// separator.
void math(const State& st, std::string& out, const ast::Math& m) {
  bool display = m.math_type == ast::MathType::DisplayMath;
  out += "<span";
  out += kSpaceMarker;
  out += display ? "class=\"math display\">" : "class=\"math inline\">";
  if (!st.katex) out += display ? "\\[" : "\\(";
  for (char ch : m.text) {
    if (ch == ' ') {
      out += kSpaceMarker;
    } else {
      helpers::escape_char(ch, true, true, out);
    }
  }
  if (!st.katex) out += display ? "\\]" : "\\)";
  out += "</span>";
}

void link(State& st, std::string& out, const ast::Link& l) {
  // HTML does not allow a link inside a link, so an inner one becomes a span that keeps its
  // attributes and content but loses its URL and title.
  if (st.in_link) {
    out += "<span";
    helpers::render_attr_into(out, *l.attr(), false, st.flavor);
    out += '>';
    st.inlines(out, l.content);
    out += "</span>";
    return;
  }
  out += "<a";
  out += kSpaceMarker;
  out += "href=\"";
  escape_into(out, l.target()->url, true, true);
  out += '"';
  // Each attribute once, the first written winning: a "title" pair of the
  // attributes comes before the target's title.
  static constexpr std::string_view kHref[] = {"href"};
  helpers::render_attr_into(out, *l.attr(), false, st.flavor, kHref);
  const auto& pairs = l.attr()->attributes;
  // "title" is not among the taken names above, so a "title" pair has already been written by now,
  // and adding the target's title as well would repeat the attribute.
  if (std::ranges::none_of(pairs, [](const auto& p) { return p.first == "title"; }))
    out += title_attr(l.target()->title);
  out += '>';
  st.in_link = true;
  st.inlines(out, l.content);
  // Plain false is the right value to go back to, because this point is reached only when the flag
  // was false on entry.
  st.in_link = false;
  out += "</a>";
}

void cite(State& st, std::string& out, const ast::Cite& c) {
  if (is_xhtml1_like(st.flavor)) {
    out += "<span class=\"citation\">";
  } else {
    std::string ids;
    for (const auto& citation : *c.citations) {
      // Puts a space before each identifier but the first, even when those before it are empty: an
      // empty one followed by "b" gives " b".
      if (!ids.empty() || &citation != &c.citations->front()) ids += ' ';
      ids += citation.citationId;
    }
    out += "<span class=\"citation\"";
    out += kSpaceMarker;
    out += "data-cites=\"";
    escape_into(out, ids, true, true);
    out += "\">";
  }
  st.inlines(out, c.content);
  out += "</span>";
}

// Classes that `span` turns into elements of the same name; the comparison is exact, so "Kbd"
// stays a class.
bool is_tag_class(std::string_view c) { return c == "kbd" || c == "dfn" || c == "mark"; }

// XHTML 1.1, the markup of EPUB 2, has no `u` element; the book's stylesheet
// underlines this class instead.
void underline_open(std::string& out, HtmlFlavor flavor) {
  if (flavor != HtmlFlavor::Epub2) {
    out += "<u>";
    return;
  }
  out += "<span";
  out += kSpaceMarker;
  out += "class=\"underline\">";
}
// Must be given the same flavour as `underline_open`, or the end tag will not match the start tag.
std::string_view underline_close(HtmlFlavor flavor) {
  return flavor == HtmlFlavor::Epub2 ? "</span>" : "</u>";
}

// Works on a copy of the attributes, since "underline" is taken out of the classes and written as
// markup directly around the content, inside the other tags.
void span(State& st, std::string& out, const ast::Span& s) {
  ast::Attr attr = *s.attr;
  bool underline = std::erase(attr.classes, "underline") > 0;
  auto content = [&] {
    if (underline) underline_open(out, st.flavor);
    st.inlines(out, s.content);
    if (underline) out += underline_close(st.flavor);
  };
  // These views point into `attr.classes`, which must not change from here on.
  std::vector<std::string_view> tags;
  for (const auto& c : attr.classes)
    if (is_tag_class(c)) tags.push_back(c);
  if (!tags.empty()) {
    // The first tag class becomes the outer element and carries the identifier, the pairs and the
    // other classes; further tag classes nest inside it bare. The classes "kbd", "foo" and "mark"
    // give a kbd element with class "foo" holding a mark element.
    ast::Attr outer{attr.identifier, {}, attr.attributes};
    for (const auto& c : attr.classes)
      if (!is_tag_class(c)) outer.classes.push_back(c);
    out += '<';
    out += tags.front();
    helpers::render_attr_into(out, outer, false, st.flavor);
    out += '>';
    for (std::size_t i = 1; i < tags.size(); ++i) {
      out += '<';
      out += tags[i];
      out += '>';
    }
    content();
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
      out += "</";
      out += *it;
      out += '>';
    }
    return;
  }
  // With "underline" as its only attribute the span needs no element of its own. A span with no
  // attributes at all still gets its tags.
  bool bare = attr.identifier.empty() && attr.classes.empty() && attr.attributes.empty();
  if (underline && bare) {
    content();
    return;
  }
  out += "<span";
  helpers::render_attr_into(out, attr, false, st.flavor);
  out += '>';
  content();
  out += "</span>";
}

// Writes only the reference into `out`; the note's text goes to `st.notes`, which
// `push_footnote_section` appends after the body. Both still hold their markers, as reflow runs
// once over the whole.
void note(State& st, std::string& out, const ast::Note& n) {
  // The slot is taken before the body is written, so that a note inside
  // this one is numbered and listed after it.
  const std::size_t slot = st.notes.size();
  // The slot is kept as an index because notes inside the body append to the same list. Numbers
  // are the index plus one, so the first note is 1.
  st.notes.emplace_back();
  std::string number = std::to_string(slot + 1);
  std::string_view prefix = st.flavor == HtmlFlavor::Slides ? "#/" : "#";
  const char sm = kSpaceMarker;
  auto cat = [](std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto p : parts) s += p;
    return s;
  };
  // Built with an explicit length, since the marker is a null byte and a view made from a string
  // literal would end before it.
  std::string_view m(&sm, 1);
  if (st.flavor == HtmlFlavor::Epub3) {
    std::string body;
    st.blocks(body, n.content);
    st.notes[slot] = cat({"<aside", m, "epub:type=\"footnote\"", m, "role=\"doc-footnote\"", m,
                          "id=\"fn", number, "\">\n", body, "\n</aside>"});
    out += cat({"<a", m, "href=\"", prefix, "fn", number, "\"", m, "class=\"footnote-ref\"", m,
                "id=\"fnref", number, "\"", m, "epub:type=\"noteref\"", m,
                "role=\"doc-noteref\">", number, "</a>"});
    return;
  }
  if (st.flavor == HtmlFlavor::Epub2) {
    // The back link opens the note here, so it ends in a full stop and a space; `note_body_epub2`
    // trims that space when the link stands in a paragraph alone.
    std::string back = cat({"<a", m, "href=\"", prefix, "fnref", number, "\"", m,
                            "class=\"footnote-back\">", number, "</a>. "});
    std::string body = st.note_body_epub2(n.content, back);
    st.notes[slot] = cat({"<div", m, "id=\"fn", number, "\">\n", body, "\n</div>"});
    out += cat({"<a", m, "href=\"", prefix, "fn", number, "\"", m, "class=\"footnote-ref\"", m,
                "id=\"fnref", number, "\">", number, "</a>"});
    return;
  }
  // Both EPUB flavours have returned by now, so this leaves the roles out for Xhtml1 only.
  bool roles = st.flavor != HtmlFlavor::Xhtml1;
  // U+FE0E asks for the arrow before it to be shown as text rather than as an emoji.
  std::string backlink =
      cat({"<a", m, "href=\"", prefix, "fnref", number, "\"", m, "class=\"footnote-back\"",
           roles ? cat({m, "role=\"doc-backlink\""}) : "", ">\u21A9\uFE0E</a>"});
  std::string body;
  const ast::Blocks& list = n.content;
  const ast::Block* last = list.empty() ? nullptr : &list.back();
  const ast::Inlines* last_inlines = nullptr;
  bool last_para = false;
  if (last) {
    if (const auto* p = std::get_if<ast::Plain>(last)) last_inlines = &p->content;
    if (const auto* p = std::get_if<ast::Para>(last)) {
      last_inlines = &p->content;
      last_para = true;
    }
  }
  // A closing Plain or Para is written by hand so that the back link lands inside it, before any
  // end tag. After another kind of block, or in an empty note, the link follows on its own.
  if (last_inlines) {
    st.blocks(body, std::span(list).first(list.size() - 1));
    helpers::append_trailing_newline(body);
    if (last_para) body += "<p>";
    st.inlines(body, *last_inlines);
    body += backlink;
    if (last_para) body += "</p>";
  } else {
    st.blocks(body, list);
    helpers::append_trailing_newline(body);
    body += backlink;
  }
  st.notes[slot] = cat({"<li", m, "id=\"fn", number, "\">", body, "</li>"});
  out += cat({"<a", m, "href=\"", prefix, "fn", number, "\"", m, "class=\"footnote-ref\"", m,
              "id=\"fnref", number, "\"", roles ? cat({m, "role=\"doc-noteref\""}) : "",
              "><sup>", number, "</sup></a>"});
}

}  // namespace

// `State::inlines` writes runs of Str and Space itself and calls this for the other kinds, so the
// Str and Space branches must give the same bytes as `write_plain_run`. A kind without a branch
// writes nothing.
void State::inline_(std::string& out, const ast::Inline& i) {
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, ast::Str>) {
          // Only the bytes added from here on have their spaces marked; earlier output may hold
          // plain spaces that must stay, such as those of code or attribute values.
          const std::size_t start = out.size();
          escape_into(out, node.text, quote_text, false);
          spaces_to_markers(out, start);
        } else if constexpr (std::is_same_v<T, ast::Emph>) {
          tagged(*this, out, "em", node.content);
        } else if constexpr (std::is_same_v<T, ast::Underline>) {
          underline_open(out, flavor);
          inlines(out, node.content);
          out += underline_close(flavor);
        } else if constexpr (std::is_same_v<T, ast::Strong>) {
          tagged(*this, out, "strong", node.content);
        } else if constexpr (std::is_same_v<T, ast::Strikeout>) {
          tagged(*this, out, "del", node.content);
        } else if constexpr (std::is_same_v<T, ast::Superscript>) {
          tagged(*this, out, "sup", node.content);
        } else if constexpr (std::is_same_v<T, ast::Subscript>) {
          tagged(*this, out, "sub", node.content);
        } else if constexpr (std::is_same_v<T, ast::SmallCaps>) {
          out += "<span";
          out += kSpaceMarker;
          out += "class=\"smallcaps\">";
          inlines(out, node.content);
          out += "</span>";
        } else if constexpr (std::is_same_v<T, ast::Quoted>) {
          bool single = node.quote_type == ast::QuoteType::SingleQuote;
          out += single ? "\u2018" : "\u201C";
          inlines(out, node.content);
          out += single ? "\u2019" : "\u201D";
        } else if constexpr (std::is_same_v<T, ast::Cite>) {
          cite(*this, out, node);
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          code(*this, out, node);
        } else if constexpr (std::is_same_v<T, ast::Space>) {
          out += kSpaceMarker;
        } else if constexpr (std::is_same_v<T, ast::SoftBreak>) {
          // Becomes a line feed in Preserve mode and is treated like a space otherwise.
          out += kSoftBreakMarker;
        } else if constexpr (std::is_same_v<T, ast::LineBreak>) {
          out += "<br />\n";
        } else if constexpr (std::is_same_v<T, ast::Math>) {
          math(*this, out, node);
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          // Raw markup is not escaped, and raw text of other formats is dropped.
          if (helpers::is_html_format(node.format->name)) helpers::protect_into(out, node.text);
        } else if constexpr (std::is_same_v<T, ast::Link>) {
          link(*this, out, node);
        } else if constexpr (std::is_same_v<T, ast::Image>) {
          out += image(*node.attr(), node.content, *node.target(), flavor);
        } else if constexpr (std::is_same_v<T, ast::Note>) {
          note(*this, out, node);
        } else if constexpr (std::is_same_v<T, ast::Span>) {
          span(*this, out, node);
        }
      },
      i.variant());
}

}  // namespace velto_writers::html
