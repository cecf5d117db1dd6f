#include "velto-writers/src/html/helpers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/common/html_attr.hpp"

namespace velto_writers::html::helpers {
namespace {

bool is_marker(char c) { return static_cast<unsigned char>(c) <= 3; }

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kTops = 0x80 * kOnes;

std::uint64_t load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// Whether a chunk may hold a byte below `limit` (at most 0x80).
bool chunk_may_hold_below(std::uint64_t x, std::uint64_t limit) {
  return ((x - limit * kOnes) & ~x & kTops) != 0;
}

// Whether a chunk may hold a marker character (0 to 3).
bool chunk_may_hold_marker(std::uint64_t x) { return chunk_may_hold_below(x, 4); }

// The same over two chunks, in one test.
bool pair_may_hold_marker(std::uint64_t x, std::uint64_t y) {
  return ((((x - 4 * kOnes) & ~x) | ((y - 4 * kOnes) & ~y)) & kTops) != 0;
}

// The top bit of each byte of `v` that is zero, exactly: no carry crosses
// a byte.
std::uint64_t exact_zero_bytes(std::uint64_t v) {
  constexpr std::uint64_t kLow = 0x7F * kOnes;
  return ~(((v & kLow) + kLow) | v) & kTops;
}

// The top bit of each byte of a chunk that escaping may touch, exactly:
// "&", "<", ">", either quote and the bytes below 0x20.  0x3C and 0x3E
// differ in one bit, as do 0x22 and 0x26.
std::uint64_t escapable_bytes(std::uint64_t x) {
  constexpr std::uint64_t kLow = 0x7F * kOnes;
  const std::uint64_t angle = exact_zero_bytes((x ^ (0x3C * kOnes)) & (0xFD * kOnes));
  const std::uint64_t amp_quote = exact_zero_bytes((x ^ (0x22 * kOnes)) & (0xFB * kOnes));
  const std::uint64_t apostrophe = exact_zero_bytes(x ^ (0x27 * kOnes));
  const std::uint64_t control = ~(((x & kLow) + 0x60 * kOnes) | x) & kTops;
  return angle | amp_quote | apostrophe | control;
}

#if defined(__SSE2__)
// Whether the thirty-two bytes at `p` hold a marker character (0 to 3):
// a byte's unsigned minimum with 3 is the byte itself.
bool may_hold_marker_32(const char* p) {
  const __m128i three = _mm_set1_epi8(3);
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(x, three), x),
                                    _mm_cmpeq_epi8(_mm_min_epu8(y, three), y));
  return _mm_movemask_epi8(hits) != 0;
}

// The bytes of `x` that escaping may touch, as `escapable_bytes`: each
// such byte all ones.
__m128i escapable_16(__m128i x) {
  const __m128i angle = _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x02)), _mm_set1_epi8(0x3E));
  const __m128i amp_quote =
      _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x04)), _mm_set1_epi8(0x26));
  const __m128i apostrophe = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x27));
  // Below 0x20: the unsigned minimum with 0x1F is the byte itself.
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
  return _mm_or_si128(_mm_or_si128(angle, amp_quote), _mm_or_si128(apostrophe, control));
}
#endif

// Per byte whose class is under a mask, what it is written as (eight bytes
// stored at once, `size` of them kept; a control byte keeps none); as
// `escape_char`.
struct EscapeText {
  char text[8];
  std::uint8_t size;
};
constexpr std::array<EscapeText, 256> kEscapeText = [] {
  std::array<EscapeText, 256> t{};
  auto set = [&](unsigned char c, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) t[c].text[i] = s[i];
    t[c].size = static_cast<std::uint8_t>(s.size());
  };
  set('&', "&amp;");
  set('<', "&lt;");
  set('>', "&gt;");
  set('"', "&quot;");
  set('\'', "&#39;");
  return t;
}();

// The longest escape of one byte, "&quot;".
constexpr std::size_t kLongestEscape = 6;

void write_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += kSpaceMarker;
  out += name;
  out += "=\"";
  escape_into(out, value, true, true);
  out += '"';
}

}  // namespace

void protect_char(char c, std::string& out) {
  switch (c) {
    case '\0': out += kEscapeMarker; out += '0'; break;
    case '\x01': out += kEscapeMarker; out += kEscapeMarker; break;
    case '\x02': out += kEscapeMarker; out += '2'; break;
    case '\x03': out += kEscapeMarker; out += '3'; break;
    default: out += c;
  }
}

void protect_into(std::string& out, std::string_view text) {
  const char* start = text.data();
  const char* const end = start + text.size();
  const char* p = start;
  for (;;) {
    // Raw text seldom holds a marker: thirty-two bytes are tested at a time
    // where SSE2 is there, then sixteen, then eight, and only a chunk that
    // may hold one is looked at byte by byte.
#if defined(__SSE2__)
    while (end - p >= 32 && !may_hold_marker_32(p)) p += 32;
#endif
    while (end - p >= 16 && !pair_may_hold_marker(load8(p), load8(p + 8))) p += 16;
    while (end - p >= 8 && !chunk_may_hold_marker(load8(p))) p += 8;
    if (p == end) break;
    // Fewer than eight bytes left: the text's last eight, read over bytes
    // already passed, tell at once whether any of them is a marker.
    if (end - p < 8 && text.size() >= 8 && !chunk_may_hold_marker(load8(end - 8))) break;
    const char* const stop = end - p >= 8 ? p + 8 : end;
    for (; p != stop; ++p) {
      if (!is_marker(*p)) continue;
      out.append(start, static_cast<std::size_t>(p - start));
      protect_char(*p, out);
      start = p + 1;
    }
  }
  out.append(start, static_cast<std::size_t>(end - start));
}

std::string restore(std::string text) {
  if (text.find(kEscapeMarker) == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != kEscapeMarker || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char next = text[++i];
    switch (next) {
      case '0': out += '\0'; break;
      case '\x01': out += '\x01'; break;
      case '2': out += '\x02'; break;
      case '3': out += '\x03'; break;
      default: out += kEscapeMarker; out += next;
    }
  }
  return out;
}

std::string strip_xml_invalid(std::string text) {
  namespace unicode = velto_ast::unicode;
  using velto_core::container::xml::is_xml_char;
  auto allowed_at = [&](std::size_t pos, unicode::Decoded& d) {
    // ASCII, nearly all of a page, without the decoder: a byte below 0x80
    // is its own character.
    if (const auto b = static_cast<unsigned char>(text[pos]); b < 0x80) {
      d = {b, 1};
      return b >= 0x20 || b == '\t' || b == '\n' || b == '\r';
    }
    d = unicode::decode(text, pos);
    return is_xml_char(d.code_point);
  };
  unicode::Decoded d{};
  std::size_t pos = 0;
  // Eight bytes at a time while they are all printable ASCII (0x20 to
  // 0x7F): subtracting 0x20 from each sets no top bit then, and none of
  // them has it set already.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  while (true) {
    while (pos + 8 <= text.size()) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + pos, 8);
      if (((w - 0x20 * kOnes) | w) & (0x80 * kOnes)) break;
      pos += 8;
    }
    if (pos == text.size() || !allowed_at(pos, d)) break;
    pos += d.length;
  }
  if (pos == text.size()) return text;
  std::string out(text, 0, pos);
  while (pos < text.size()) {
    if (allowed_at(pos, d)) out.append(text, pos, d.length);
    pos += d.length;
  }
  return out;
}

void escape_char(char c, bool quotes, bool apostrophes, std::string& out) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': if (quotes) { out += "&quot;"; return; } break;
    case '\'': if (apostrophes) { out += "&#39;"; return; } break;
    default: break;
  }
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return;
  out += c;
}

void escape_into(std::string& out, std::string_view text, bool quotes, bool apostrophes) {
  const std::uint8_t mask = escape_mask(quotes, apostrophes);
  if (text.size() < 32) {
    // Short texts (words, attribute values) byte by byte, as they come.
    const char* start = text.data();
    const char* const end = start + text.size();
    for (const char* p = start; p != end; ++p) {
      if (!(kEscapeClass[static_cast<unsigned char>(*p)] & mask)) continue;
      out.append(start, static_cast<std::size_t>(p - start));
      escape_char(*p, quotes, apostrophes, out);
      start = p + 1;
    }
    out.append(start, static_cast<std::size_t>(end - start));
    return;
  }
  // Longer ones (code) are written in place, a piece at a time into room
  // for the longest escape of each of its bytes and sixteen more (what a
  // chunk's store may write past the last): a chunk is copied at once, and
  // the bytes in it that escaping may touch, found exactly, rewritten.
  constexpr std::size_t kPiece = 512;
  for (std::size_t from = 0; from < text.size(); from += kPiece) {
    const std::string_view piece = text.substr(from, kPiece);
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + kLongestEscape * piece.size() + 16, [&](char* buf, std::size_t) {
      char* o = buf + at;
      const char* p = piece.data();
      const char* const end = p + piece.size();
      auto put = [&](char c) {
        const auto u = static_cast<unsigned char>(c);
        if (kEscapeClass[u] & mask) {
          std::memcpy(o, kEscapeText[u].text, 8);
          o += kEscapeText[u].size;
        } else {
          *o++ = c;
        }
      };
#if defined(__SSE2__)
      // Sixteen bytes at a time where the processor compares them at once,
      // each hit written as below for eight; the bytes after a hit are read
      // again from the text, or one by one at its very end.
      const char* const text_end = text.data() + text.size();
      while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
        auto hit = static_cast<unsigned>(_mm_movemask_epi8(escapable_16(x)));
        if (hit == 0) {
          p += 16;
          o += 16;
          continue;
        }
        std::size_t next = 0;
        do {
          const auto k = static_cast<std::size_t>(std::countr_zero(hit));
          o += k - next;
          put(p[k]);
          next = k + 1;
          hit &= hit - 1;
          if (next < 16) {
            if (text_end - (p + next) >= 16) {
              _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + next)));
            } else {
              std::memcpy(o, p + next, 16 - next);
            }
          }
        } while (hit != 0);
        o += 16 - next;
        p += 16;
      }
#endif
      while (end - p >= 8) {
        const std::uint64_t x = load8(p);
        std::uint64_t hit = escapable_bytes(x);
        std::memcpy(o, &x, 8);
        if (hit == 0) {
          p += 8;
          o += 8;
          continue;
        }
        // Every byte the chunk's hits point at is written as it must be;
        // the bytes after each are stored eight at once from the chunk
        // shifted down (the room holds the excess), so the chunk is loaded
        // and tested once however many hits it has.
        std::size_t next = 0;  // the chunk's first byte not yet written
        do {
          const auto k = static_cast<std::size_t>(std::countr_zero(hit)) / 8;
          o += k - next;
          put(p[k]);
          next = k + 1;
          hit &= hit - 1;
          if (next < 8) {
            const std::uint64_t rest = x >> (8 * next);
            std::memcpy(o, &rest, 8);
          }
        } while (hit != 0);
        o += 8 - next;
        p += 8;
      }
      while (p != end) put(*p++);
      return static_cast<std::size_t>(o - buf);
    });
  }
}

std::string escape_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  escape_into(out, text, true, true);
  return out;
}

bool is_html4_universal_attribute(std::string_view key) {
  return key == "dir" || key == "lang" || key == "style" || key == "title" || key == "align" ||
         (key.size() >= 2 && key.starts_with("on"));
}

std::vector<const std::pair<velto_ast::ast::Text, velto_ast::ast::Text>*> first_per_key(
    const KeyValues& pairs) {
  std::vector<const std::pair<velto_ast::ast::Text, velto_ast::ast::Text>*> kept;
  for (const auto& pair : pairs) {
    if (pair.first.empty()) continue;
    bool seen = std::any_of(kept.begin(), kept.end(),
                            [&](const auto* k) { return k->first == pair.first; });
    if (!seen) kept.push_back(&pair);
  }
  return kept;
}

Attr heading_attr_html4(const Attr& attr) {
  Attr out{attr.identifier, attr.classes, {}};
  for (const auto& pair : attr.attributes)
    if (is_html4_universal_attribute(pair.first)) out.attributes.push_back(pair);
  return out;
}

void render_id_into(std::string& out, std::string_view identifier) {
  if (!identifier.empty()) write_attribute(out, "id", identifier);
}

void render_class_into(std::string& out, const std::vector<velto_ast::ast::Text>& classes) {
  bool first = true;
  for (const auto& cls : classes) {
    if (cls.empty()) continue;
    if (first) {
      out += kSpaceMarker;
      out += "class=\"";
      first = false;
    } else {
      out += ' ';
    }
    escape_into(out, cls, true, true);
  }
  if (!first) out += '"';
}

void append_spaced_classes(std::string& out, const std::vector<velto_ast::ast::Text>& classes,
                           std::string_view skip_once) {
  bool skipped = skip_once.empty();
  for (const auto& cls : classes) {
    if (cls.empty()) continue;
    if (!skipped && cls == skip_once) {
      skipped = true;
      continue;
    }
    out += ' ';
    escape_into(out, cls, true, true);
  }
}

void render_keyval_into(std::string& out, std::string_view prefix, std::string_view key,
                        std::string_view value) {
  if (!common::html_attr::is_valid_attribute_name(key)) return;
  out += kSpaceMarker;
  out += prefix;
  out += key;
  out += "=\"";
  escape_into(out, value, true, true);
  out += '"';
}

void render_keyvals_into(std::string& out, const KeyValues& pairs, HtmlFlavor flavor,
                         Taken taken) {
  std::vector<std::string> written;
  for (const auto* pair : first_per_key(pairs)) {
    const auto& key = pair->first;
    std::string_view prefix;
    if (flavor == HtmlFlavor::Epub2) {
      if (!is_html4_universal_attribute(key) && key != "width" && key != "height") continue;
    } else if (flavor != HtmlFlavor::Xhtml1 && !common::html_attr::is_known_attribute(key)) {
      prefix = "data-";
    }
    // "x" written as "data-x" meets a "data-x" of its own.
    std::string name = std::string(prefix) + std::string(std::string_view(key));
    if (std::ranges::find(taken, std::string_view(name)) != taken.end() ||
        std::ranges::find(written, name) != written.end())
      continue;
    render_keyval_into(out, prefix, key, pair->second);
    written.push_back(std::move(name));
  }
}

void render_attr_into(std::string& out, const Attr& attr, bool id_last, HtmlFlavor flavor,
                      Taken taken) {
  // Most elements carry no attributes at all.
  if (attr.identifier.empty() && attr.classes.empty() && attr.attributes.empty()) return;
  if (!id_last) render_id_into(out, attr.identifier);
  render_class_into(out, attr.classes);
  std::vector<std::string_view> names(taken.begin(), taken.end());
  if (!attr.identifier.empty()) names.push_back("id");
  if (std::ranges::any_of(attr.classes, [](const auto& c) { return !c.empty(); }))
    names.push_back("class");
  render_keyvals_into(out, attr.attributes, flavor, names);
  if (id_last) render_id_into(out, attr.identifier);
}

void append_trailing_newline(std::string& text) {
  if (!text.empty()) text += '\n';
}

bool is_html_format(std::string_view format) {
  return format == "html" || format == "html5" || format == "html4";
}

bool is_void_element(std::string_view name) {
  static constexpr std::string_view kVoid[] = {"area", "base", "br",   "col",    "embed", "hr",    "img",
                                               "input", "link", "meta", "param", "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), name) != std::end(kVoid);
}

}  // namespace velto_writers::html::helpers
