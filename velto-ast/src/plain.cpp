/*
 * Reduces inline trees to plain text or to a simpler inline list, and turns text into identifiers
 * and lookup keys. The two flattening walks share the same classification of elements (leaf,
 * space-like, wrapper) and keep their position on an explicit stack of cursors. The slug functions
 * take text that is already flat: pure ASCII goes through byte loops, anything else is lower-cased
 * into code points first and filtered by Unicode class. The fast and general paths apply the same
 * rules, so a change to one must be made in the other.
 */
#include "velto-ast/src/plain.hpp"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_ast::ast {
namespace {

namespace uc = velto_ast::unicode;

// The inline list a wrapper element holds, or nullptr for leaves and for the
// elements whose content does not count (raw inlines, notes).
const Inlines* wrapped(const Inline& in) {
  return std::visit(
      [](const auto& v) -> const Inlines* {
        using T = std::decay_t<decltype(v)>;
        // An element type missing from this list still compiles and falls to nullptr, so its
        // content silently vanishes from the flattened output.
        if constexpr (std::is_same_v<T, Emph> || std::is_same_v<T, Underline> ||
                      std::is_same_v<T, Strong> || std::is_same_v<T, Strikeout> ||
                      std::is_same_v<T, Superscript> || std::is_same_v<T, Subscript> ||
                      std::is_same_v<T, SmallCaps> || std::is_same_v<T, Span> ||
                      std::is_same_v<T, Quoted> || std::is_same_v<T, Cite> ||
                      std::is_same_v<T, Link> || std::is_same_v<T, Image>) {
          return &v.content;
        } else {
          return nullptr;
        }
      },
      in.variant());
}

// The text a leaf contributes, or none when it contributes nothing.
// Spaces and breaks are handled by the callers.
std::optional<std::string_view> leaf_text(const Inline& in) {
  // The view borrows from the element and lasts only as long as it does. An empty `Str` gives an
  // engaged optional holding empty text, which is distinct from none.
  if (const auto* s = std::get_if<Str>(&in)) return s->text;
  if (const auto* c = std::get_if<Code>(&in)) return c->text.view();
  if (const auto* m = std::get_if<Math>(&in)) return m->text.view();
  return std::nullopt;
}

bool is_space_like(const Inline& in) {
  return std::holds_alternative<Space>(in) || std::holds_alternative<SoftBreak>(in) ||
         std::holds_alternative<LineBreak>(in);
}

// A position in one inline list; walking with an explicit stack keeps deep
// nesting off the call stack.
struct Cursor {
  const Inlines* list;
  std::size_t next;
};

bool is_letter(char32_t c) { return uc::is_letter(c); }

// Per-character lower case without context: a capital sigma is always σ.
std::u32string lower_chars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // One character can lower to several code points, so the mapping goes through a UTF-8 buffer
  // that is decoded again; `İ` becomes `i` plus a combining dot.
  std::string mapped;
  for (std::size_t i = 0; i < text.size();) {
    uc::Decoded d = uc::decode(text, i);
    i += d.length;
    mapped.clear();
    uc::append_lower(mapped, d.code_point);
    for (std::size_t k = 0; k < mapped.size();) {
      uc::Decoded m = uc::decode(mapped, k);
      out.push_back(m.code_point);
      k += m.length;
    }
  }
  return out;
}

bool is_ascii(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass the
  // test. Empty text counts as ASCII.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool ascii_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool ascii_lower_letter(char c) { return c >= 'a' && c <= 'z'; }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The slugs of ASCII text, by the same rules as the general forms below
// without decoding: headings are mostly ASCII, and ids are made of each.
Text ascii_slug(std::string_view text) {
  Text joined;
  bool in_word = false, separate = false;
  for (char raw : text) {
    char c = ascii_lower(raw);
    if (ascii_white(c)) {
      // A separator is only owed here and is written before the next kept character, so trailing
      // white space leaves nothing. Dropped characters don't touch the state: "a & b" gives "a-b".
      separate = separate || in_word;
      in_word = false;
    } else if (ascii_lower_letter(c) || ascii_digit(c) || c == '-' || c == '_' || c == '.') {
      if (separate) joined.push_back('-');
      separate = false;
      in_word = true;
      joined.push_back(c);
    }
  }
  // Digits and punctuation ahead of the first letter go too: "1. Intro to C++" is joined as
  // "1.-intro-to-c" and returned as "intro-to-c". Text without a letter gives an empty slug.
  std::size_t first = 0;
  while (first < joined.size() && !ascii_lower_letter(joined[first])) ++first;
  return joined.substr(first);
}

Text ascii_slug_gfm(std::string_view text) {
  Text out;
  for (char raw : text) {
    char c = ascii_lower(raw);
    if (ascii_lower_letter(c) || ascii_digit(c) || c == '-' || c == '_') {
      out.push_back(c);
    } else if (ascii_white(c)) {
      // Runs are not collapsed, unlike in `ascii_slug`: "a & b" gives "a--b".
      out.push_back('-');
    }
  }
  return out;
}

}  // namespace

// Appends to `out` without clearing it. Elements that are neither leaf, space-like nor wrapper are
// skipped.
void push_plain_text(const Inlines& inlines, Text& out) {
  std::vector<Cursor> stack{{&inlines, 0}};
  while (!stack.empty()) {
    Cursor& top = stack.back();
    if (top.next == top.list->size()) {
      stack.pop_back();
      continue;
    }
    // The cursor advances before any push, so the parent list resumes after the wrapper; a push
    // may also reallocate the stack and leave `top` dangling.
    const Inline& in = (*top.list)[top.next++];
    if (const auto t = leaf_text(in)) {
      out += *t;
    } else if (is_space_like(in)) {
      out += ' ';
    } else if (const Inlines* content = wrapped(in)) {
      stack.push_back({content, 0});
    }
  }
}

Text to_plain_text(const Inlines& inlines) {
  Text out;
  push_plain_text(inlines, out);
  return out;
}

// Appends one `Str` per leaf or space without merging neighbours. `out` must not be a list being
// walked, since growing it could move the elements under the cursors.
void push_plain_inlines(const Inlines& inlines, Inlines& out) {
  // Each frame appends to its own output list; a `Quoted` opens a frame whose
  // list becomes the content of the new `Quoted` when the frame ends.
  struct Frame {
    std::vector<Cursor> cursors;
    Inlines* out;
    Inlines quoted_content;
    QuoteType quote_type;
  };
  // Frames are held by pointer because `out` of a nested frame points at that frame's own
  // `quoted_content`, whose address must survive growth of this vector.
  std::vector<std::unique_ptr<Frame>> frames;
  frames.push_back(std::make_unique<Frame>(
      Frame{{{&inlines, 0}}, &out, {}, QuoteType::DoubleQuote}));
  while (!frames.empty()) {
    Frame& f = *frames.back();
    if (f.cursors.empty()) {
      std::unique_ptr<Frame> done = std::move(frames.back());
      frames.pop_back();
      // The outermost frame has no parent to hand a `Quoted` to; its output already went straight
      // into the caller's list.
      if (!frames.empty()) {
        frames.back()->out->push_back(
            Inline(Quoted{done->quote_type, std::move(done->quoted_content)}));
      }
      continue;
    }
    Cursor& top = f.cursors.back();
    if (top.next == top.list->size()) {
      f.cursors.pop_back();
      continue;
    }
    const Inline& in = (*top.list)[top.next++];
    if (const auto t = leaf_text(in)) {
      f.out->push_back(Inline(Str{Text(*t)}));
    } else if (is_space_like(in)) {
      f.out->push_back(Inline(Str{" "}));
    } else if (const auto* q = std::get_if<Quoted>(&in)) {
      // `out` can only be set once the frame has its final heap address, hence the null here and
      // the assignment after it.
      auto inner = std::make_unique<Frame>(Frame{{{&q->content, 0}}, nullptr, {}, q->quote_type});
      inner->out = &inner->quoted_content;
      frames.push_back(std::move(inner));
    } else if (const Inlines* content = wrapped(in)) {
      f.cursors.push_back({content, 0});
    }
  }
}

Inlines to_plain_inlines(const Inlines& inlines) {
  Inlines out;
  push_plain_inlines(inlines, out);
  return out;
}

Text slug(std::string_view text) {
  if (is_ascii(text)) return ascii_slug(text);
  // Retained characters, split into words at white space.
  std::vector<std::u32string> words(1);
  for (char32_t c : lower_chars(text)) {
    // Makes a no-break space a word separator without relying on how `is_white_space` classes it.
    if (c == 0xA0) c = U' ';
    if (uc::is_white_space(c)) {
      // A new word starts only after a non-empty one, so only the last word can be empty, and that
      // one is dropped after the loop.
      if (!words.back().empty()) words.emplace_back();
    } else if (is_letter(c) || uc::is_numeric(c) || c == U'-' || c == U'_' || c == U'.') {
      words.back().push_back(c);
    }
  }
  if (words.back().empty()) words.pop_back();
  std::u32string joined;
  for (const auto& w : words) {
    if (!joined.empty()) joined.push_back(U'-');
    joined += w;
  }
  // Any Unicode letter ends the trimming: "2 Élan Vital" is joined as "2-élan-vital" and becomes
  // "élan-vital".
  std::size_t first = 0;
  while (first < joined.size() && !is_letter(joined[first])) ++first;
  Text out;
  for (std::size_t i = first; i < joined.size(); ++i) uc::append_utf8(out, joined[i]);
  return out;
}

Text slug_gfm(std::string_view text) {
  if (is_ascii(text)) return ascii_slug_gfm(text);
  Text out;
  for (char32_t c : lower_chars(text)) {
    // Marks are kept so that a combining accent stays with its letter.
    if (uc::is_alphanumeric(c) || uc::is_mark(c) || c == U'-' || c == U'_') {
      uc::append_utf8(out, c);
    } else if (uc::is_white_space(c)) {
      out += '-';
    }
  }
  return out;
}

Text normalize_name(std::string_view text) {
  Text out;
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    auto d = uc::decode(text, i);
    i += d.length;
    if (uc::is_white_space(d.code_point)) {
      // A gap counts only once something has been written, and it is emitted only before a
      // following character, which trims both ends: "  Foo \t Bar " gives "foo bar".
      gap = !out.empty();
      continue;
    }
    if (gap) out += ' ';
    gap = false;
    uc::append_lower(out, d.code_point);
  }
  return out;
}

}  // namespace velto_ast::ast
