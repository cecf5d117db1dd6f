/*
 * Checks three text helpers by tables of inputs and results: reducing accented text to ASCII,
 * reading Roman numerals, and printing doubles as decimal text. The first two tests send an input
 * through several variants of the same conversion and list the results side by side, so a row
 * shows where the variants part. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "velto-readers/src/numeric.hpp"
#include "velto-readers/src/roman.hpp"
#include "velto-readers/src/transliterate.hpp"

namespace tr = velto_readers::transliterate;
namespace ro = velto_readers::roman;

namespace {

TEST(Transliterate, FourTables) {
  // Pinning the sizes catches a mapping that was added or lost even when no row below uses it.
  auto sizes = tr::table_sizes();
  EXPECT_EQ(sizes.rst, 164u);
  EXPECT_EQ(sizes.docx, 172u);
  EXPECT_EQ(sizes.fold, 489u);
  EXPECT_EQ(sizes.ascii, 490u);
  struct Case {
    const char* in;
    const char* rst;
    const char* docx;
    const char* fold;
    const char* ascii;
  };
  // Characters without a mapping vanish while spaces stay, so the Cyrillic and Japanese row leaves
  // one space. Accented capitals come out in lower case, but plain ASCII letters keep theirs: "ÉA"
  // gives "eA".
  const Case cases[] = {
      {"café", "cafe", "cafe", "cafe", "cafe"},
      {"Ærø", "r", "ro", "r", "r"},
      {"Éa ÉA", "ea eA", "ea eA", "ea eA", "ea eA"},
      {"\u0131", "i", "i", "i", ""},
      {"Straße œ þ", "Strae  ", "Strae  ", "Strae  ", "Strae  "},
      {"Łódź", "odz", "lodz", "odz", "odz"},
      {"\u1E0A\u1EA0", "d", "", "da", "da"},
      {"\u212A\u212B", "", "", "", "ka"},
      {"Привет 日本", " ", " ", " ", " "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tr::rst_asciify(c.in), c.rst) << c.in;
    EXPECT_EQ(tr::docx_asciify(c.in), c.docx) << c.in;
    EXPECT_EQ(tr::fold_to_ascii(c.in), c.fold) << c.in;
    EXPECT_EQ(tr::transliterate_ascii(c.in), c.ascii) << c.in;
  }
}

TEST(Roman, ThreeReadings) {
  using V = std::optional<std::uint32_t>;
  struct Case {
    const char* in;
    V strict, forward, reverse;
  };
  const V none;
  // Strict reading allows four equal letters, as in "iiii", but not five, and rejects odd
  // subtractions such as "ic". The loose readings part on repeated small letters: for "iix",
  // forward gives 10 (1 + 9) and reverse gives 8 (10 - 1 - 1).
  const std::vector<Case> cases = {
      {"MCMXCIX", 1999, 1999, 1999},
      {"mmmmm", 5000, 5000, 5000},
      {"iiii", 4, 4, 4},
      {"cccc", 400, 400, 400},
      {"dcccc", 900, 900, 900},
      {"lxxxx", 90, 90, 90},
      {"XiV", 14, 14, 14},
      {"iiiii", none, 5, 5},
      {"ic", none, 99, 99},
      {"il", none, 49, 49},
      {"vx", none, 5, 5},
      {"xm", none, 990, 990},
      {"mdm", none, 1500, 1500},
      {"iix", none, 10, 8},
      {"iiv", none, 5, 3},
      {"vv", none, 10, 10},
      {"", none, none, none},
      {"x1", none, none, none},
      {"x i", none, none, none},
      {"\u2167", none, none, none},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ro::roman_value_strict(c.in), c.strict) << c.in;
    EXPECT_EQ(ro::roman_value_loose_forward(c.in), c.forward) << c.in;
    EXPECT_EQ(ro::roman_value_loose_reverse(c.in), c.reverse) << c.in;
  }
  // Values beyond 32 bits are none, not wrapped.
  std::string huge(5'000'000, 'm');
  // Five million times 1000 is 5,000,000,000, above the 32-bit maximum of 4,294,967,295; wrapping
  // would give 705,032,704.
  EXPECT_EQ(ro::roman_value_strict(huge), none);
  EXPECT_EQ(ro::roman_value_loose_forward(huge), none);
}

TEST(GeneralDecimal, PlainAndExponentForms) {
  struct Case {
    double x;
    const char* text;
  };
  // Plain notation holds at 0.1 and 9999999, while 0.01 and 1e7 already take an exponent. At least
  // one digit follows the point, negative zero loses its sign, and infinity and NaN print as
  // "0.0".
  const Case cases[] = {
      {0.1, "0.1"},          {0.01, "1.0e-2"},         {1e6, "1000000.0"},
      {1e7, "1.0e7"},        {-0.25, "-0.25"},         {-0.0, "0.0"},
      {0.0, "0.0"},          {100.0, "100.0"},         {1.5, "1.5"},
      {123456.7, "123456.7"}, {9999999.0, "9999999.0"}, {1e-3, "1.0e-3"},
      {2.5e-5, "2.5e-5"},    {12345678.0, "1.2345678e7"}, {1e21, "1.0e21"},
      {std::numeric_limits<double>::infinity(), "0.0"},
      {std::nan(""), "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(velto_readers::numeric::general_decimal(c.x), c.text);
}

}  // namespace
