// Unicode 14.0 character data and UTF-8 helpers shared by every reader and
// writer. All lookups are binary searches over constant tables.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "velto-ast/src/unicode/range.hpp"

namespace velto_ast::unicode {

inline constexpr char32_t replacement_character = 0xFFFD;

// One decoded character: its code point and the number of bytes it took.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes the character at byte `pos` (which must be < s.size()). A malformed
// or truncated sequence, an overlong form or an encoded surrogate decodes as
// U+FFFD of length 1, so a scan always advances.
Decoded decode(std::string_view s, std::size_t pos);

// Decodes the character that ends just before byte `end` (which must be
// > 0); a malformed tail decodes as U+FFFD of length 1.
Decoded decode_before(std::string_view s, std::size_t end);

// Appends the UTF-8 form of `c`; surrogates and values above U+10FFFF are
// written as U+FFFD.
void append_utf8(std::string& out, char32_t c);
std::string encode(char32_t c);

// Whether `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

// Number of characters, counting each malformed byte as one.
std::size_t char_count(std::string_view s);

enum class GeneralCategory : unsigned char {
  Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po,
  Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co, Cn,
};

GeneralCategory general_category(char32_t c);
// The two-letter name ("Lu", "Cn", ...).
std::string_view category_name(GeneralCategory cat);

bool is_letter(char32_t c);       // L*
bool is_mark(char32_t c);         // M*
bool is_punctuation(char32_t c);  // P*
bool is_symbol(char32_t c);       // S*
bool is_numeric(char32_t c);      // Nd, Nl, No
bool is_white_space(char32_t c);  // White_Space property
bool is_alphabetic(char32_t c);   // Alphabetic property
bool is_alphanumeric(char32_t c); // Alphabetic or numeric

// Full case mappings of one character (SpecialCasing's unconditional rows
// included), appended to `out`.
void append_lower(std::string& out, char32_t c);
void append_upper(std::string& out, char32_t c);
void append_fold(std::string& out, char32_t c);
// The single-character lower case of `c`, or `c` when the full mapping is
// longer than one character or absent.
char32_t simple_lower(char32_t c);

// String forms. `to_lower` applies the Final_Sigma condition (a capital
// sigma ending a word becomes "ς"); `fold` is full case folding.
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);
std::string fold(std::string_view s);

// The ASCII characters of the canonical decomposition (NFD) of `s`, in
// order: "Ångström ≠ 1" gives "Angstrom = 1".
std::string nfd_ascii(std::string_view s);

// Emoji properties of Unicode 14.0.
bool is_emoji(char32_t c);
bool is_emoji_presentation(char32_t c);
bool is_emoji_modifier(char32_t c);
bool is_emoji_modifier_base(char32_t c);
bool is_emoji_component(char32_t c);
bool is_extended_pictographic(char32_t c);

}  // namespace velto_ast::unicode
