// The constant tables of Typst names: the math symbol table (each name with
// its glyph, its TeX and whether math sets it as an operator), the emoji
// table and the placeholder text, with the lookups the reader makes in them.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto_readers::typst::math {

struct SymbolRow {
  std::string_view name;
  std::string_view glyph;
  std::string_view tex;
  // A relation, binary operator or arrow: set off by spaces in TeX.
  bool op;
};

struct EmojiRow {
  std::string_view name;
  std::string_view glyph;
};

// Every row, in table order (symbols) and sorted by name bytes (emoji).
std::span<const SymbolRow> symbol_rows();
std::span<const EmojiRow> emoji_rows();

// The first row with that name.
const SymbolRow* symbol(std::string_view name);
// Whether some row's name starts with the text.
bool starts_symbol(std::string_view prefix);
// The TeX of the first operator row whose glyph is exactly that character.
std::optional<std::string_view> symbol_for_glyph(char32_t c);
// "\mathbb{X}" for the name "XX" of one repeated ASCII capital.
std::optional<std::string> double_struck(std::string_view name);
// The character of that name's double-struck capital ("NN" gives U+2115).
std::optional<std::string> double_struck_glyph(std::string_view name);
// The column letters of an array of that many columns: "rlrl...".
std::string column_letters(std::size_t columns);

// The placeholder text and its first `count` words (cycling through them,
// joined by single spaces).
std::string_view placeholder();
std::string placeholder_words(std::size_t count);

namespace emoji {
// Bisection over the sorted names, comparing bytes.
std::optional<std::string_view> glyph(std::string_view name);
}  // namespace emoji

}  // namespace velto_readers::typst::math
