// TeX math delimited by dollars or backslash brackets, in two families with
// the same rules: over code points indexed by character, and over UTF-8 text
// indexed by byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto_readers::inline_scan {

// The math text (UTF-8) and the index just after the closing delimiter.
struct MathSpan {
  std::string text;
  std::size_t end;
};

struct BackslashMath {
  std::string text;
  std::size_t end;
  bool display;  // "\[" rather than "\("
};

std::optional<MathSpan> scan_inline_math(std::u32string_view text, std::size_t dollar);
std::optional<MathSpan> scan_display_math(std::u32string_view text, std::size_t dollars);
std::optional<BackslashMath> scan_backslash_math(std::u32string_view text, std::size_t start,
                                                 std::size_t backslashes);

// The dollar that ended the last inline-math search of one text, from where
// it began: a later opener inside that stretch is a dollar the search
// stepped over as escaped, so its own search falls into step and ends at
// the same dollar.  Callers passing one search the text in order.
struct DollarMemo {
  std::size_t from = std::string_view::npos;
  std::size_t dollar = std::string_view::npos;  // npos: none to the end
};

std::optional<MathSpan> scan_inline_math_bytes(std::string_view text, std::size_t dollar,
                                               DollarMemo* memo = nullptr);
std::optional<MathSpan> scan_display_math_bytes(std::string_view text, std::size_t dollars);
std::optional<BackslashMath> scan_backslash_math_bytes(std::string_view text, std::size_t start,
                                                       std::size_t backslashes);

}  // namespace velto_readers::inline_scan
