// Readings of roman numerals (ASCII letters, either case).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velto_readers::roman {

// Canonical form, with up to four repetitions ("iiii" is 4); never zero.
std::optional<std::uint32_t> roman_value_strict(std::string_view text);
// Any digits; one smaller than the digit after it is subtracted.
std::optional<std::uint32_t> roman_value_loose_forward(std::string_view text);
// Any digits; one smaller than the largest digit to its right is subtracted.
std::optional<std::uint32_t> roman_value_loose_reverse(std::string_view text);

}  // namespace velto_readers::roman
