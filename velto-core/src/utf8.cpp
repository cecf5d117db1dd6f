/*
 * Checks bytes for well-formed UTF-8 in one forward pass, skipping ASCII in blocks and testing
 * other sequences byte by byte, and stops at the first fault. The index where that sequence starts
 * doubles as the length of the valid prefix.
 */
#include "velto-core/src/utf8.hpp"

namespace velto_core::utf8 {

std::string Invalid::describe() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::optional<Invalid> validate(ByteView bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Fast path over ASCII, 32 bytes at a time, then eight.
    while (i + 32 <= n) {
      std::uint64_t words[4];
      __builtin_memcpy(words, bytes.data() + i, 32);
      if ((words[0] | words[1] | words[2] | words[3]) & 0x8080808080808080ull) break;
      i += 32;
    }
    while (i + 8 <= n) {
      std::uint64_t word;
      __builtin_memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    // The block loops may consume the whole input, and then there is no byte left to read.
    if (i >= n) break;
    std::uint8_t b = bytes[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t width;
    std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      width = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      width = 3;
      // E0 followed by less than A0 would encode a value below U+0800, which fits in two bytes.
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      width = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return Invalid{i, 1};
    }
    // Count the continuation bytes that fit before the first bad one.
    for (std::size_t k = 1; k < width; ++k) {
      if (i + k >= n) return Invalid{i, std::nullopt};
      std::uint8_t c = bytes[i + k];
      bool ok = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
      // The first k bytes were good and the bad one is not counted: E2 82 41 gives 2.
      if (!ok) return Invalid{i, k};
    }
    i += width;
  }
  return std::nullopt;
}

}  // namespace velto_core::utf8
