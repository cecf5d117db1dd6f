// The inline side of the HTML converter.
#include <algorithm>

#include "velto-readers/src/html/convert.hpp"
#include "velto-readers/src/html/convert/smart.hpp"
#include "velto-readers/src/mathml/html_tree.hpp"

namespace velto_readers::html::convert {

namespace {

using velto_core::Extension;
using namespace helpers;
using classify::InlineKind;

// The function of the same name in helpers.cpp sits in an unnamed namespace and cannot be reached
// from here.
bool is_break(const ast::Inline& in) {
  return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in);
}

}  // namespace

// Starts from an empty list, so a break at the edge of the children is not weighed against what
// precedes the element. Callers that care about the edges, such as push_spaced and anchor, handle
// them afterwards.
ast::Inlines Converter::build_inlines(std::span<const tree::Node> children) {
  ast::Inlines out;
  for (const tree::Node& c : children) append_inline(c, out);
  return out;
}

void Converter::append_inline(const tree::Node& node, ast::Inlines& out) {
  if (auto* c = std::get_if<tree::Comment>(&node)) {
    // Outside raw mode a comment leaves no trace, and the text on either side of it can join into
    // one Str.
    if (raw_mode()) out.emplace_back(ast::RawInline{{"html"}, c->text});
    return;
  }
  if (auto* t = std::get_if<tree::Text>(&node)) {
    const bool smart = has(Extension::Smart);
    const smart::MathDelimiters math{has(Extension::TexMathDollars), has(Extension::TexMathSingleBackslash),
                                     has(Extension::TexMathDoubleBackslash)};
    // Inside code the text goes to emit_code when smart punctuation or a form of TeX math is on;
    // with neither, it falls through to push_text like ordinary text.
    if (in_code && (smart || math.any())) {
      smart::emit_code(smart::Items(t->text, math), smart, out);
    } else if (!in_code && smart) {
      smart::Items items(t->text, math);
      // The items come from this one text node. Its results go through absorb rather than
      // push_back so that they join a Str or break left by the node before.
      for (ast::Inline& i : smart::resolve_smart(items, 0, items.size())) absorb(out, std::move(i));
    } else if (!in_code && math.any()) {
      smart::emit_math_only(smart::Items(t->text, math), out);
    } else {
      push_text(out, t->text);
    }
    return;
  }
  // The dereference relies on a node that is neither comment nor text being an element.
  const tree::Element& e = *node.element();
  // Must come before inline_element, which would otherwise take the element; outside raw mode it
  // does, and unknown_inline has a branch that reads a formula as plain text.
  if (raw_mode() && e.name == "math") {
    math_element(e, out);
    return;
  }
  inline_element(e, out);
}

// MathML in raw mode: its TeX, display when the page asks for a block.
void Converter::math_element(const tree::Element& e, ast::Inlines& out) {
  std::string tex = mathml::to_tex(e);
  if (tex.empty()) return;
  // A missing display attribute is an empty optional and so unequal to block, which makes the
  // formula inline.
  bool block = tree::attr_value(e, "display") == std::optional<std::string>("block");
  out.emplace_back(ast::Math{block ? ast::MathType::DisplayMath : ast::MathType::InlineMath, std::move(tex)});
}

// Converts the children and wraps them, moving a leading and a trailing
// break out of the formatting.
template <class Wrap>
void Converter::push_spaced(const tree::Element& e, ast::Inlines& out, Wrap wrap) {
  // A strong element holding " a " becomes Space, Strong a, Space. Breaks inside the formatting
  // would otherwise hide that it touches its neighbours' white space. An element without content
  // still reaches wrap with an empty list.
  ast::Inlines content = build_inlines(e.children);
  std::optional<ast::Inline> leading, trailing;
  // The edge breaks are copied before trimming removes them; content that is a single break fills
  // both.
  if (!content.empty() && is_break(content.front())) leading = content.front();
  if (!content.empty() && is_break(content.back())) trailing = content.back();
  content = trim_inlines(std::move(content));
  // absorb drops this break when the list already ends in one, so a space before the element and
  // one inside it count once.
  if (leading) absorb(out, std::move(*leading));
  wrap(out, std::move(content));
  if (trailing) absorb(out, std::move(*trailing));
}

void Converter::inline_element(const tree::Element& e, ast::Inlines& out) {
  // Makes the wrap argument for push_spaced from a constructor. It captures the function pointer
  // by value, so the result may outlive this call. Two strong elements side by side become one
  // Strong; a space between them keeps them apart, because merging looks at the last inline alone.
  auto merged = [](ast::Inline (*make)(ast::Inlines)) {
    return [make](ast::Inlines& o, ast::Inlines content) { merge_adjacent_formatting(o, make(std::move(content))); };
  };
  auto cls = classify::inline_kind(e.name);
  switch (cls.kind) {
    case InlineKind::Emphasis: push_spaced(e, out, merged(&ast::Inline::Emph)); return;
    case InlineKind::Strong: push_spaced(e, out, merged(&ast::Inline::Strong)); return;
    case InlineKind::Strikeout: push_spaced(e, out, merged(&ast::Inline::Strikeout)); return;
    case InlineKind::Underline: push_spaced(e, out, merged(&ast::Inline::Underline)); return;
    case InlineKind::Superscript: push_spaced(e, out, merged(&ast::Inline::Superscript)); return;
    case InlineKind::Subscript: push_spaced(e, out, merged(&ast::Inline::Subscript)); return;
    case InlineKind::Quotation:
      // Quotations are appended without merging, so two in a row keep their own quotation marks.
      push_spaced(e, out, [](ast::Inlines& o, ast::Inlines content) {
        o.emplace_back(ast::Quoted{ast::QuoteType::DoubleQuote, std::move(content)});
      });
      return;
    case InlineKind::LineBreak: out.emplace_back(ast::LineBreak{}); return;
    case InlineKind::Span: {
      ast::Inlines content = build_inlines(e.children);
      if (!has(Extension::NativeSpans)) {
        // The children replace the element as they are, without absorb, so a Str at the seam is
        // not joined to the one before.
        for (ast::Inline& i : content) out.push_back(std::move(i));
      } else if (is_small_caps(e)) {
        out.emplace_back(ast::SmallCaps{std::move(content)});
      } else {
        out.emplace_back(ast::Span{extract_attr(e), std::move(content)});
      }
      return;
    }
    case InlineKind::DirectionOverride: {
      ast::Inlines content = build_inlines(e.children);
      // The direction is the one attribute carried over; without it the wrapper has no meaning
      // left and its children take its place.
      if (auto dir = tree::attr_value(e, "dir")) {
        out.emplace_back(ast::Span{ast::make_attr({}, {}, {{"dir", *dir}}), std::move(content)});
      } else {
        for (ast::Inline& i : content) out.push_back(std::move(i));
      }
      return;
    }
    case InlineKind::Phrase: {
      ast::Attr attr = extract_attr(e);
      // The tag name becomes the first class, which keeps the kind of phrase known once the
      // element is a Span.
      attr.classes.insert(attr.classes.begin(), std::string(e.name));
      out.emplace_back(ast::Span{std::move(attr), build_inlines(e.children)});
      return;
    }
    case InlineKind::Code:
      // An empty class from the table means none, so the element keeps its own classes in
      // code_inline.
      code_inline(e, out, cls.code_class.empty() ? std::nullopt : std::optional(cls.code_class));
      return;
    case InlineKind::Anchor: anchor(e, out); return;
    case InlineKind::Image: out.push_back(image(e)); return;
    // The whole element is kept as raw HTML whatever the mode, without asking raw_mode.
    case InlineKind::Style: out.emplace_back(ast::RawInline{{"html"}, tree::serialize_element(e)}); return;
    case InlineKind::Script:
      // The script text is taken whole as the formula, without splitting it into words. Scripts of
      // other types vanish.
      if (auto math = math_script_type(e)) out.emplace_back(ast::Math{*math, tree::collect_text(e)});
      return;
    case InlineKind::Input:
      // A box outside a list item, or another kind of input, yields nothing. The presence of
      // checked decides between the crossed and the empty box, not its value, and the Space
      // separates the box from the item text.
      if (is_checkbox(e) && in_list_item) {
        out.emplace_back(ast::Str{tree::attr_value(e, "checked") ? "\u2612" : "\u2610"});
        out.emplace_back(ast::Space{});
      }
      return;
    case InlineKind::Unlisted: unknown_inline(e, out); return;
  }
}

// An element the converter has no meaning for: kept as raw tags around its
// content in raw mode, unwrapped otherwise.
void Converter::unknown_inline(const tree::Element& e, ast::Inlines& out) {
  if (raw_mode() && !classify::block_kind(e.name)) {
    // An end tag without a start has no content, so its closing tag is all there is to write.
    if (e.end_only) {
      out.emplace_back(ast::RawInline{{"html"}, close_tag(e.name)});
      return;
    }
    out.emplace_back(ast::RawInline{{"html"}, open_tag(e)});
    if (e.void_tag) return;
    // Content goes into the same list as the tags, so the raw tags and what they enclose end up as
    // siblings.
    for (const tree::Node& c : e.children) append_inline(c, out);
    // The closing tag is written when the element is marked closed, so the raw output does not
    // gain a tag the page left out.
    if (e.closed) out.emplace_back(ast::RawInline{{"html"}, close_tag(e.name)});
    return;
  }
  if (e.name == "math" || e.name == "svg") {
    bool apart = false;
    // Keeps the text around a formula from running into it: a, a formula with x and + in elements
    // of their own, then b reads as "a x + b".
    if (!out.empty() && !is_break(out.back())) out.emplace_back(ast::Space{});
    foreign_text(e, out, apart);
    if (!out.empty() && !is_break(out.back())) out.emplace_back(ast::Space{});
    return;
  }
  // A block inside inline markup still starts and ends a line.
  const bool block = classify::block_kind(e.name) || classify::is_block_level(e.name);
  // No break is added at the start of the list or after an existing break, so a block that comes
  // first adds no empty line.
  if (block && !out.empty() && !is_break(out.back())) out.emplace_back(ast::SoftBreak{});
  for (const tree::Node& c : e.children) append_inline(c, out);
  if (block && !out.empty() && !is_break(out.back())) out.emplace_back(ast::SoftBreak{});
}

// The text of a formula or drawing read as text: each of its elements is a
// symbol or a label of its own, so their texts are kept apart by spaces.
void Converter::foreign_text(const tree::Element& e, ast::Inlines& out, bool& apart) {
  // The flag apart is shared by all levels of the recursion. It is set after an element and turned
  // into a Space when the next text or element starts, so no separator is added after the last
  // one. Two pieces of text in a row stay together, and comments leave the flag untouched.
  for (const tree::Node& c : e.children) {
    auto* t = std::get_if<tree::Text>(&c);
    const tree::Element* child = c.element();
    if (!t && !child) continue;
    if (apart && !out.empty() && !is_break(out.back())) out.emplace_back(ast::Space{});
    apart = false;
    if (t) {
      push_text(out, t->text);
    } else {
      foreign_text(*child, out, apart);
      apart = true;
    }
  }
}

void Converter::anchor(const tree::Element& e, ast::Inlines& out) {
  // Inside a note body the way back to the reference is dropped together with its content.
  if (in_note && notes::has_role(e, "doc-backlink")) return;
  // References inside a note body stay links, so that notes never copy
  // each other.
  if (!in_note && notes::has_role(e, "doc-noteref")) {
    auto href = tree::attr_value(e, "href");
    // The map compares without building a string, so the part after the # serves as the key
    // directly: #fn1 looks up fn1.
    auto body = href && href->starts_with('#') ? note_bodies.find(std::string_view(*href).substr(1))
                                               : note_bodies.end();
    // Three cases go on to become an ordinary link or span: no href, an href that does not start
    // with #, and an unknown note when unknown_refs_as_links is set. Otherwise an unknown note
    // becomes an empty one.
    if (href && href->starts_with('#') && !(body == note_bodies.end() && unknown_refs_as_links)) {
      if (body == note_bodies.end()) {
        out.emplace_back(ast::Note{});
      } else if (body->second.weight > copies_left) {
        copies_passed = true;
        out.emplace_back(ast::Note{});
      } else {
        copies_left -= body->second.weight;
        // The body is copied, not moved, because several references may name the same note.
        out.emplace_back(ast::Note{body->second.blocks});
      }
      return;
    }
  }
  ast::Inlines content = build_inlines(e.children);
  std::optional<ast::Inline> leading, trailing;
  if (!content.empty() && is_break(content.front())) {
    // Taking the break out at once means that content of a single break counts as leading and is
    // not seen again as trailing, unlike in push_spaced.
    leading = std::move(content.front());
    content.erase(content.begin());
  }
  if (!content.empty() && is_break(content.back())) {
    trailing = std::move(content.back());
    content.pop_back();
  }
  if (leading) out.push_back(std::move(*leading));
  out.push_back(anchor_link(e, std::move(content)));
  if (trailing) out.push_back(std::move(*trailing));
}

ast::Inline Converter::anchor_link(const tree::Element& e, ast::Inlines content) {
  ast::Attr attr = extract_attr(e, {"href", "title", "name"});
  // An id wins over a name, and an empty id counts as missing. The name is left out of the
  // attributes either way.
  if (attr.identifier.empty())
    if (const std::string_view* name = tree::find_attr(e, "name")) attr.identifier = *name;
  // The presence of href decides, not its value: an empty href still makes a Link, while an anchor
  // without one becomes a Span that can carry the identifier as a target.
  if (const std::string_view* href = tree::find_attr(e, "href")) {
    const std::string_view* title = tree::find_attr(e, "title");
    return ast::Link{std::move(attr), std::move(content),
                     ast::Target{escape_uri(*href), std::string(title ? *title : std::string_view())}};
  }
  return ast::Span{std::move(attr), std::move(content)};
}

void Converter::code_inline(const tree::Element& e, ast::Inlines& out, std::optional<std::string_view> cls) {
  ast::Attr attr = extract_attr(e);
  // The class given by the caller replaces those of the element rather than joining them.
  if (cls) attr.classes = {std::string(*cls)};
  // Comments pass this test too, as they are not elements.
  bool text_only = std::all_of(e.children.begin(), e.children.end(),
                               [](const tree::Node& n) { return !n.element(); });
  bool text_runs = has(Extension::Smart) || has(Extension::TexMathDollars) ||
                   has(Extension::TexMathSingleBackslash) || has(Extension::TexMathDoubleBackslash);
  // With no child elements and no extension that reads text specially, the content can become one
  // Code directly. Otherwise it is built as inlines first, so that quotes, formulas and nested
  // markup are recognised.
  if (text_only && !text_runs) {
    std::string text;
    tree::gather_text(e.children, text);
    out.emplace_back(ast::Code{std::move(attr), collapse_ws(text)});
    return;
  }
  // Restoring the saved value instead of false keeps the flag set for the rest of an outer code
  // element when one is nested in another.
  bool saved = in_code;
  in_code = true;
  ast::Inlines content = build_inlines(e.children);
  in_code = saved;
  smart::codify(out, std::move(content), attr);
}

ast::Inlines inlines_from_nodes(std::span<const tree::Node> nodes) {
  // A fresh converter holds no notes, so a note reference to a # target comes out as an empty Note
  // here.
  Converter c;
  c.keep_raw = true;
  ast::Inlines out;
  for (const tree::Node& n : nodes) c.append_inline(n, out);
  // Trimming waits until all nodes are in, so breaks between them survive and just those at the
  // two ends go.
  return trim_inlines(std::move(out));
}

}  // namespace velto_readers::html::convert
