// Text set in the two symbol fonts, drawn as Unicode: each printable ASCII
// character becomes the character the font shows in its place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::docx::symbols {

enum class SymbolFont : std::uint8_t { Symbol, Wingdings };

// By code minus 0x20 for the codes 0x20 to 0x7E; 0 is an empty entry (the
// character stays).
extern const std::array<char32_t, 95> SYMBOL_TABLE;
extern const std::array<char32_t, 95> WINGDINGS_TABLE;

// The symbol font of a run's properties, from "rFonts" (ascii, then hAnsi).
std::optional<SymbolFont> symbol_font(const xml::Element& rpr);
std::string substitute(SymbolFont font, std::string_view text);

}  // namespace velto_readers::docx::symbols
