/*
 * Checks how many bytes the number, escape and character scanners match at the start of a text,
 * and where a word boundary lies between two characters.
 */
#include "velto-highlight/src/highlighter/numbers.hpp"

#include <gtest/gtest.h>

namespace {

using namespace velto_highlight::highlighter::tokenizer;

// No match can be this long, so value_or() below can fold "no match" into the same comparison as
// the lengths.
constexpr std::size_t kNone = std::string_view::npos;

// Lengths count bytes, so "'é'" is 4. A scanner may stop before the end of the text: "019" gives 2
// as octal because 9 is no octal digit, and "1.5e" gives 3 because the exponent has no digits.
TEST(NumberScanners, Lengths) {
  using Scanner = std::optional<std::size_t> (*)(std::string_view);
  struct Case {
    Scanner scan;
    std::string_view text;
    std::size_t expected;
  };
  for (auto [scan, text, expected] : std::initializer_list<Case>{
           {match_float, "1.", 2},
           {match_float, ".5", 2},
           {match_float, "1e5", 3},
           {match_float, "+2.5E-3", 7},
           {match_float, "1.5e", 3},
           {match_float, "1", kNone},
           {match_float, "1.e5", kNone},
           {match_float, "1.2.3", kNone},
           {match_float, ".", kNone},
           {match_float, "-.5x", 3},
           {match_decimal, "-12a", 3},
           {match_decimal, "-", kNone},
           {match_octal, "019", 2},
           {match_octal, "0", kNone},
           {match_octal, "08", kNone},
           {match_octal, "-017", 4},
           {match_hex, "0x1Fg", 4},
           {match_hex, "0x", kNone},
           {match_hex, "-0XaB", 5},
           {match_c_string_char, "\\n", 2},
           {match_c_string_char, "\\0123", 5},
           {match_c_string_char, "\\x4Fz", 4},
           {match_c_string_char, "\\x", kNone},
           {match_c_string_char, "\\q", kNone},
           {match_c_string_char, "\\", kNone},
           {match_c_char, "'a'", 3},
           {match_c_char, "'\\n'", 4},
           {match_c_char, "'é'", 4},
           {match_c_char, "''", kNone},
           {match_c_char, "'ab'", kNone},
       }) {
    auto got = scan(text);
    EXPECT_EQ(got.value_or(kNone), expected) << text;
  }
}

// A boundary needs a word character on one side exactly. Here "é", "_" and digits count as word
// characters, so "_" beside "9" is none, nor is "(" beside a newline.
TEST(NumberScanners, WordBoundary) {
  EXPECT_TRUE(is_word_boundary(U' ', U'a'));
  EXPECT_TRUE(is_word_boundary(U'é', U'-'));
  EXPECT_FALSE(is_word_boundary(U'_', U'9'));
  EXPECT_FALSE(is_word_boundary(U'(', U'\n'));
}

}  // namespace
