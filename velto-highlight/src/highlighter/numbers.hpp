// Scanners of number, C escape and character literals at the start of a
// text, and the word-boundary test the matchers share.  Each gives the byte
// length of the construct, or none.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velto_highlight::highlighter::tokenizer {

std::optional<std::size_t> match_float(std::string_view text);
std::optional<std::size_t> match_octal(std::string_view text);
std::optional<std::size_t> match_decimal(std::string_view text);
std::optional<std::size_t> match_hex(std::string_view text);
std::optional<std::size_t> match_c_string_char(std::string_view text);
std::optional<std::size_t> match_c_char(std::string_view text);

// A word character is Unicode alphabetic or numeric, or "_".
bool is_word_char(char32_t c);
bool is_word_boundary(char32_t a, char32_t b);

}  // namespace velto_highlight::highlighter::tokenizer
