/*
 * Decodes a line once into a table of byte offsets, so that later lookups and slices by character
 * position need no rescan.
 */
#include "velto-readers/src/commonmark/char_line.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::commonmark {

CharLine::CharLine(std::string_view text) : text_(text) {
  starts_.reserve(text.size() + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    starts_.push_back(i);
    i += velto_ast::unicode::decode(text, i).length;
  }
  // This end offset gives the last character a width too, and makes an empty line have size 0.
  starts_.push_back(text.size());
}

char CharLine::ascii_at(std::size_t pos) const {
  if (pos >= size()) return 0;
  std::size_t b = starts_[pos];
  // A character wider than one byte is not ASCII.
  if (starts_[pos + 1] != b + 1) return 0;
  unsigned char c = static_cast<unsigned char>(text_[b]);
  return c < 0x80 ? static_cast<char>(c) : 0;
}

std::string_view CharLine::slice(std::size_t from, std::size_t to) const {
  to = std::min(to, size());
  if (from >= to) return {};
  return text_.substr(starts_[from], starts_[to] - starts_[from]);
}

}  // namespace velto_readers::commonmark
