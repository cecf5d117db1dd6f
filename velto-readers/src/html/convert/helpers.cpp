/*
 * Turns text, attributes and elements of the tree into model values, and keeps inline lists tidy
 * while they grow. Text enters through push_text, which hands words to push_str and white-space
 * runs to push_break; absorb does the same for inlines already built, so strings join and breaks
 * do not pile up. A pending list ends in flush, which trims it into a Plain, and fix_plains may
 * later turn the Plains of a block list into Paras. No state is held between calls: the last
 * element of the list passed in is the context the appending routines look at.
 */
#include "velto-readers/src/html/convert/helpers.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/uri_escape.hpp"

namespace velto_readers::html::convert::helpers {

namespace {

namespace unicode = velto_ast::unicode;

// ASCII white space alone, so a no-break space stays part of its word. Bytes of multi-byte UTF-8
// characters cannot match, which makes scanning byte by byte sound.
bool is_html_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// A LineBreak does not count, so trimming keeps it and a Space may follow it.
bool is_break(const ast::Inline& in) {
  return std::holds_alternative<ast::Space>(in) || std::holds_alternative<ast::SoftBreak>(in);
}

// Splits at Unicode white space, dropping empty pieces.
std::vector<std::string> split_unicode_words(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  for (std::size_t i = 0; i < s.size();) {
    auto d = unicode::decode(s, i);
    if (unicode::is_white_space(d.code_point)) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has an unspecified value; clearing it makes it a fresh word.
      word.clear();
    } else {
      word.append(s, i, d.length);
    }
    i += d.length;
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Changes A to Z whatever the locale and passes other bytes through, so UTF-8 text stays intact.
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A Container walk promotes nothing; the others on the kinds they name.
bool promotes(const ast::Block& b, BlockMode mode) {
  if (mode == BlockMode::Container) return false;
  if (std::holds_alternative<ast::Para>(b) || std::holds_alternative<ast::CodeBlock>(b) ||
      std::holds_alternative<ast::BlockQuote>(b) || std::holds_alternative<ast::Header>(b))
    return true;
  // In an ItemBody a nested list is no reason to promote, so an item holding text and a sublist
  // keeps its Plain; the same pair in a Body becomes a Para and a list.
  return mode == BlockMode::Body &&
         (std::holds_alternative<ast::OrderedList>(b) || std::holds_alternative<ast::BulletList>(b));
}

}  // namespace

// The pointer leads into the inline itself, so it goes stale once that inline is replaced or the
// list holding it reallocates.
ast::Inlines* formatting_content(ast::Inline& in) {
  if (auto* x = std::get_if<ast::Emph>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Underline>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Strong>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Strikeout>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Superscript>(&in)) return &x->content;
  if (auto* x = std::get_if<ast::Subscript>(&in)) return &x->content;
  return nullptr;
}

// Extends a Str that ends the list, so text from neighbouring nodes forms one word: foo then bar
// gives foobar.
void push_str(ast::Inlines& out, std::string_view text) {
  if (!out.empty())
    if (auto* s = std::get_if<ast::Str>(&out.back())) {
      s->text.append(text);
      return;
    }
  out.emplace_back(ast::Str{std::string(text)});
}

// A soft break outranks a space: Space then soft leaves one SoftBreak, and SoftBreak then a space
// leaves the SoftBreak.
void push_break(ast::Inlines& out, bool soft) {
  if (!out.empty()) {
    if (std::holds_alternative<ast::SoftBreak>(out.back())) return;
    if (std::holds_alternative<ast::Space>(out.back())) {
      if (soft) out.back() = ast::SoftBreak{};
      return;
    }
  }
  if (soft)
    out.emplace_back(ast::SoftBreak{});
  else
    out.emplace_back(ast::Space{});
}

void push_text(ast::Inlines& out, std::string_view text) {
  std::size_t i = 0;
  // Each pass takes one whole run, of white space or of other characters, so i advances by at
  // least one. The text "a \n b" gives Str a, SoftBreak, Str b.
  while (i < text.size()) {
    std::size_t j = i;
    if (is_html_space(text[i])) {
      bool soft = false;
      for (; j < text.size() && is_html_space(text[j]); ++j) soft = soft || text[j] == '\n';
      push_break(out, soft);
    } else {
      while (j < text.size() && !is_html_space(text[j])) ++j;
      push_str(out, text.substr(i, j - i));
    }
    i = j;
  }
}

void absorb(ast::Inlines& out, ast::Inline in) {
  if (auto* s = std::get_if<ast::Str>(&in)) {
    push_str(out, s->text);
  } else if (std::holds_alternative<ast::Space>(in)) {
    // A Space is dropped after either kind of break; after a SoftBreak this keeps the softer one.
    if (out.empty() || !is_break(out.back())) out.push_back(std::move(in));
  } else if (std::holds_alternative<ast::SoftBreak>(in)) {
    push_break(out, true);
  } else {
    out.push_back(std::move(in));
  }
}

void merge_adjacent_formatting(ast::Inlines& out, ast::Inline in) {
  // Equal kinds are not enough: two Str or two Link also share an index, and formatting_content
  // returns null for them, so they are appended unmerged.
  if (!out.empty() && out.back().index() == in.index()) {
    ast::Inlines* last = formatting_content(out.back());
    ast::Inlines* next = formatting_content(in);
    if (last && next) {
      // Contents are moved over one by one without joining strings, so Emph a and Emph b give one
      // Emph holding two Str.
      for (ast::Inline& x : *next) last->push_back(std::move(x));
      return;
    }
  }
  out.push_back(std::move(in));
}

ast::Inlines trim_inlines(ast::Inlines inlines) {
  std::size_t b = 0;
  while (b < inlines.size() && is_break(inlines[b])) ++b;
  // The end stops at b, so a list of nothing but breaks gives an empty range and both erasures
  // together empty it.
  std::size_t e = inlines.size();
  while (e > b && is_break(inlines[e - 1])) --e;
  if (b == 0 && e == inlines.size()) return inlines;
  // The tail goes first because erasing the front would shift the position e refers to.
  inlines.erase(inlines.begin() + static_cast<std::ptrdiff_t>(e), inlines.end());
  inlines.erase(inlines.begin(), inlines.begin() + static_cast<std::ptrdiff_t>(b));
  return inlines;
}

void flush(ast::Inlines& pending, ast::Blocks& out) {
  ast::Inlines taken = trim_inlines(std::move(pending));
  // The caller goes on filling the same list, so it must be empty again after the move.
  pending.clear();
  if (!taken.empty()) out.emplace_back(ast::Plain{std::move(taken)});
}

// Promotion is all or nothing: one block that promotes turns every Plain in the list into a Para.
// In a Body, Plain, CodeBlock, Plain becomes Para, CodeBlock, Para; two Plains alone stay as they
// are.
ast::Blocks fix_plains(ast::Blocks blocks, BlockMode mode) {
  if (std::none_of(blocks.begin(), blocks.end(), [&](const ast::Block& b) { return promotes(b, mode); }))
    return blocks;
  for (ast::Block& b : blocks)
    if (auto* p = std::get_if<ast::Plain>(&b)) b = ast::Para{std::move(p->content)};
  return blocks;
}

ast::Attr extract_attr(const tree::Element& element, std::initializer_list<std::string_view> skip) {
  ast::Attr attr;
  // Names are compared in full before the data- prefix is cut, so data-id becomes the attribute id
  // and leaves the identifier alone, and skip must list names as the element has them.
  for (const auto& [name, value] : element.attrs) {
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    if (name == "id") {
      attr.identifier = value;
    } else if (name == "class") {
      attr.classes = split_unicode_words(value);
    } else {
      std::string_view key = name;
      if (key.starts_with("data-")) key.remove_prefix(5);
      attr.attributes.emplace_back(std::string(key), value);
    }
  }
  return attr;
}

// The identifier of the target wins when it has one. Classes and attributes of the other are
// appended without looking for duplicates.
void merge_attr(ast::Attr& target, ast::Attr other) {
  if (target.identifier.empty()) target.identifier = std::move(other.identifier);
  for (auto& c : other.classes) target.classes.push_back(std::move(c));
  for (auto& kv : other.attributes) target.attributes.push_back(std::move(kv));
}

ast::Attr div_attr(const tree::Element& element, bool tag_as_class) {
  ast::Attr attr = extract_attr(element);
  // The tag name goes in front: a section with class a gets the classes section, a.
  if (tag_as_class) attr.classes.insert(attr.classes.begin(), std::string(element.name));
  return attr;
}

// The three attributes that become URL, title and description are left out of the Attr so they do
// not appear twice. A missing one counts as empty, and the alt text is split into words and
// breaks.
ast::Inline image(const tree::Element& element) {
  ast::Target target{escape_uri(tree::attr_value(element, "src").value_or("")),
                     tree::attr_value(element, "title").value_or("")};
  ast::Inlines alt;
  push_text(alt, tree::attr_value(element, "alt").value_or(""));
  return ast::Image{extract_attr(element, {"src", "title", "alt"}), std::move(alt), std::move(target)};
}

ast::ListAttributes list_attributes(const tree::Element& element) {
  ast::ListAttributes la;
  if (auto start = tree::attr_value(element, "start")) {
    std::string_view v = tree::trim_white_space(*start);
    bool negative = false;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
      negative = v[0] == '-';
      // The sign is taken off by hand because from_chars does not accept a plus.
      v.remove_prefix(1);
    }
    // from_chars would stop at the first non-digit and accept 3a as 3, so the whole rest has to be
    // digits.
    bool digits = !v.empty() && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::int64_t n = 0;
    // A number too long for 64 bits fails here and leaves the default start, as does one outside
    // the 32-bit range below. Since n is not negative before the sign is applied, negating it
    // cannot overflow.
    if (digits && std::from_chars(v.data(), v.data() + v.size(), n).ec == std::errc{}) {
      if (negative) n = -n;
      if (n >= INT32_MIN && n <= INT32_MAX) la.start = n;
    }
  }
  // Case matters here, as a and A name different styles. Longer or unknown values keep the
  // default.
  if (auto type = tree::attr_value(element, "type"); type && type->size() == 1) {
    switch ((*type)[0]) {
      case '1': la.style = ast::ListNumberStyle::Decimal; break;
      case 'a': la.style = ast::ListNumberStyle::LowerAlpha; break;
      case 'A': la.style = ast::ListNumberStyle::UpperAlpha; break;
      case 'i': la.style = ast::ListNumberStyle::LowerRoman; break;
      case 'I': la.style = ast::ListNumberStyle::UpperRoman; break;
      default: break;
    }
  }
  return la;
}

// Matches by prefix, ignoring ASCII case: math/tex gives inline math, and math/tex; mode=display
// gives display math.
std::optional<ast::MathType> math_script_type(const tree::Element& element) {
  auto type = tree::attr_value(element, "type");
  if (!type) return std::nullopt;
  std::string lower = ascii_lower(*type);
  if (!lower.starts_with("math/tex")) return std::nullopt;
  return lower.find("mode=display") != std::string::npos ? ast::MathType::DisplayMath
                                                         : ast::MathType::InlineMath;
}

bool is_small_caps(const tree::Element& element) {
  for (const auto& [name, value] : element.attrs) {
    if (name != "class") continue;
    // The class must match exactly, while the font-variant value below is compared without regard
    // to ASCII case.
    auto words = split_unicode_words(value);
    if (std::find(words.begin(), words.end(), "smallcaps") != words.end()) return true;
  }
  auto style = tree::attr_value(element, "style");
  if (!style) return false;
  auto variant = tree::style_property(*style, "font-variant");
  return variant && ascii_lower(*variant) == "small-caps";
}

bool is_checkbox(const tree::Element& element) {
  if (element.name != "input") return false;
  auto type = tree::attr_value(element, "type");
  return type && ascii_lower(*type) == "checkbox";
}

// Tests the node itself, then descends through its children, stopping at the first hit; text and
// comments count as no.
bool contains_checkbox(const tree::Node& node) {
  const tree::Element* e = node.element();
  if (!e) return false;
  if (is_checkbox(*e)) return true;
  return std::any_of(e->children.begin(), e->children.end(),
                     [](const tree::Node& c) { return contains_checkbox(c); });
}

std::string escape_uri(std::string_view text) {
  return uri_escape::escape_uri(text, uri_escape::WhiteSpace::Unicode);
}

std::string collapse_ws(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (is_html_space(text[i])) {
      // A run becomes one space at the ends too, so nothing is trimmed: " a\n b " gives " a b ".
      out.push_back(' ');
      while (i < text.size() && is_html_space(text[i])) ++i;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string open_tag(const tree::Element& element) {
  std::string out = "<" + std::string(element.name);
  for (const auto& [name, value] : element.attrs) {
    out.append(" ").append(name);
    // An empty value is written as the bare name, so checked="" comes out as checked.
    if (value.empty()) continue;
    out.append("=\"");
    tree::append_escaped_value(out, value);
    out.push_back('"');
  }
  out.push_back('>');
  return out;
}

std::string close_tag(std::string_view name) { return "</" + std::string(name) + ">"; }

}  // namespace velto_readers::html::convert::helpers
