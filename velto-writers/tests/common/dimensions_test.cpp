/*
 * Fixes the rules for image sizes: which texts parse as a percentage, a length or pixels, what a
 * unit is worth in inches, how a length is printed, and how width and height attributes are
 * rewritten. Apart from the last test, which checks attribute lookup, the work is done by tables
 * of independent cases.
 */
#include "velto-writers/src/common/dimensions.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace velto_writers::common::dimensions {
namespace {

using velto_ast::ast::Attr;

TEST(Dimensions, ParseDimension) {
  struct Case {
    std::string text;
    std::optional<Dimension> expected;
  };
  // A bare number means pixels and loses its fraction, so "99.9" gives 99, not 100. Pixel counts
  // too big for 64 bits stop at the maximum, but a number beyond the range of a double is refused.
  // Digits are needed on both sides of a point, units are lowercase, and "inch" is stored as "in".
  const Case cases[] = {
      {"50%", Percent{50}},
      {"12.5%", Percent{12.5}},
      {"12.5cm", Length{12.5, "cm"}},
      {"4mm", Length{4, "mm"}},
      {"2in", Length{2, "in"}},
      {"3inch", Length{3, "in"}},
      {"10pt", Length{10, "pt"}},
      {"1.5pc", Length{1.5, "pc"}},
      {"2em", Length{2, "em"}},
      {"100px", Pixels{100}},
      {"100", Pixels{100}},
      {"99.9", Pixels{99}},
      {"300.7px", Pixels{300}},
      {"7", Pixels{7}},
      {"99999999999999999999999", Pixels{std::numeric_limits<std::uint64_t>::max()}},
      {"", std::nullopt},
      {"%", std::nullopt},
      {"x", std::nullopt},
      {"auto", std::nullopt},
      {"100 px", std::nullopt},
      {"-5px", std::nullopt},
      {".5in", std::nullopt},
      {"5.in", std::nullopt},
      {"1e3", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12PX", std::nullopt},
      {"inch", std::nullopt},
      {"cm", std::nullopt},
      {"1" + std::string(400, '0'), std::nullopt},  // not finite
  };
  for (const Case& c : cases) EXPECT_EQ(parse_dimension(c.text), c.expected) << c.text;
}

TEST(Dimensions, UnitsAndLengthText) {
  EXPECT_EQ(unit_inches("in"), 1);
  EXPECT_DOUBLE_EQ(unit_inches("cm"), 0.3937007874);
  EXPECT_DOUBLE_EQ(unit_inches("mm"), 0.03937007874);
  EXPECT_DOUBLE_EQ(unit_inches("pt"), 1.0 / 72);
  EXPECT_DOUBLE_EQ(unit_inches("pc"), 1.0 / 6);
  EXPECT_DOUBLE_EQ(unit_inches("em"), 0.171875);
  // Zero stands for "no fixed size in inches". "inch" belongs here too, since the parser has
  // already turned it into "in".
  for (std::string_view other : {"px", "%", "", "IN", "inch"}) EXPECT_EQ(unit_inches(other), 0) << other;

  struct Case {
    double value;
    std::string_view unit, text;
  };
  // Lengths are rounded to five decimals and lose trailing zeros, so 0.000004 prints as 0 while
  // 0.000005 rounds up to 0.00001.
  const Case cases[] = {
      {2.5, "in", "2.5in"},     {1.0, "cm", "1cm"},          {0.1234567, "in", "0.12346in"},
      {3, "pt", "3pt"},         {0.000004, "mm", "0mm"},     {0.000005, "mm", "0.00001mm"},
      {100.10000, "em", "100.1em"}, {1234567.0, "pc", "1234567pc"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_length_dimension(c.value, c.unit), c.text) << c.value;
}

TEST(Dimensions, NormalizeImageAttr) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    Pairs in, out;
  };
  // Percentages and lengths move into the style, after a semicolon if one exists; pixel sizes stay
  // attributes, placed last with width before height. An unparsable size disappears. Of duplicate
  // widths the first counts, of duplicate styles the last.
  const Case cases[] = {
      {{{"width", "50%"}, {"height", "100px"}, {"style", "float:left"}, {"alt", "a"}},
       {{"style", "float:left;width:50.0%"}, {"alt", "a"}, {"height", "100"}}},
      {{{"height", "2in"}, {"width", "12.5cm"}}, {{"style", "width:12.5cm;height:2in"}}},
      {{{"width", "300.7"}, {"title", "t"}, {"height", "300px"}}, {{"title", "t"}, {"width", "300"}, {"height", "300"}}},
      {{{"width", "auto"}, {"alt", "x"}}, {{"alt", "x"}}},
      {{{"width", "10"}, {"width", "20%"}}, {{"width", "10"}}},
      {{{"style", "a"}, {"style", "b"}, {"k", "v"}}, {{"style", "b"}, {"k", "v"}}},
      {{{"width", "0.1234567in"}}, {{"style", "width:0.12346in"}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Attr in{"id", {"c1", "c2"}, c.in};
    Attr out = normalize_image_attr(in);
    EXPECT_EQ(out.identifier, "id");
    EXPECT_EQ(out.classes, in.classes);
    EXPECT_EQ(out.attributes, c.out);
  }
}

TEST(Dimensions, AttributeValueIsTheFirstExactKey) {
  // "Width" differs in case and is passed over, so the lookup gives "2" and not "1" or "3".
  Attr a{"", {}, {{"Width", "1"}, {"width", "2"}, {"width", "3"}}};
  EXPECT_EQ(attribute_value(a, "width"), "2");
  EXPECT_EQ(attribute_value(a, "height"), std::nullopt);
}

}  // namespace
}  // namespace velto_writers::common::dimensions
