// Display width of text in terminal cells.
#pragma once

#include <cstddef>
#include <string_view>

namespace velto_writers::common::width {

// 0, 1 or 2 cells for one code point, without regard to its neighbours.
std::size_t char_width(char32_t c);

// The width of c given the text after it: emoji joined by U+200D, emoji
// presentation selectors and skin tone modifiers.  `leading` says c begins
// the measured text, where a lone combining mark takes a cell.
std::size_t width_in_context(char32_t c, std::string_view rest, bool leading);

// The width of a text with the emoji sequence rules; saturates.
std::size_t measure(std::string_view text, bool leading);

// The number of Unicode scalar values of a UTF-8 text.
std::size_t code_points(std::string_view text);

// Character by character, without sequence rules (a lone zero-width
// combining mark counts 1).
std::size_t per_character_width(std::string_view text);

}  // namespace velto_writers::common::width
