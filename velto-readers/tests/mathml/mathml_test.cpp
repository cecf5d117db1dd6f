/*
 * Converts MathML fragments to TeX and compares the strings, then checks the symbol tables behind
 * the conversion. The case tables come from a shared header and pass through check_table, which
 * calls convert for each row. Further tests cover rounding of space widths, malformed markup, and
 * the depth bound for nested elements and for fences in a flat row. The symbol tests pin class
 * counts and order, then sample single lookups.
 */
#include "velto-readers/src/mathml/mathml.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <span>
#include <string>

#include "velto-readers/src/mathml/symbols.hpp"
#include "velto-readers/src/mathml/tokens.hpp"
#include "velto-readers/src/mathml/xml_tree.hpp"
#include "velto-readers/tests/mathml/cases.hpp"

namespace velto_readers::mathml {
namespace {

using tests::Case;

std::string convert(std::string_view content) {
  std::string text = "<math>" + std::string(content) + "</math>";
  xml::Element root = xml::parse_tolerant(velto_core::as_bytes(text), 3072);
  const xml::Element* math = root.descendant("math");
  // The fallback text makes a missing math element show up as a readable mismatch instead of a
  // null dereference.
  return math ? to_tex(*math) : "(no math element)";
}

void check_table(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(convert(c.mathml), c.tex) << c.mathml;
}

TEST(MathmlReader, RowsTrimmingAndTokenSpacing) { check_table(tests::kRowCases); }
TEST(MathmlReader, TokensOperatorsAndFaces) { check_table(tests::kTokenCases); }
TEST(MathmlReader, SpaceWidths) { check_table(tests::kSpaceCases); }
TEST(MathmlReader, TextStringsEnclosuresFractions) { check_table(tests::kLayoutCases); }
TEST(MathmlReader, FencePairing) { check_table(tests::kFenceCases); }
TEST(MathmlReader, Mfenced) { check_table(tests::kFencedCases); }
TEST(MathmlReader, TablesAndFencedMatrices) { check_table(tests::kTableCases); }
TEST(MathmlReader, ScriptsStacksAndRoots) { check_table(tests::kScriptCases); }

TEST(MathmlReader, SpaceMuEdges) {
  // One em is 18 units, and a half rounds to the even neighbour: 0.25em is 4.5 and gives 4, while
  // 0.75em is 13.5 and gives 14.
  EXPECT_EQ(space_mu("1em"), 18);
  EXPECT_EQ(space_mu("0.25em"), 4);   // 4.5 to the even neighbour
  EXPECT_EQ(space_mu("-0.25em"), -4);
  EXPECT_EQ(space_mu("0.75em"), 14);  // 13.5
  // Finite values beyond the int range are clamped to its ends.
  EXPECT_EQ(space_mu("1e300em"), 2147483647);
  // The lowest int is written as a subtraction because 2147483648 does not fit in an int literal.
  EXPECT_EQ(space_mu("-1e300em"), -2147483647 - 1);
  EXPECT_EQ(space_mu("1e400em"), std::nullopt);  // overflows to infinity
  EXPECT_EQ(space_mu("+1em"), std::nullopt);
  EXPECT_EQ(space_mu("1 em"), std::nullopt);
  EXPECT_EQ(space_mu("negativemediummathspace"), -4);
  EXPECT_EQ(space_mu("negative"), std::nullopt);
}

// The output is discarded, so a row passes as long as its conversion returns.
TEST(MathmlReader, JunkNeverFails) {
  // Unknown elements, missing children, odd attributes, stray text.
  for (std::string_view junk : {
           "<mfrac/><msub/><msup/><msubsup/><munder/><mover/><munderover/><mroot/><mfenced/>",
           "<mi mathvariant=\"\">x</mi><mspace width=\"\u00e9em\"/><mo>\xff</mo>",
           "<mfenced open=\"((\" close=\"\" separators=\"\u2003\u2003\"><mi>a</mi><mi>b</mi></mfenced>",
           "<mtable><mtr><mtd><mtable/></mtd></mtr><mi>x</mi></mtable><mo>)</mo><mo>)</mo>",
           "<mo>|</mo><mo>|</mo><mo>|</mo><mo>\u2980</mo><mo>\u2980</mo><mo>\u2772</mo>",
       }) {
    (void)convert(junk);
  }
  SUCCEED();
}

// A formula nested a million levels deep (cut by the tree reader's own
// limit) and one nested past the renderer's bound: the deep part renders as
// nothing, the shallow part stays.
TEST(MathmlReader, DeepNestingIsBounded) {
  std::string deep;
  for (int i = 0; i < 1'000'000; ++i) deep += "<msqrt>";
  deep += "<mi>x</mi>";
  std::string tex = convert(deep);
  EXPECT_TRUE(tex.starts_with("\\sqrt{\\sqrt{"));
  EXPECT_EQ(tex.find('x'), std::string::npos);

  std::string shallow;
  // Together the two checks below fix the bound exactly: this many rows still show the x, and one
  // more makes the result empty.
  for (unsigned i = 0; i < kDepthLimit - 1; ++i) shallow += "<mrow>";
  shallow += "<mi>x</mi>";
  EXPECT_EQ(convert(shallow), "x");
  EXPECT_EQ(convert("<mrow>" + shallow), "");
}

// A flat row of 100,000 opening fences: groups past the bound are ordinary
// operators, so the recursion stays bounded and the time linear.
TEST(MathmlReader, WideRowOfOpeningFences) {
  std::string row;
  for (int i = 0; i < 100'000; ++i) row += "<mo>(</mo>";
  row += "<mi>x</mi>";
  std::string tex = convert(row);
  EXPECT_NE(tex.find('x'), std::string::npos);
  std::size_t lefts = 0;
  // The condition moves `at` to the next match and the increment steps past its first character,
  // or the same match would be found forever.
  for (std::size_t at = 0; (at = tex.find("\\left(", at)) != std::string::npos; ++at) ++lefts;
  EXPECT_EQ(lefts, kDepthLimit);
}

TEST(MathmlSymbols, ClassCountsAndEnds) {
  auto entries = symbols::entries();
  ASSERT_EQ(entries.size(), 2005u);
  std::array<std::size_t, 12> counts{};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Must stop the test before the next line, which uses the class as an index into twelve
    // counters.
    ASSERT_LT(entries[i].cls, 12);
    ++counts[entries[i].cls];
    // Strictly ascending code points also rule out duplicates.
    if (i > 0) EXPECT_LT(entries[i - 1].code_point, entries[i].code_point);
  }
  EXPECT_EQ(counts, (std::array<std::size_t, 12>{257, 584, 942, 10, 142, 7, 7, 1, 1, 18, 35, 1}));
  EXPECT_EQ(entries.front().code_point, 0x0009u);
  EXPECT_EQ(entries.back().code_point, 0x1D7FFu);
  EXPECT_EQ(entries.back().tex, "\\mathtt{9}");

  std::size_t stacking = 0;
  // The scan runs past the last entry, 0x1D7FF, and adds one for each character that stacks.
  for (char32_t c = 0; c < 0x20000; ++c) stacking += symbols::stacks_over(c);
  EXPECT_EQ(stacking, 252u);
}

TEST(MathmlSymbols, Lookups) {
  struct Row {
    char32_t c;
    std::optional<std::string_view> tex;
    std::uint8_t cls;
  };
  // An empty `tex` means the character has no entry, as with a plain letter, and its class is then
  // not compared. Trailing spaces matter: 0x2009 gives `\, ` with one and 0x2006 gives `\,`
  // without.
  for (const Row& r : std::initializer_list<Row>{
           {0x0041, std::nullopt, 0},
           {0x0008, std::nullopt, 0},
           {0x0009, "\\ ", 3},
           {0x1D7FF, "\\mathtt{9}", 2},
           {0x1D455, std::nullopt, 0},
           {0x2009, "\\, ", 3},
           {0x2006, "\\,", 3},
           {0x200A, "\\,", 3},
           {0x2212, "-", 1},
           {0x00A0, "~", 0},
           {0x201D, "\"", 0},
           {0x1D6AA, "\\mathbf{\\Gamma}", 2},
           {0x1D6C4, "\\mathbf{\u03B3}", 2},
           {0x1D49C, "\\mathcal{A}", 2},
           {0x1D6FC, "\\alpha", 0},
           {0x1D71C, "\\mathbf{\u0391}", 2},
           {0x1D7CB, "\\mathbf{\u03DD}", 2},
           {0x2980, "\u2980", 11},
           {0x007C, "|", 8},
           {0x2016, "\\|", 7},
       }) {
    auto s = symbols::symbol(r.c);
    // The cast prints the code point as a hex number, since C++20 streams reject char32_t.
    ASSERT_EQ(s.has_value(), r.tex.has_value()) << std::hex << static_cast<unsigned>(r.c);
    if (s) {
      EXPECT_EQ(s->tex, *r.tex) << std::hex << static_cast<unsigned>(r.c);
      EXPECT_EQ(s->cls, r.cls) << std::hex << static_cast<unsigned>(r.c);
    }
  }
  // `&&` is escaped for TeX, unlike the operators in the loop below, which come back unchanged.
  EXPECT_EQ(symbols::operator_entry("&&")->tex, "\\&\\&");
  EXPECT_EQ(symbols::operator_entry("||")->cls, 4);
  for (std::string_view op : {"!!", "!=", "**", "*=", "++", "+=", "--", "-=", "->", "..", "...", "//", "/=",
                              ":=", "<=", "<>", "==", ">="}) {
    ASSERT_TRUE(symbols::operator_entry(op)) << op;
    EXPECT_EQ(symbols::operator_entry(op)->tex, op);
    EXPECT_EQ(symbols::operator_entry(op)->cls, 0);
  }
  // A single `|` is found through symbol and not here, and longer runs do not match by their
  // prefix.
  EXPECT_FALSE(symbols::operator_entry("|"));
  EXPECT_FALSE(symbols::operator_entry("==="));
  EXPECT_FALSE(symbols::operator_entry(""));
  EXPECT_FALSE(symbols::operator_entry("...."));
  EXPECT_TRUE(symbols::stacks_over(0x2192));
  // The right arrow stacks but the up arrow does not, so being an arrow is not enough.
  EXPECT_FALSE(symbols::stacks_over(0x2191));
  EXPECT_FALSE(symbols::stacks_over(0x0041));
}

}  // namespace
}  // namespace velto_readers::mathml
