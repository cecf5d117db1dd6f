#include "velto-writers/src/common/width.hpp"

#include <cstdint>
#include <cstring>
#include <limits>

#include "velto-ast/src/unicode/range.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-ast/src/unicode/width_tables.hpp"

namespace velto_writers::common::width {
namespace {

namespace tables = velto_ast::unicode::width;
using velto_ast::unicode::in_ranges;

velto_ast::unicode::Decoded decode(std::string_view s) { return velto_ast::unicode::decode(s, 0); }

constexpr char32_t kZwj = 0x200D;
constexpr char32_t kVs16 = 0xFE0F;

// Whether the eight bytes from `p` are all printable ASCII (0x20 to 0x7E),
// tested a word at a time.
bool printable8(const char* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, 8);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  const std::uint64_t below = (w - kOnes * 0x20) & ~w;  // a byte under 0x20
  const std::uint64_t above = (w + kOnes * 0x01) | w;   // a byte over 0x7E
  return ((below | above) & kHigh) == 0;
}

bool printable_ascii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8)
    if (!printable8(text.data() + i)) return false;
  text.remove_prefix(i);
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool is_combining(char32_t c) { return in_ranges(tables::combining, c); }

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max()
                                                         : a + b;
}

// Printable ASCII is one cell a byte; anything else is summed character by
// character, each given the text after it.
template <class Width>
std::size_t sum_widths(std::string_view text, Width&& width_of) {
  if (printable_ascii(text)) return text.size();
  std::size_t total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    auto d = decode(text.substr(i));
    i += d.length;
    total = saturating_add(total, width_of(d.code_point, text.substr(i)));
  }
  return total;
}

}  // namespace

std::size_t char_width(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
  if (c < 0xAD) return 1;
  if (is_combining(c) || in_ranges(tables::format, c)) return 0;
  return in_ranges(tables::wide, c) ? 2 : 1;
}

std::size_t width_in_context(char32_t c, std::string_view rest, bool leading) {
  // ASCII before ASCII (or the end) joins no sequence: a control takes no
  // cell, anything else one.
  if (c < 0x80 && (rest.empty() || static_cast<unsigned char>(rest.front()) < 0x80)) {
    return c < 0x20 || c == 0x7F ? 0 : 1;
  }
  if (!rest.empty() && in_ranges(tables::emoji, c)) {
    auto next = decode(rest);
    if (next.code_point == kZwj) return 0;
    if (next.code_point == kVs16) {
      bool regional = c >= 0x1F1E6 && c <= 0x1F1FF;
      if (char_width(c) == 1 && !regional) {
        auto after = rest.substr(next.length);
        if (after.empty()) return 2;
        return decode(after).code_point == kZwj ? 0 : 2;
      }
    } else if (next.code_point >= 0x1F3FB && next.code_point <= 0x1F3FF && in_ranges(tables::modifier_base, c)) {
      return 0;
    }
  }
  std::size_t w = char_width(c);
  if (w != 0 || !leading) return w;
  return is_combining(c) ? 1 : 0;
}

std::size_t measure(std::string_view text, bool leading) {
  if (printable_ascii(text)) return text.size();
  // Runs of ASCII go a byte at a time (as width_in_context takes them);
  // the rest is decoded character by character.
  std::size_t total = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size() && (i + 8 == text.size() || static_cast<unsigned char>(text[i + 8]) < 0x80) &&
        printable8(text.data() + i)) {
      total = saturating_add(total, 8);
      i += 8;
      leading = false;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && (i + 1 == text.size() || static_cast<unsigned char>(text[i + 1]) < 0x80)) {
      total = saturating_add(total, c < 0x20 || c == 0x7F ? 0 : 1);
      ++i;
    } else {
      auto d = decode(text.substr(i));
      i += d.length;
      total = saturating_add(total, width_in_context(d.code_point, text.substr(i), leading));
    }
    leading = false;
  }
  return total;
}

std::size_t code_points(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::size_t per_character_width(std::string_view text) {
  return sum_widths(text, [](char32_t c, std::string_view) -> std::size_t {
    std::size_t w = char_width(c);
    return (w == 0 && is_combining(c)) ? 1 : w;
  });
}

}  // namespace velto_writers::common::width
