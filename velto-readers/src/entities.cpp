/*
 * Turns one HTML character reference into UTF-8 text. read_reference tells a name from a number by
 * the character after the ampersand; names go through lookup_named into a table that lookup_sorted
 * searches, while numbers are summed digit by digit and then encoded. Both ways need a closing
 * semicolon, and a std::nullopt result tells the caller that the text at `amp` is no reference.
 */
#include "velto-readers/src/entities.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/sorted_table.hpp"

namespace velto_readers::entities {
namespace {

#include "velto-readers/src/entities_table.inc"

bool is_ascii_alnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

// The -1 is what ends the digit loop in read_reference; without `hex` a letter ends it too.
int digit_value(char32_t c, bool hex) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (!hex) return -1;
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}

}  // namespace

std::optional<std::string_view> lookup_named(std::string_view name) {
  return lookup_sorted(std::span<const NamedText>(named_references), name);
}

std::size_t named_count() { return std::size(named_references); }

std::optional<Reference> read_reference(std::u32string_view buffer, std::size_t amp,
                                        std::size_t limit, bool allow_hex) {
  const std::size_t end = std::min(limit, buffer.size());
  std::size_t i = amp + 1;
  if (i >= buffer.size()) return std::nullopt;
  if (buffer[i] != U'#') {
    std::string name;
    while (i < end && is_ascii_alnum(buffer[i])) name.push_back(static_cast<char>(buffer[i++]));
    if (name.empty() || i >= buffer.size() || buffer[i] != U';') return std::nullopt;
    auto text = lookup_named(name);
    if (!text) return std::nullopt;
    return Reference{std::string(*text), i + 1};
  }
  ++i;
  bool hex = false;
  if (allow_hex && i < buffer.size() && (buffer[i] == U'x' || buffer[i] == U'X')) {
    hex = true;
    ++i;
  }
  const std::uint64_t base = hex ? 16 : 10;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (; i < end; ++i, ++digits) {
    int d = digit_value(buffer[i], hex);
    if (d < 0) break;
    value = value * base + static_cast<std::uint64_t>(d);
    // Checked after every digit, so `value` is below 2^32 before each multiplication and cannot
    // overflow 64 bits. A larger number is no reference, while one from 0x110000 up to UINT32_MAX
    // still reads as the replacement character.
    if (value > UINT32_MAX) return std::nullopt;
  }
  if (digits == 0 || i >= buffer.size() || buffer[i] != U';') return std::nullopt;
  char32_t c = static_cast<char32_t>(value);
  if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    c = velto_ast::unicode::replacement_character;
  }
  return Reference{velto_ast::unicode::encode(c), i + 1};
}

}  // namespace velto_readers::entities
