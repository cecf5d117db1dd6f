// UTF-8 decoding shared by the definition reader and the grammar.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto_highlight::utf8 {

// Decodes the scalar value at `pos` and advances `pos` past it; an invalid
// sequence gives U+FFFD and advances by one byte.
char32_t decode_multibyte(std::string_view text, std::size_t& pos);
inline char32_t decode_next(std::string_view text, std::size_t& pos) {
  const unsigned char b = static_cast<unsigned char>(text[pos]);
  if (b < 0x80) {
    ++pos;
    return b;
  }
  return decode_multibyte(text, pos);
}

// The first scalar value of `text`, or none when it is empty.
inline std::optional<char32_t> first_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t pos = 0;
  return decode_next(text, pos);
}

// Whether `c` is an ASCII letter or digit.
inline bool is_ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// `text` with every invalid sequence replaced by U+FFFD.
std::string to_valid(std::string_view text);

void append(std::string& out, char32_t c);

}  // namespace velto_highlight::utf8
