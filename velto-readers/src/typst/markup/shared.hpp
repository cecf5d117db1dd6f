// Small scanning routines the markup files share.
#pragma once

#include <cstddef>
#include <utility>

#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst::markup {

inline bool is_space_or_tab(char32_t c) { return c == U' ' || c == U'\t'; }
inline bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
// The value of a hexadecimal digit, or -1.
inline int hex_digit(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
  return -1;
}
// ASCII letters and digits, or Unicode alphabetic or numeric characters.
bool is_letter_or_digit(char32_t c);
// An ASCII letter, another alphabetic character or "_": where a name starts.
bool is_identifier_start(char32_t c);
// A character of a name: letters, digits, "-" and "_".
bool is_identifier_char(char32_t c);
// White space for the quote and link rules: U+0009 to U+000D, space, and
// Unicode white space.
bool is_white(char32_t c);

// (indentation width, characters) of the spaces and tabs at `from`: a
// space counts 1, a tab 2, saturating.
std::pair<std::size_t, std::size_t> indent_width(const Parser& p, std::size_t from);
void skip_blank_lines(Parser& p);
// Whether only spaces and tabs stand between `i` and the line end.
bool blank_from(const Parser& p, std::size_t i);
// Whether a list marker ending before `i` is followed by a separator.
bool separator_at(const Parser& p, std::size_t i);
// Whether the line at `p.pos` ends the paragraph above it.
bool interrupts_paragraph(Parser& p);

}  // namespace velto_readers::typst::markup
