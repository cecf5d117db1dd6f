// Characters of the RTF reader: hexadecimal escapes, control symbols and
// the named special characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "velto-readers/src/rtf/lexer.hpp"

namespace velto_readers::rtf::chars {

// The text of a control symbol: the escaped character itself, the
// non-breaking space or hyphens, or nothing.
std::u32string_view symbol_text(std::uint32_t symbol);

// The character of a named special character ("emdash", "bullet", ...).
std::optional<char32_t> special_char(lexer::Word word);

// A "\u" value, pairing surrogates through `high` (the pending high
// surrogate); nothing when no character results.
std::optional<char32_t> unicode_char(bool has_param, std::int32_t param, std::optional<std::uint16_t>& high);

}  // namespace velto_readers::rtf::chars
