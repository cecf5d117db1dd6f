#include "velto-writers/src/html/render.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velto-ast/src/huge_mapping.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/width.hpp"
#include "velto-writers/src/html/helpers.hpp"

namespace velto_writers::html {
namespace {

using helpers::kBoundaryMarker;
using helpers::kSoftBreakMarker;
using helpers::kSpaceMarker;
using velto_core::WrapMode;

// Nested lists continue on a fresh segment when the stack runs low, so a
// document nested a million levels deep renders without a depth limit.
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

// From this size on, the room a long body is given is a mapping of its own.
constexpr std::size_t kMappedBody = std::size_t{1} << 20;

template <class F>
void on_enough_stack(F&& f) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

// Byte classes of reflow: part of a one-cell ASCII word, a separator, or a
// byte (control or UTF-8) whose word needs measuring.
enum ByteClass : std::uint8_t { kCell, kSeparator, kMeasure };

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::size_t c = 0; c < 256; ++c) t[c] = c < 0x20 || c >= 0x7F ? kMeasure : kCell;
  for (char c : {kSpaceMarker, kSoftBreakMarker, kBoundaryMarker, '\n'})
    t[static_cast<unsigned char>(c)] = kSeparator;
  return t;
}();

bool is_space_like(char c) { return c == kSpaceMarker || c == kSoftBreakMarker; }

// Whether a word that needed measuring holds the escape marker: only such
// a word can (every fast path stops at a control byte), so the markers are
// looked for in these alone rather than in the whole text afterwards.
bool holds_escape(const char* word, std::size_t size) {
  return std::memchr(word, helpers::kEscapeMarker, size) != nullptr;
}

// The word starting at `from` where nothing has to move (the output has
// not fallen behind the input): only its end and width are found, eight
// bytes at a time as below, and `o` is moved past it.  `escaped` is set
// when the word holds the escape marker.
[[gnu::always_inline]] inline std::size_t word_in_place(const char* p, std::size_t n,
                                                      std::size_t from, char*& o,
                                                      std::size_t& width, bool& escaped) {
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    while (i + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, p + i, 8);
      std::uint64_t stop = (((x - 0x20 * kOnes) & ~x) | (x + kOnes) | x) & kTops;
      if (stop != 0) {
        i += static_cast<std::size_t>(std::countr_zero(stop)) / 8;
        break;
      }
      i += 8;
    }
  }
  while (i < n && kByteClass[static_cast<unsigned char>(p[i])] == kCell) ++i;
  if (i < n && kByteClass[static_cast<unsigned char>(p[i])] != kSeparator) {
    while (i < n && kByteClass[static_cast<unsigned char>(p[i])] != kSeparator) ++i;
    width = common::width::measure(std::string_view(p + from, i - from), true);
    escaped = escaped || holds_escape(p + from, i - from);
  } else {
    width = i - from;
  }
  o += i - from;
  return i;
}

// Copies the word starting at `from` to `o` and returns its end, with its
// display width.  The copy may be made in place: `o` is never after `from`,
// and no byte is written at or after the end of the word.  `escaped` is set
// as by `word_in_place`.
std::size_t take_word(char* p, std::size_t n, std::size_t from, char*& o, std::size_t& width,
                      bool& escaped) {
  std::size_t i = from;
  // One-cell bytes first: most words are all of them.  Eight at a time while
  // eight remain: a byte below 0x20 or above 0x7E sets its top bit in `stop`
  // (borrows and carries only ever reach bytes after the first such byte).
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kTops = 0x8080808080808080u;
    while (i + 8 <= n) {
      std::uint64_t x;
      std::memcpy(&x, p + i, 8);
      std::uint64_t stop = (((x - 0x20 * kOnes) & ~x) | (x + kOnes) | x) & kTops;
      if (stop != 0) {
        // The word's last bytes of this chunk, one at a time from the copy
        // just read, so nothing after them is touched.
        std::size_t cells = static_cast<std::size_t>(std::countr_zero(stop)) / 8;
        for (std::size_t k = 0; k < cells; ++k) o[i - from + k] = static_cast<char>(x >> (8 * k));
        i += cells;
        break;
      }
      std::memcpy(o + (i - from), &x, 8);
      i += 8;
    }
  }
  while (i < n && kByteClass[static_cast<unsigned char>(p[i])] == kCell) {
    o[i - from] = p[i];
    ++i;
  }
  if (i == n || kByteClass[static_cast<unsigned char>(p[i])] == kSeparator) {
    width = i - from;
    o += i - from;
    return i;
  }
  // The rest of a word that needs measuring: its start is already copied
  // (and may have been written over in place), so the rest is copied after
  // it and the word measured where it now stands.
  const std::size_t copied = i;
  while (i < n && kByteClass[static_cast<unsigned char>(p[i])] != kSeparator) ++i;
  std::memmove(o + (copied - from), p + copied, i - copied);
  width = common::width::measure(std::string_view(o, i - from), true);
  escaped = escaped || holds_escape(o, i - from);
  o += i - from;
  return i;
}

State fresh_state(HtmlFlavor flavor) {
  State state;
  state.flavor = flavor;
  return state;
}

}  // namespace

void State::joined_block(std::string& out, const ast::Block& b, bool& any) {
  std::size_t before = out.size();
  if (any) out += '\n';
  std::size_t mark = out.size();
  block(out, b);
  if (out.size() == mark) {
    out.resize(before);
  } else {
    any = true;
  }
}

void State::blocks(std::string& out, std::span<const ast::Block> list) {
  on_enough_stack([&] {
    bool any = false;
    for (const auto& b : list) joined_block(out, b, any);
  });
}

namespace {

// The bytes of a run of words and spaces as written when no word needs
// escaping, and the run's end.
std::size_t plain_run_end(std::span<const ast::Inline> list, std::size_t k, std::size_t& bytes) {
  bytes = 0;
  for (; k < list.size(); ++k) {
    if (const auto* word = std::get_if<ast::Str>(&list[k])) {
      bytes += word->text.size();
    } else if (std::holds_alternative<ast::Space>(list[k])) {
      ++bytes;
    } else {
      break;
    }
  }
  return k;
}

// Whether a chunk of eight bytes holds a byte that escaping may touch:
// "&", "<", ">", the double quote or a control byte.  A zero byte of
// `v` sets its top bit in `zero_bytes(v)`; other top bits set are only
// ever above a zero byte, so the test may err only towards yes.
[[gnu::always_inline]] inline std::uint64_t zero_bytes(std::uint64_t v) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  return (v - kOnes) & ~v & (0x80 * kOnes);
}
[[gnu::always_inline]] inline bool chunk_may_need_escaping(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  // 0x3C and 0x3E ("<", ">") differ in one bit, as do 0x22 and 0x26.
  const std::uint64_t angle = (x ^ (0x3C * kOnes)) & (0xFD * kOnes);
  const std::uint64_t amp_quote = (x ^ (0x22 * kOnes)) & (0xFB * kOnes);
  const std::uint64_t control = (x - 0x20 * kOnes) & ~x & (0x80 * kOnes);
  return (zero_bytes(angle) | zero_bytes(amp_quote) | control) != 0;
}
// The same over a word of four bytes or more, in chunks that may overlap.
bool may_need_escaping(const char* p, std::size_t n) {
  std::uint64_t x;
  if (n < 8) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    x = lo | (std::uint64_t{hi} << 32);
    return chunk_may_need_escaping(x);
  }
  for (std::size_t k = 0; k + 8 < n; k += 8) {
    std::memcpy(&x, p + k, 8);
    if (chunk_may_need_escaping(x)) return true;
  }
  std::memcpy(&x, p + n - 8, 8);
  return chunk_may_need_escaping(x);
}

// Whether a word of four bytes or more holds a space (a run of words
// does), in chunks that may overlap; it may err only towards yes.
bool may_hold_space(const char* p, std::size_t n) {
  constexpr std::uint64_t kSpaces = 0x2020202020202020u;
  std::uint64_t x;
  if (n < 8) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return zero_bytes((lo | (std::uint64_t{hi} << 32)) ^ kSpaces) != 0;
  }
  for (std::size_t k = 0; k + 8 < n; k += 8) {
    std::memcpy(&x, p + k, 8);
    if (zero_bytes(x ^ kSpaces) != 0) return true;
  }
  std::memcpy(&x, p + n - 8, 8);
  return zero_bytes(x ^ kSpaces) != 0;
}

// The spaces of a chunk of eight bytes made space markers: a space has only
// the 0x20 bit set, so that bit is cleared in exactly the spaces (adding
// 0x7F to the low seven bits of a byte never carries into the next).
[[gnu::always_inline]] inline std::uint64_t mark_spaces(std::uint64_t x) {
  static_assert(kSpaceMarker == '\0');
  constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7Fu;
  const std::uint64_t y = x ^ 0x2020202020202020u;
  const std::uint64_t spaces = ~(((y & kLow) + kLow) | y) & ~kLow;
  return x & ~((spaces >> 7) * 0x20);
}

// `n` bytes from `p` to `o` (the same place or apart), each space a space
// marker.  The last eight bytes, or two halves of four, are taken as a chunk
// that may overlap the one before: marking a byte twice changes nothing.
void copy_marking_spaces(char* o, const char* p, std::size_t n) {
  std::uint64_t x;
  if (n >= 8) {
    for (std::size_t k = 0; k + 8 < n; k += 8) {
      std::memcpy(&x, p + k, 8);
      x = mark_spaces(x);
      std::memcpy(o + k, &x, 8);
    }
    std::memcpy(&x, p + n - 8, 8);
    x = mark_spaces(x);
    std::memcpy(o + n - 8, &x, 8);
  } else if (n >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    x = mark_spaces(lo | (std::uint64_t{hi} << 32));
    lo = static_cast<std::uint32_t>(x);
    hi = static_cast<std::uint32_t>(x >> 32);
    std::memcpy(o, &lo, 4);
    std::memcpy(o + n - 4, &hi, 4);
  } else {
    for (std::size_t k = 0; k < n; ++k) o[k] = p[k] == ' ' ? kSpaceMarker : p[k];
  }
}

#if defined(__SSE2__)
// Whether sixteen bytes hold "&", "<", ">", the double quote or a byte
// below 0x20 (exactly).  "<" and ">" differ in one bit, as do "&" and the
// double quote.
[[gnu::always_inline]] inline bool block_may_need_escaping(__m128i x) {
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x02)), _mm_set1_epi8('>'));
  const __m128i amp_quote = _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x04)), _mm_set1_epi8('&'));
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(angle, amp_quote), control)) != 0;
}
// Sixteen bytes with each space a space marker.
[[gnu::always_inline]] inline __m128i block_marking_spaces(__m128i x) {
  static_assert(kSpaceMarker == '\0');
  const __m128i spaces = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
  return _mm_andnot_si128(_mm_and_si128(spaces, _mm_set1_epi8(0x20)), x);
}
#endif

// Copies the `n` bytes (eight or more) at `p` to `o` in chunks of sixteen
// (with SSE2) or eight, the last one overlapping the one before, each space
// a space marker when `Mark`, up to the first chunk that may need escaping:
// answers how many bytes were copied (all of them, or where that chunk
// starts).  One pass tests and writes each chunk.
template <bool Mark>
std::size_t copy_clean_chunks(char* o, const char* p, std::size_t n) {
  std::size_t k = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    __m128i v;
    for (; k + 16 < n; k += 16) {
      v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
      if (block_may_need_escaping(v)) return k;
      if constexpr (Mark) v = block_marking_spaces(v);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), v);
    }
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    if (block_may_need_escaping(v)) return k;
    if constexpr (Mark) v = block_marking_spaces(v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + n - 16), v);
    return n;
  }
#endif
  std::uint64_t x;
  for (; k + 8 < n; k += 8) {
    std::memcpy(&x, p + k, 8);
    if (chunk_may_need_escaping(x)) return k;
    if constexpr (Mark) x = mark_spaces(x);
    std::memcpy(o + k, &x, 8);
  }
  std::memcpy(&x, p + n - 8, 8);
  if (chunk_may_need_escaping(x)) return k;
  if constexpr (Mark) x = mark_spaces(x);
  std::memcpy(o + n - 8, &x, 8);
  return n;
}

// Writes the words and spaces of `run`, `bytes` long unescaped: the room is
// made once and filled in place, and from the first byte that needs
// escaping on, the run is written the general way.  With `text_runs`, a
// space in a word is written as a space element is.
void write_plain_run(std::string& out, std::span<const ast::Inline> run, std::size_t bytes,
                     bool quote_text, bool text_runs) {
  const std::uint8_t mask = helpers::escape_mask(quote_text, false);
  const std::size_t start = out.size();
  // Where the room stopped being filled: the inline and the byte of its
  // text that needs escaping, if any does.
  std::size_t k = 0;
  const char* p = nullptr;
  const char* end = nullptr;
  // The room is made without being filled first: every byte kept is
  // written here.
  out.resize_and_overwrite(start + bytes, [&](char* data, std::size_t) {
    char* const base = data + start;
    char* o = base;
    for (; k < run.size(); ++k) {
      const auto* word = std::get_if<ast::Str>(&run[k]);
      if (word == nullptr) {
        *o++ = kSpaceMarker;
        continue;
      }
      p = word->text.data();
      const std::size_t size = word->text.size();
      end = p + size;
      if (size >= 8) {
        const std::size_t done =
            text_runs ? copy_clean_chunks<true>(o, p, size) : copy_clean_chunks<false>(o, p, size);
        o += done;
        p += done;
        if (p == end) continue;
      } else if (size >= 4 && !may_need_escaping(p, size)) {
        if (text_runs && may_hold_space(p, size)) {
          copy_marking_spaces(o, p, size);
        } else {
          velto_core::copy_bytes(o, p, size);
        }
        o += size;
        continue;
      }
      const char* const clean = p;
      while (p != end && !(helpers::kEscapeClass[static_cast<unsigned char>(*p)] & mask)) *o++ = *p++;
      if (text_runs) {
        char* const copied = o - (p - clean);
        copy_marking_spaces(copied, copied, static_cast<std::size_t>(p - clean));
      }
      if (p != end) break;
    }
    return start + static_cast<std::size_t>(o - base);
  });
  if (k == run.size()) return;
  // From the first byte that needs escaping on, the run is written the
  // general way.
  const std::size_t escaped_from = out.size();
  helpers::escape_into(out, std::string_view(p, static_cast<std::size_t>(end - p)), quote_text,
                       false);
  for (++k; k < run.size(); ++k) {
    if (const auto* rest = std::get_if<ast::Str>(&run[k])) {
      helpers::escape_into(out, rest->text, quote_text, false);
    } else {
      out += kSpaceMarker;
    }
  }
  if (text_runs) {
    char* const escaped = out.data() + escaped_from;
    copy_marking_spaces(escaped, escaped, out.size() - escaped_from);
  }
}

}  // namespace

void State::spaces_to_markers(std::string& out, std::size_t from) const {
  if (!text_runs) return;
  char* const p = out.data() + from;
  copy_marking_spaces(p, p, out.size() - from);
}

void State::inlines(std::string& out, std::span<const ast::Inline> list) {
  on_enough_stack([&] {
    // Runs of words and spaces, most of any text, are written here without
    // the visit of the general case.
    std::size_t k = 0;
    while (k < list.size()) {
      std::size_t bytes = 0;
      const std::size_t end = plain_run_end(list, k, bytes);
      if (end == k) {
        inline_(out, list[k]);
        ++k;
        continue;
      }
      write_plain_run(out, list.subspan(k, end - k), bytes, quote_text, text_runs);
      k = end;
    }
  });
}

void State::push_footnote_section(std::string& out) const {
  using namespace std::string_view_literals;
  if (notes.empty()) return;
  // Openings hold their space markers (U+0000) before each attribute.
  std::string_view open, close;
  switch (flavor) {
    case HtmlFlavor::Html5:
    case HtmlFlavor::Slides:
      open = "\n<section\0id=\"footnotes\"\0class=\"footnotes footnotes-end-of-document\""
             "\0role=\"doc-endnotes\">\n<hr />\n<ol>\n"sv;
      close = "\n</ol>\n</section>";
      break;
    case HtmlFlavor::Epub3:
      open = "\n<section\0id=\"footnotes\"\0class=\"footnotes footnotes-end-of-document\""
             "\0epub:type=\"footnotes\">\n<hr />\n"sv;
      close = "\n</section>";
      break;
    case HtmlFlavor::Xhtml1:
      open = "\n<div\0class=\"footnotes footnotes-end-of-document\">\n<hr />\n<ol>\n"sv;
      close = "\n</ol>\n</div>";
      break;
    case HtmlFlavor::Epub2:
      open = "\n<div\0class=\"footnotes footnotes-end-of-document\">\n<hr />\n"sv;
      close = "\n</div>";
      break;
  }
  out += open;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) out += '\n';
    out += notes[i];
  }
  out += close;
}

std::string State::note_body_epub2(const ast::Blocks& list, std::string_view back_ref) {
  std::string body;
  const ast::Block* first = list.empty() ? nullptr : &list.front();
  auto rest = [&] {
    if (list.size() > 1) {
      body += '\n';
      blocks(body, std::span(list).subspan(1));
    }
  };
  if (const auto* plain = first ? std::get_if<ast::Plain>(first) : nullptr) {
    body += back_ref;
    inlines(body, plain->content);
    rest();
  } else if (const auto* para = first ? std::get_if<ast::Para>(first) : nullptr) {
    body += "<p>";
    body += back_ref;
    inlines(body, para->content);
    body += "</p>";
    rest();
  } else {
    std::string_view trimmed = back_ref;
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t' ||
                                trimmed.back() == '\n' || trimmed.back() == '\r'))
      trimmed.remove_suffix(1);
    body += "<p>";
    body += trimmed;
    body += "</p>\n";
    blocks(body, list);
  }
  return body;
}

const ast::Text* State::highlight_language(const std::vector<ast::Text>& classes) const {
  if (!highlighter) return nullptr;
  for (const auto& cls : classes) {
    if (highlighter->registry().is_known(cls)) return &cls;
  }
  return nullptr;
}

std::optional<HighlightedCode> State::highlight(const std::vector<ast::Text>& classes,
                                                std::string_view code) const {
  const ast::Text* language = highlight_language(classes);
  if (!language) return std::nullopt;
  auto lines = highlighter->highlight(*language, code);
  if (!lines) return std::nullopt;
  return HighlightedCode{*language, std::move(*lines)};
}

namespace {

// The opening tag of each kind's span ("<span class=\"kw\">"), made once.
struct SpanTags {
  std::array<std::string, velto_highlight::token::kTokenKindCount> open;
  SpanTags() {
    for (auto kind : velto_highlight::token::all_kinds()) {
      std::string& tag = open[static_cast<std::size_t>(kind)];
      tag = "<span class=\"";
      tag += velto_highlight::token::css_class(kind);
      tag += "\">";
    }
  }
};

}  // namespace

void emit_token(std::string& out, velto_highlight::token::Piece token) {
  if (token.kind == velto_highlight::token::TokenKind::Normal) {
    helpers::escape_into(out, token.text, true, true);
    return;
  }
  static const SpanTags tags;
  out += tags.open[static_cast<std::size_t>(token.kind)];
  helpers::escape_into(out, token.text, true, true);
  out += std::string_view("</span>");
}

namespace {

// The top bit of each byte of `x` that is a space or soft-break marker,
// exactly (no carry crosses a byte).
std::uint64_t separator_bytes(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x80 * kOnes;
  constexpr std::uint64_t kLow = 0x7F * kOnes;
  // The two differ in one bit: clearing it leaves both zero.
  static_assert(kSpaceMarker == '\0' && kSoftBreakMarker == '\x02');
  const std::uint64_t v = x & (0xFD * kOnes);
  return ~(((v & kLow) + kLow) | v) & kTops;
}

// The chunk `x` with the separators marked in `sep` (as by
// separator_bytes) made spaces: clearing the bit the two markers differ in
// leaves zero, and 0x80 >> 2 is 0x20.
std::uint64_t with_spaces(std::uint64_t x, std::uint64_t sep) { return (x & ~(sep >> 6)) | (sep >> 2); }

// The top bit of each byte of `x` that is neither a one-cell byte nor a
// single separator, exact per byte (no carry crosses a byte): another byte
// below 0x20, 0x7F or above, a separator after one (`prev` holds the
// separators of the chunk before).
std::uint64_t other_bytes(std::uint64_t x, std::uint64_t sep, std::uint64_t prev) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kTops = 0x80 * kOnes;
  constexpr std::uint64_t kLow = 0x7F * kOnes;
  const std::uint64_t low = x & kLow;
  const std::uint64_t control = ~((low + 0x60 * kOnes) | x) & kTops;
  const std::uint64_t high = ((low + kOnes) | x) & kTops;
  const std::uint64_t adjacent = sep & ((sep << 8) | (prev >> 56));
  return (control & ~sep) | high | adjacent;
}

// Writes the first `count` bytes (fewer than eight) of the chunk `x` to
// `to`, separators as spaces.  In place the whole chunk is stored, its
// bytes from `count` on as they were.
void write_head(char* to, std::uint64_t x, std::uint64_t sep, std::size_t count, bool in_place) {
  const std::uint64_t y = with_spaces(x, sep & ((std::uint64_t{1} << (8 * count)) - 1));
  if (in_place) {
    std::memcpy(to, &y, 8);
  } else {
    for (std::size_t k = 0; k < count; ++k) to[k] = static_cast<char>(y >> (8 * k));
  }
}

// Lays out plain words from `i`, a space or soft-break marker on a line at
// `column` (less than `columns`), up to a line's break; the output is at
// `o`, never after `i`.  The word-by-word rule breaks at the last separator
// at or before the line's last column when the word after it ends past
// that column: as long as every byte up to that word's end is a one-cell
// byte or a single space or soft-break marker, the bytes are moved to `o`
// with the separators before the break as spaces and the break a line
// feed, and `i` moves to the end of that word.  Where a byte of another
// kind or the end of the text comes first, the words before it that end
// within the line are laid out so (none breaks), and `i` stops at the
// separator before it, or at it when it is a line feed or a boundary
// marker.  Eight bytes are tested at a time, and each chunk that is all
// part of the line is written out as soon as it is tested.  Answers
// whether `i` moved; `retry` is set past a byte of another kind, so no
// stretch is tested twice.
bool lay_out_line(char* buf, std::size_t n, std::size_t& i, char*& o, std::size_t& column,
                  std::size_t columns, std::size_t& retry) {
  if (column > i || columns - column > n - i) {
    retry = n;
    return false;
  }
  const std::size_t start = i;
  // Through a local: a store through a char pointer could change `o`.
  char* const out = o;
  const bool in_place = out == buf + start;
  const std::size_t limit = i - column + columns;  // the byte at the last column
  std::size_t last = i;                            // the last separator up to it
  std::size_t end = 0;                             // where the word after `last` ends
  std::size_t stop = std::string::npos;            // where the words end when none breaks
  std::uint64_t prev = std::uint64_t{0x80} << 56;  // the byte before `j` is a marker
  std::size_t j = i + 1;
  // Chunks wholly at or before `limit` and wholly plain: only `last` moves.
  {
    const std::size_t whole = limit + 1 < n ? limit + 1 : n;
#if defined(__SSE2__)
    // Sixteen bytes at a time first, the same tests as below; `prev` is
    // the separator bit of the byte before.
    {
      unsigned prev_bit = 1;
      for (; j + 16 <= whole; j += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + j));
        static_assert(kSpaceMarker == '\0' && kSoftBreakMarker == '\x02');
        const __m128i sepv =
            _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xFD))),
                           _mm_setzero_si128());
        const auto sep = static_cast<unsigned>(_mm_movemask_epi8(sepv));
        const auto control = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v)));
        const auto high = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x7F)), v)));
        if (((control & ~sep) | high | (sep & ((sep << 1) | prev_bit))) != 0) break;
        if (sep != 0) last = j + 31 - static_cast<std::size_t>(std::countl_zero(sep));
        const __m128i y =
            _mm_or_si128(_mm_andnot_si128(sepv, v), _mm_and_si128(sepv, _mm_set1_epi8(' ')));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j - start)), y);
        prev_bit = sep >> 15;
      }
      prev = std::uint64_t{prev_bit} << 63;
    }
#endif
    std::uint64_t last_sep = 0;
    std::size_t last_at = 0;
    for (; j + 8 <= whole; j += 8) {
      std::uint64_t x;
      std::memcpy(&x, buf + j, 8);
      const std::uint64_t sep = separator_bytes(x);
      if (other_bytes(x, sep, prev) != 0) break;
      if (sep != 0) {
        last_sep = sep;
        last_at = j;
      }
      const std::uint64_t y = with_spaces(x, sep);
      std::memcpy(out + (j - start), &y, 8);
      prev = sep;
    }
    if (last_sep != 0) last = last_at + static_cast<std::size_t>(63 - std::countl_zero(last_sep)) / 8;
  }
  std::uint64_t x = 0;
  std::uint64_t sep = 0;
  for (;; j += 8) {
    if (j + 8 > n) {
      retry = n;
      stop = last;
      break;
    }
    std::memcpy(&x, buf + j, 8);
    sep = separator_bytes(x);
    const std::uint64_t other = other_bytes(x, sep, prev);
    // The separators before the first byte of another kind, those at or
    // before `limit` and the rest.
    const std::uint64_t seps = other ? sep & ((other & (0 - other)) - 1) : sep;
    const std::size_t in = limit + 1 > j ? limit + 1 - j : 0;
    const std::uint64_t upto = in >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * in)) - 1;
    if (seps & upto)
      last = j + static_cast<std::size_t>(63 - std::countl_zero(seps & upto)) / 8;
    if (seps & ~upto) {
      end = j + static_cast<std::size_t>(std::countr_zero(seps & ~upto)) / 8;
      break;
    }
    if (other != 0) {
      const std::size_t at = j + static_cast<std::size_t>(std::countr_zero(other)) / 8;
      retry = at + 1;
      const bool ends_word = buf[at] == '\n' || buf[at] == kBoundaryMarker;
      if (ends_word && at > limit) {
        end = at;  // the word after `last` ends here, past the line
        break;
      }
      stop = ends_word ? at : last;
      break;
    }
    const std::uint64_t y = with_spaces(x, sep);
    std::memcpy(out + (j - start), &y, 8);
    prev = sep;
  }
  if (stop != std::string::npos) {
    // The words up to `stop` are laid out without a break.  The bytes from
    // a `stop` before `j` up to `j` were written out, and over where the
    // output is behind; they are put back as the main loop reads them
    // (both markers alike).
    if (stop < j) {
      if (!in_place) std::memmove(buf + stop + 1, out + (stop + 1 - start), j - stop - 1);
      buf[stop] = kSpaceMarker;
    }
    if (stop == start) return false;
    if (stop > j) write_head(out + (j - start), x, sep, stop - j, in_place);
    out[0] = ' ';
    o = out + (stop - start);
    column += stop - start;
    i = stop;
    return true;
  }
  if (end > j) write_head(out + (j - start), x, sep, end - j, in_place);
  out[0] = ' ';
  out[last - start] = '\n';
  o = out + (end - start);
  column = end - last - 1;
  i = end;
  return true;
}

}  // namespace

std::string reflow(std::string text, WrapMode wrap, std::size_t columns) {
  bool escaped = false;
  return reflow(std::move(text), wrap, columns, escaped);
}

std::string reflow(std::string text, WrapMode wrap, std::size_t columns, bool& escaped) {
  escaped = false;
  // Every separator becomes at most one byte and words are copied as they
  // stand, so the result never outgrows the text and is written over it,
  // never ahead of what is still to be read.
  char* const buf = text.data();
  const std::size_t n = text.size();
  char* o = buf;
  std::size_t width = 0;
  // Most words stay where they are: the output falls behind the input only
  // after a marker that writes nothing.
  auto take = [&](std::size_t from) {
    return o == buf + from ? word_in_place(buf, n, from, o, width, escaped)
                           : take_word(buf, n, from, o, width, escaped);
  };
  std::size_t i = take(0);
  std::size_t column = width;
  // Where the next line may be laid out at once again, after one could not.
  std::size_t retry = 0;
  while (i < n) {
    char c = buf[i];
    if (c == kBoundaryMarker) {
      ++i;
    } else if (c == '\n') {
      *o++ = '\n';
      column = 0;
      ++i;
    } else if (wrap == WrapMode::Preserve) {
      *o++ = c == kSoftBreakMarker ? '\n' : ' ';
      column = c == kSoftBreakMarker ? 0 : column + 1;
      ++i;
    } else {
      if (std::endian::native == std::endian::little && wrap == WrapMode::Auto &&
          is_space_like(c) && i >= retry && column < columns &&
          lay_out_line(buf, n, i, o, column, columns, retry)) {
        continue;
      }
      while (i < n && is_space_like(buf[i])) ++i;
      // The separator is written once the word's width is known; the word
      // goes one byte on, where it ends up either way.
      char* at = o++;
      i = take(i);
      if (wrap == WrapMode::Auto && column + width + 1 > columns) {
        *at = '\n';
        column = 0;
      } else {
        *at = ' ';
        ++column;
      }
      column += width;
      continue;
    }
    i = take(i);
    column += width;
  }
  text.resize(static_cast<std::size_t>(o - buf));
  return text;
}

void give_room(std::string& text, std::size_t room) {
  // Only a hint: where the system refuses that much (a first part far
  // longer than the rest), the text grows as it would have.
  try {
    // Room of a megabyte or more is asked for in a size the C library
    // always maps on its own.  Taken from the heap, the body and the
    // caller's copy of it would lie together at its top, and once both
    // were freed the heap would give that room back to the system, to be
    // faulted in again by a process converting again; a mapping of its
    // own is untouched past what is written, and in huge pages.
    if (room >= kMappedBody) room = std::max(room, velto_ast::huge_mapping::kOwnMapping);
    // Huge pages are asked for before the text written so far is copied
    // in: a page the copy touched first would keep its huge page small.
    std::string grown;
    grown.reserve(room);
    velto_ast::huge_mapping::advise(grown.data(), grown.capacity());
    grown.append(text);
    text = std::move(grown);
  } catch (const std::bad_alloc&) {
  }
}

BodyWriter::BodyWriter(HtmlFlavor flavor, bool katex,
                       std::shared_ptr<velto_core::Highlighter> highlighter, bool quote_text,
                       bool text_runs, std::size_t expected_blocks)
    : state_(fresh_state(flavor)),
      expected_(expected_blocks),
      sample_(expected_blocks >= 1024 ? expected_blocks / 64 : 0) {
  state_.highlighter = std::move(highlighter);
  state_.katex = katex;
  state_.quote_text = quote_text;
  state_.text_runs = text_runs;
}

void BodyWriter::add(const ast::Block& block) {
  // A growing body is copied at each doubling and leaves its old buffers
  // behind, so once a sixty-fourth of a long document is written the body
  // is given room for the whole at the same rate, and an eighth more; room
  // never written is never touched, and a document that grows faster later
  // still gets its doublings.
  if (added_ == sample_ && sample_ != 0) {
    give_room(body_, body_.size() / sample_ * expected_ / 8 * 9);
  }
  ++added_;
  state_.joined_block(body_, block, any_);
}

std::string BodyWriter::finish(WrapMode wrap, std::size_t columns) && {
  state_.push_footnote_section(body_);
  bool escaped = false;
  std::string out = reflow(std::move(body_), wrap, columns, escaped);
  if (escaped) out = helpers::restore(std::move(out));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string render_with_flavor(const ast::Blocks& blocks, HtmlFlavor flavor, WrapMode wrap,
                               std::size_t columns, bool katex,
                               std::shared_ptr<velto_core::Highlighter> highlighter,
                               bool quote_text, bool text_runs) {
  BodyWriter body(flavor, katex, std::move(highlighter), quote_text, text_runs, blocks.size());
  on_enough_stack([&] {
    for (const ast::Block& b : blocks) body.add(b);
  });
  return std::move(body).finish(wrap, columns);
}

std::string render_inline_line(const ast::Inlines& inlines) {
  State state = fresh_state(HtmlFlavor::Html5);
  std::string out;
  state.inlines(out, inlines);
  for (char& c : out)
    if (is_space_like(c)) c = ' ';
  return helpers::restore(std::move(out));
}

std::string render_epub_inlines(const ast::Inlines& inlines, bool epub3) {
  State state = fresh_state(epub3 ? HtmlFlavor::Epub3 : HtmlFlavor::Epub2);
  std::string out;
  state.inlines(out, inlines);
  return helpers::strip_xml_invalid(helpers::restore(reflow(std::move(out), WrapMode::None, 72)));
}

std::string fill_slides(std::string_view text, WrapMode wrap, std::size_t columns) {
  bool escaped = false;
  std::string out = reflow(std::string(text), wrap, columns, escaped);
  if (escaped) out = helpers::restore(std::move(out));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace velto_writers::html
