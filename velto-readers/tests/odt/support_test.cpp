/*
 * Checks three text helpers of the ODT reader against fixed tables.
 */
#include "velto-readers/src/odt/support.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velto_readers::odt::support {
namespace {

// An escape is hex digits between two underscores, so _20_ gives a space. Forms that are unclosed,
// empty, seven digits long, a surrogate or past 10FFFF stay as written. The closing underscore is
// used up: in _2_20_ the escape _2_ gives U+0002 and 20_ is left as text.
TEST(OdtSupport, DecodeStyleName) {
  for (auto [in, out] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"Text_20_body", "Text body"},
           {"a_5f_b", "a_b"},
           {"_20", "_20"},
           {"__", "__"},
           {"_1234567_", "_1234567_"},
           {"_110000_", "_110000_"},
           {"_d800_", "_d800_"},
           {"x_41__42_", "xAB"},
           {"_2_20_", "\x02" "20_"},
       }) {
    EXPECT_EQ(decode_style_name(in), out) << in;
  }
}

TEST(OdtSupport, ParseLength) {
  for (std::string_view one : {"2.54cm", "72pt", "6pc", "96px", " 1 in ", "25.4mm", "1in"}) {
    ASSERT_TRUE(parse_length(one)) << one;
    EXPECT_NEAR(*parse_length(one), 1.0, 1e-12) << one;
  }
  // A number needs a known lower-case unit and at least one digit, so 12 and .in both fail.
  for (std::string_view none : {"12", "1IN", "5%", "1em", "", "1.2.3in", "+-1in", "in", ".in"}) {
    EXPECT_FALSE(parse_length(none)) << none;
  }
  EXPECT_DOUBLE_EQ(*parse_length("-0.3in"), -0.3);
  EXPECT_DOUBLE_EQ(*parse_length(".5in"), 0.5);
}

TEST(OdtSupport, FormulaPartPath) {
  EXPECT_EQ(formula_part_path("./Object 1"), "Object 1/content.xml");
  EXPECT_EQ(formula_part_path("././Obj/"), "Obj/content.xml");
  EXPECT_EQ(formula_part_path("Obj//"), "Obj/content.xml");
}

}  // namespace
}  // namespace velto_readers::odt::support
