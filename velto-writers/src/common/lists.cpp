/*
 * Builds ordered-list markers and joins rendered blocks. ordered_marker turns the number into a
 * numeral with roman, alpha or plain decimal and hands it to wrap_delim for the punctuation;
 * pad_marker can then widen the finished marker. join_loose works apart from these, on block texts
 * already rendered. No state is kept between calls.
 */
#include "velto-writers/src/common/lists.hpp"

#include <algorithm>
#include <array>

namespace velto_writers::common::lists {
namespace {

using velto_ast::ast::ListNumberDelim;
using velto_ast::ast::ListNumberStyle;

struct RomanRow {
  std::int64_t value;
  std::string_view letters;
};

// Values must fall, with the subtractive pairs in between, because roman takes the largest row
// that fits each time: 1994 goes 1000, 900, 90, 4 and gives "mcmxciv".
constexpr std::array<RomanRow, 13> kRoman = {{
    {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
    {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"},
}};

}  // namespace

std::string wrap_delim(std::string_view text, ListNumberDelim delim) {
  switch (delim) {
    case ListNumberDelim::OneParen: return std::string(text) + ")";
    case ListNumberDelim::TwoParens: return "(" + std::string(text) + ")";
    case ListNumberDelim::DefaultDelim:
    case ListNumberDelim::Period: break;
  }
  return std::string(text) + ".";
}

std::string alpha(std::int64_t number, bool upper) {
  if (number <= 0) return std::to_string(number);
  const char base = upper ? 'A' : 'a';
  std::string out;
  std::uint64_t n = static_cast<std::uint64_t>(number);
  while (n > 0) {
    // The digits run from 1 to 26 with no zero, hence the step down before each division. For 28,
    // n becomes 27 and gives 'b', then 1 becomes 0 and gives 'a'; reversed, that is "ab".
    --n;
    out.push_back(static_cast<char>(base + n % 26));
    n /= 26;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string roman(std::int64_t number, bool upper) {
  if (number < 1 || number > 3999) return std::to_string(number);
  std::string out;
  for (const auto& row : kRoman) {
    while (number >= row.value) {
      out += row.letters;
      number -= row.value;
    }
  }
  if (upper)
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string ordered_marker(std::int64_t number, ListNumberStyle style, ListNumberDelim delim) {
  std::string numeral;
  switch (style) {
    case ListNumberStyle::LowerRoman: numeral = roman(number, false); break;
    case ListNumberStyle::UpperRoman: numeral = roman(number, true); break;
    case ListNumberStyle::LowerAlpha: numeral = alpha(number, false); break;
    case ListNumberStyle::UpperAlpha: numeral = alpha(number, true); break;
    case ListNumberStyle::DefaultStyle:
    case ListNumberStyle::Example:
    case ListNumberStyle::Decimal: numeral = std::to_string(number); break;
  }
  return wrap_delim(numeral, delim);
}

std::string pad_marker(std::string_view marker, std::size_t min_width) {
  std::size_t chars = 0;
  // UTF-8 continuation bytes have the top bits 10 and are skipped, so each character counts once.
  for (char c : marker)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  std::string out(marker);
  if (chars < min_width) out.append(min_width - chars, ' ');
  return out;
}

std::string join_loose(std::vector<Joinable> items) {
  std::string out;
  bool written = false;
  bool prev_plain = false;
  bool empty_between = false;
  for (auto& [plain, text] : items) {
    if (text.empty()) {
      // Empty texts before the first written one have no effect on the separators.
      if (written) empty_between = true;
      continue;
    }
    // A Plain "a", an empty text and "b" give "a", one newline, "b"; without the empty text a
    // blank line stands between them.
    if (written) out += (prev_plain && empty_between) ? "\n" : "\n\n";
    out += text;
    written = true;
    prev_plain = plain;
    empty_between = false;
  }
  return out;
}

}  // namespace velto_writers::common::lists
