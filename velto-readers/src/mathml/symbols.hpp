// The constant data of the MathML reader: what each known character and
// each multi-character operator is written as in TeX, and how it behaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto_readers::mathml::symbols {

// How a character behaves: spacing, styling and fence treatment.
enum Class : std::uint8_t {
  kOrdinary = 0,
  kOperator = 1,       // a one-character mo is spaced
  kStyled = 2,         // a face command around a letter or digit
  kSpace = 3,
  kStretchy = 4,       // arrows and slashes
  kOpen = 5,           // opening delimiter with a TeX delimiter form
  kClose = 6,
  kDoubleBar = 7,      // U+2016
  kBar = 8,            // U+007C
  kOpenPlain = 9,      // opening delimiter without a TeX delimiter form
  kClosePlain = 10,
  kTripleBar = 11,     // U+2980
};

struct Entry {
  char32_t code_point;
  std::string tex;
  std::uint8_t cls;
};

struct Symbol {
  std::string_view tex;
  std::uint8_t cls;
};

// The character's entry, or nothing for a character written as itself.
std::optional<Symbol> symbol(char32_t c);

// The multi-character operator's entry (exact match of the whole text).
// (`operator` is a keyword, hence the name.)
std::optional<Symbol> operator_entry(std::string_view text);

// Whether munderover first stacks its underscript when this is the
// overscript's character.
bool stacks_over(char32_t c);

// Whether a one-character mo of this character is a large operator.
bool is_large_operator(char32_t c);

// The whole symbol table, ascending by code point (for the tests).
std::span<const Entry> entries();

}  // namespace velto_readers::mathml::symbols
