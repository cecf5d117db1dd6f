#include "velto-readers/src/commonmark/inline.hpp"

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/bytes.hpp"

namespace velto_readers::commonmark::inline_ {
namespace uni = velto_ast::unicode;
namespace ast = velto_ast::ast;

namespace {

bool is_ws(std::optional<char32_t> c) { return !c || uni::is_white_space(*c); }

bool is_alnum(std::optional<char32_t> c) {
  if (!c) return false;
  char32_t v = *c;
  if ((v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z') || (v >= '0' && v <= '9')) return true;
  return uni::is_alphabetic(v) || uni::is_numeric(v);
}

bool left_flanking(std::optional<char32_t> prev, std::optional<char32_t> next) {
  return !is_ws(next) && (!is_punctuation(next) || is_ws(prev) || is_punctuation(prev));
}

bool right_flanking(std::optional<char32_t> prev, std::optional<char32_t> next) {
  return !is_ws(prev) && (!is_punctuation(prev) || is_ws(next) || is_punctuation(next));
}

}  // namespace

void TextNode::append(std::string_view more) {
  if (!owned_) {
    own_.reserve(view_.size() + more.size());
    own_.assign(view_);
    owned_ = true;
  }
  own_.append(more);
}

void TextNode::append_slice(std::string_view more) {
  if (!owned_ && view_.data() + view_.size() == more.data()) {
    view_ = std::string_view(view_.data(), view_.size() + more.size());
  } else {
    append(more);
  }
}

void TextNode::drop_suffix(std::size_t n) {
  if (owned_) {
    own_.resize(own_.size() - n);
  } else {
    view_.remove_suffix(n);
  }
}

namespace {

// Where `collapse` cuts bracketed text: one byte into each "://" and "www.",
// then the end.  `at` is the first position looked at.
std::size_t next_cut(std::string_view text, std::size_t at) {
  std::size_t scheme = text.find("://", at);
  std::size_t www = text.find("www.", at);
  std::size_t first = std::min(scheme, www);
  return first == std::string_view::npos ? text.size() : first + 1;
}

}  // namespace

bool TextNode::mark_bracketed() {
  if (kind_ != Kind::Plain || next_cut(text(), 0) == text().size()) return false;
  kind_ = Kind::Bracketed;
  return true;
}

void push_str(Nodes& nodes, std::string_view text) {
  if (!nodes.empty()) {
    if (auto* t = std::get_if<TextNode>(&nodes.back()); t && !t->apart()) {
      t->append(text);
      return;
    }
  }
  nodes.emplace_back(TextNode{std::string(text)});
}

void push_slice(Nodes& nodes, std::string_view input_part) {
  if (!nodes.empty()) {
    if (auto* t = std::get_if<TextNode>(&nodes.back()); t && !t->apart()) {
      t->append_slice(input_part);
      return;
    }
  }
  nodes.emplace_back(std::in_place_type<TextNode>, TextNode::Slice{input_part});
}

void push_text(Nodes& nodes, char32_t c) { push_str(nodes, uni::encode(c)); }

void push_escaped(Nodes& nodes, char c) {
  if (!nodes.empty()) {
    if (auto* t = std::get_if<TextNode>(&nodes.back()); t && t->escaped()) {
      t->append(std::string_view(&c, 1));
      return;
    }
  }
  nodes.emplace_back(TextNode::escapes(c));
}

void push_reference(Nodes& nodes, std::string_view text) { nodes.emplace_back(TextNode::reference(text)); }

void push_line_ending(Nodes& nodes, bool hard_line_breaks, std::size_t written_blanks) {
  bool hard = false;
  if (!nodes.empty()) {
    if (auto* t = std::get_if<TextNode>(&nodes.back())) {
      std::string_view s = t->text();
      hard = s.size() >= 2 && s[s.size() - 1] == ' ' && s[s.size() - 2] == ' ';
      // The blanks written before the line end go, tabs among them; a tab
      // given by a reference stays, and so does the text an escape made of
      // a written blank.
      std::size_t tail = 0;
      while (tail < written_blanks && tail < s.size() &&
             (s[s.size() - 1 - tail] == ' ' || s[s.size() - 1 - tail] == '\t'))
        ++tail;
      std::size_t kept = std::min(s.find_last_not_of(' ') + 1, s.size() - tail);  // 0 when all blank
      if (kept == 0) {
        nodes.pop_back();
      } else {
        t->drop_suffix(s.size() - kept);
      }
    } else if (std::holds_alternative<LineBreakNode>(nodes.back())) {
      hard = true;
    }
  }
  if (hard || hard_line_breaks) {
    nodes.emplace_back(LineBreakNode{});
  } else {
    nodes.emplace_back(SoftBreakNode{});
  }
}

std::optional<char32_t> char_before(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos > text.size()) return std::nullopt;
  if (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
    return std::nullopt;
  }
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
  }
  auto d = uni::decode(text, start);
  if (start + d.length != pos) return std::nullopt;
  return d.code_point;
}

bool is_punctuation(std::optional<char32_t> c) {
  if (!c) return false;
  char32_t v = *c;
  if (v < 0x80) {
    return (v >= '!' && v <= '/') || (v >= ':' && v <= '@') || (v >= '[' && v <= '`') ||
           (v >= '{' && v <= '~');
  }
  using GC = uni::GeneralCategory;
  switch (uni::general_category(v)) {
    case GC::Pc: case GC::Pd: case GC::Ps: case GC::Pe: case GC::Pi: case GC::Pf: case GC::Po:
    case GC::Sm: case GC::Sc: case GC::Sk: case GC::So:
      return true;
    default:
      return false;
  }
}

Flags flanking(char32_t flavour, std::optional<char32_t> prev, std::optional<char32_t> next) {
  bool left = left_flanking(prev, next);
  bool right = right_flanking(prev, next);
  switch (flavour) {
    case '_':
      return {left && (!right || is_punctuation(prev)), right && (!left || is_punctuation(next))};
    case '~':
    case '^':
      return {!is_ws(next), !is_ws(prev)};
    default:
      return {left, right};
  }
}

Flags quote_flanking(std::optional<char32_t> prev, std::optional<char32_t> next) {
  return {left_flanking(prev, next) && !is_alnum(prev), right_flanking(prev, next) && !is_alnum(next)};
}

namespace {

// Spaces are counted eight bytes at a time where eight remain.  In
// `space_bytes` each byte of `chunk` that is a space has its top bit set
// and every other bit is clear (exactly: adding 0x7F to the low seven bits
// never carries into the next byte).
constexpr std::uint64_t kTopBits = 0x8080808080808080u;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
constexpr std::uint64_t kSpaces = 0x2020202020202020u;

std::uint64_t space_bytes(std::uint64_t chunk) {
  std::uint64_t x = chunk ^ kSpaces;
  return ~(((x & kLowBits) + kLowBits) | x) & kTopBits;
}

std::uint64_t load8(const char* p) {
  std::uint64_t chunk;
  std::memcpy(&chunk, p, 8);
  return chunk;
}

// The places in `text` where a space follows a non-space or the other way
// round.
std::size_t piece_edges(std::string_view text) {
  std::size_t edges = 0;
  std::size_t i = 1;
  if constexpr (std::endian::native == std::endian::little) {
    // Each chunk's spaces against the same bytes one place earlier; the
    // byte before the chunk comes in as the lowest.
    std::uint64_t before = text[0] == ' ' ? 0x80 : 0;
    for (; i + 8 <= text.size(); i += 8) {
      std::uint64_t spaces = space_bytes(load8(text.data() + i));
      std::uint64_t changed = spaces ^ ((spaces << 8) | before);
      // One bit per changed byte, at its lowest place: the product sums them.
      edges += static_cast<std::size_t>(((changed >> 7) * 0x0101010101010101u) >> 56);
      before = spaces >> 56;
    }
  }
  for (; i < text.size(); ++i) edges += (text[i] == ' ') != (text[i - 1] == ' ');
  return edges;
}

// The words and runs of spaces of `text`, appended without reserving.  A
// word's end is looked for eight bytes at a time while eight remain, and
// its text is made straight from the bytes (assigning into an empty word
// goes through the general replace).
void append_text_pieces(ast::Inlines& inlines, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    if (*p == ' ') {
      do ++p;
      while (p != end && *p == ' ');
      inlines.emplace_back(std::in_place_type<ast::Space>);
      continue;
    }
    const char* q = p + 1;
    if constexpr (std::endian::native == std::endian::little) {
      while (end - q >= 8) {
        if (std::uint64_t spaces = space_bytes(load8(q))) {
          q += std::countr_zero(spaces) / 8;
          goto word_end;
        }
        q += 8;
      }
    }
    while (q != end && *q != ' ') ++q;
  word_end:
    const auto len = static_cast<std::size_t>(q - p);
    auto& word = std::get<ast::Str>(inlines.emplace_back(std::in_place_type<ast::Str>).variant());
    word.text.resize_and_overwrite(len, [p, len](char* d, std::size_t) {
      velto_core::copy_bytes(d, p, len);
      return len;
    });
    p = q;
  }
}

// A check box and a space at the start of a run: the HTML writer looks for
// that box as a word of its own.
bool starts_with_box(std::string_view text) {
  // Compared in place: `starts_with` goes through a bounds-checked `substr`
  // the compiler keeps out of line.
  auto at_start = [text](std::string_view box) {
    return text.size() >= box.size() && std::memcmp(text.data(), box.data(), box.size()) == 0;
  };
  return at_start("\u2610 ") || at_start("\u2612 ");
}

// Where two spaces in a row first stand in `text`, or its size.  Sixteen
// (with SSE2) or eight bytes are tested at a time: each chunk's spaces
// against the same bytes one place earlier, the byte before the chunk
// coming in as the lowest.
std::size_t first_double_space(std::string_view text) {
  std::size_t i = 0;
#if defined(__SSE2__)
  {
    const __m128i space = _mm_set1_epi8(' ');
    unsigned before = 0;
    for (; i + 16 <= text.size(); i += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, space)));
      // The second space of each pair.
      const unsigned pairs = spaces & ((spaces << 1) | before);
      if (pairs != 0) return i + static_cast<std::size_t>(std::countr_zero(pairs)) - 1;
      before = spaces >> 15;
    }
    if (i > 0 && i < text.size()) {
      // The rest as the last sixteen bytes, overlapping what was tested:
      // no pair lies there, so the first pair of the chunk is the first of
      // the text.  The pair across the chunk's start was tested before.
      const std::size_t at = text.size() - 16;
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, space)));
      const unsigned pairs = spaces & (spaces << 1) & 0xFFFEu;
      return pairs != 0 ? at + static_cast<std::size_t>(std::countr_zero(pairs)) - 1 : text.size();
    }
    if (i > 0) --i;  // a pair across the last chunk's end
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t before = 0;
    for (; i + 8 <= text.size(); i += 8) {
      const std::uint64_t spaces = space_bytes(load8(text.data() + i));
      // The second space of each pair.
      const std::uint64_t pairs = spaces & ((spaces << 8) | before);
      if (pairs != 0) return i + static_cast<std::size_t>(std::countr_zero(pairs)) / 8 - 1;
      before = spaces >> 56;
    }
    if (i > 0) --i;  // a pair across the last chunk's end
  }
  for (; i + 1 < text.size(); ++i)
    if (text[i] == ' ' && text[i + 1] == ' ') return i;
  return text.size();
}

// `text` as one run (see `collapse`): a `Str` holding it with each run of
// spaces made one, or a `Space` where it is all spaces.
void append_text_run(ast::Inlines& inlines, std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    inlines.emplace_back(std::in_place_type<ast::Space>);
    return;
  }
  if (starts_with_box(std::string_view(text.data() + first, text.size() - first))) {
    append_text_pieces(inlines, text);
    return;
  }
  auto& run = std::get<ast::Str>(inlines.emplace_back(std::in_place_type<ast::Str>).variant());
  run.text.resize_and_overwrite(text.size(), [text](char* d, std::size_t) {
    char* o = d;
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t two = first_double_space(rest);
      const std::size_t n = two == rest.size() ? two : two + 1;
      std::memcpy(o, rest.data(), n);
      o += n;
      rest.remove_prefix(n);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    return static_cast<std::size_t>(o - d);
  });
}

}  // namespace

void push_text_inlines(ast::Inlines& inlines, std::string_view text) {
  // Room for every word and space at once (growing at least geometrically),
  // so the list is not moved once per doubling.
  std::size_t pieces = text.empty() ? 0 : 1 + piece_edges(text);
  if (inlines.size() + pieces > inlines.capacity())
    inlines.reserve(std::max(inlines.size() + pieces, 2 * inlines.capacity()));
  append_text_pieces(inlines, text);
}

namespace {

// The number of inlines `collapse` makes of `nodes`: one per element and
// break, and one per word or run of spaces of each run of text, counted
// across the text nodes and delimiters the run is joined from.
std::size_t collapsed_size(std::span<const Node> nodes, bool text_runs) {
  enum Last : std::uint8_t { kNone, kSpace, kWord };
  std::size_t count = 0;
  Last last = kNone;
  for (const Node& node : nodes) {
    if (const auto* t = std::get_if<TextNode>(&node)) {
      std::string_view text = t->text();
      if (text.empty()) continue;
      if (t->apart()) {
        if (t->bracketed()) {
          // Each cut opens a word, joined again by the bare-URL pass.
          for (std::size_t c = next_cut(text, 0); c < text.size(); c = next_cut(text, c)) ++count;
        } else {
          // Escapes open a word, joined by the text after them; a reference
          // is a word of its own, and the text after it opens another.
          ++count;
          last = t->reference() ? kNone : kWord;
          continue;
        }
      }
      if (text_runs) {
        count += last != kWord;
        last = kWord;
        continue;
      }
      count += (text[0] == ' ' ? kSpace : kWord) != last;
      count += piece_edges(text);
      last = text.back() == ' ' ? kSpace : kWord;
    } else if (const auto* d = std::get_if<Delim>(&node)) {
      if (d->image || d->count > 0) {
        count += last != kWord;
        last = kWord;
      }
    } else if (!std::holds_alternative<EmptySlot>(node)) {
      ++count;
      last = kNone;
    }
  }
  return count;
}

}  // namespace

ast::Inlines collapse(std::span<Node> nodes, bool text_runs) {
  // Sized once, so the list is neither moved while it grows nor fitted
  // afterwards.
  ast::Inlines out;
  out.reserve(collapsed_size(nodes, text_runs));
  // A run of text that is one node (the common case) is split where it
  // stands; only runs of several pieces are joined in the buffer first.
  // That run is kept as its start and size, not as a view: a view stored
  // here was read back sixteen bytes at a time from two stores of eight,
  // which stalls.
  const char* single = nullptr;
  std::size_t single_size = 0;
  std::string buffer;
  auto join = [&] {
    if (single_size == 0) return;
    buffer.assign(single, single_size);
    single_size = 0;
  };
  auto flush = [&] {
    if (text_runs) {
      if (single_size != 0) append_text_run(out, std::string_view(single, single_size));
      if (!buffer.empty()) append_text_run(out, buffer);
    } else {
      if (single_size != 0) append_text_pieces(out, std::string_view(single, single_size));
      if (!buffer.empty()) append_text_pieces(out, buffer);
    }
    single_size = 0;
    buffer.clear();
  };
  for (Node& node : nodes) {
    if (auto* t = std::get_if<TextNode>(&node)) {
      std::string_view text = t->text();
      if (t->apart()) {
        if (t->bracketed()) {
          // Joined as plain text, with a word opened at each cut.
          std::size_t from = 0;
          for (std::size_t c = next_cut(text, 0); c < text.size(); c = next_cut(text, c)) {
            join();
            buffer += text.substr(from, c - from);
            flush();
            from = c;
          }
          text = text.substr(from);
        } else {
          // Escaped characters open a word of their own, which the text
          // after them joins; a reference is a word of its own.
          flush();
          buffer.assign(text);
          if (t->reference()) flush();
          continue;
        }
      }
      if (buffer.empty() && single_size == 0) {
        single = text.data();
        single_size = text.size();
      } else {
        join();
        buffer += text;
      }
    } else if (auto* i = std::get_if<InlineNode>(&node)) {
      flush();
      out.push_back(std::move(i->inline_));
    } else if (std::holds_alternative<SoftBreakNode>(node)) {
      flush();
      out.emplace_back(ast::SoftBreak{});
    } else if (std::holds_alternative<LineBreakNode>(node)) {
      flush();
      out.emplace_back(ast::LineBreak{});
    } else if (auto* d = std::get_if<Delim>(&node)) {
      join();
      if (d->image) buffer.push_back('!');
      std::string unit = d->ch == U'"' ? "\u201c" : d->ch == U'\'' ? "\u2019" : uni::encode(d->ch);
      for (std::size_t k = 0; k < d->count; ++k) buffer += unit;
    }
  }
  flush();
  return out;
}

ast::Inlines collapse_text(std::string_view text, bool text_runs) {
  ast::Inlines out;
  if (text.empty()) return out;
  if (text_runs) {
    out.reserve(1);
    append_text_run(out, text);
  } else {
    out.reserve(1 + piece_edges(text));
    append_text_pieces(out, text);
  }
  return out;
}

ast::Inlines* inline_content(ast::Inline& in) {
  return std::visit(
      [](auto& v) -> ast::Inlines* {
        if constexpr (requires { { v.content } -> std::same_as<ast::Inlines&>; }) {
          return &v.content;
        } else {
          return nullptr;
        }
      },
      in.variant());
}

}  // namespace velto_readers::commonmark::inline_
