/*
 * Checks the math scanners, tab expansion and word splitting against literal inputs. The math
 * scanners come in two families, one over code points and one over raw bytes, and the math tests
 * run both on the same input, with chars() building the code point form. Both must agree on
 * whether there is a match and on its text, while their end offsets part as soon as a character
 * takes more than one byte.
 */
#include "velto-readers/src/inline_scan.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/inline_text.hpp"
#include "velto-readers/src/tabs.hpp"

namespace is = velto_readers::inline_scan;

namespace {

std::u32string chars(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto d = velto_ast::unicode::decode(s, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

// An empty text means the scan must find no match, and the two ends are then ignored. Otherwise
// both ends are one past the closing delimiter: "$é$" ends at character 3 but at byte 4.
struct Expect {
  const char* input;
  std::optional<std::string> text;
  std::size_t char_end, byte_end;
};

// Every case runs through both families.
void check_inline(const std::vector<Expect>& cases, bool display) {
  for (const auto& c : cases) {
    auto by_char = display ? is::scan_display_math(chars(c.input), 0)
                           : is::scan_inline_math(chars(c.input), 0);
    auto by_byte = display ? is::scan_display_math_bytes(c.input, 0)
                           : is::scan_inline_math_bytes(c.input, 0);
    // These two must be fatal, because the lines below dereference both results.
    ASSERT_EQ(by_char.has_value(), c.text.has_value()) << c.input;
    ASSERT_EQ(by_byte.has_value(), c.text.has_value()) << c.input;
    if (!c.text) continue;
    EXPECT_EQ(by_char->text, *c.text) << c.input;
    EXPECT_EQ(by_byte->text, *c.text) << c.input;
    EXPECT_EQ(by_char->end, c.char_end) << c.input;
    EXPECT_EQ(by_byte->end, c.byte_end) << c.input;
  }
}

TEST(InlineScan, DollarMath) {
  // A space just inside either dollar, or a digit right after the closer, prevents a match. An
  // escaped dollar does not close, and its backslash stays in the text.
  check_inline({{"$x$", "x", 3, 3},
                {"$ x$", std::nullopt, 0, 0},
                {"$x $", std::nullopt, 0, 0},
                {"$x$a", "x", 3, 3},
                {"$x$1", std::nullopt, 0, 0},
                {"$a $b$", std::nullopt, 0, 0},
                {"$x", std::nullopt, 0, 0},
                {"$", std::nullopt, 0, 0},
                {"$a\\$b$", "a\\$b", 6, 6},
                {"$a\nb$", "a\nb", 5, 5},
                {"$$", "", 2, 2},
                {"$é$", "é", 3, 4},
                {"$é\u00A0$", std::nullopt, 0, 0}},
               false);
  // Display math keeps its inner spaces, and here a backslash does not protect the closer: in the
  // fourth row the scan stops at the first "$$" after the backslash, giving "a\" and end 6.
  check_inline({{"$$ x $$", " x ", 7, 7},
                {"$$x$", std::nullopt, 0, 0},
                {"$$$$", "", 4, 4},
                {"$$a\\$$b$$", "a\\", 6, 6},
                {"$$é$$", "é", 5, 6}},
               true);
}

TEST(InlineScan, BackslashMath) {
  struct Case {
    const char* input;
    std::size_t k;
    std::optional<std::string> text;
    bool display;
    // One end serves both families because these inputs are all ASCII.
    std::size_t end;
  };
  const std::vector<Case> cases = {
      {"\\( x \\)", 1, "x", false, 7},
      {"\\[ x \\]", 1, " x ", true, 7},
      {"\\(\\)", 1, std::nullopt, false, 0},
      {"\\( a \\\\) b \\)", 1, "a \\\\) b", false, 13},
      {"\\( a \\]", 1, std::nullopt, false, 0},
      {"\\{ a \\}", 1, std::nullopt, false, 0},
      {"\\( a", 1, std::nullopt, false, 0},
      {"\\\\( x \\\\)", 2, "x", false, 9},
      {"\\\\[x\\\\]", 2, "x", true, 7},
  };
  for (const auto& c : cases) {
    auto by_byte = is::scan_backslash_math_bytes(c.input, 0, c.k);
    auto by_char = is::scan_backslash_math(chars(c.input), 0, c.k);
    ASSERT_EQ(by_byte.has_value(), c.text.has_value()) << c.input;
    ASSERT_EQ(by_char.has_value(), c.text.has_value()) << c.input;
    if (!c.text) continue;
    EXPECT_EQ(by_byte->text, *c.text) << c.input;
    EXPECT_EQ(by_char->text, *c.text) << c.input;
    EXPECT_EQ(by_byte->display, c.display);
    EXPECT_EQ(by_byte->end, c.end);
    EXPECT_EQ(by_char->end, c.end);
  }
}

TEST(Tabs, ExpandToStops) {
  using velto_readers::tabs::expand_tabs;
  EXPECT_EQ(expand_tabs("a\tb", 4), "a   b");
  EXPECT_EQ(expand_tabs("\tx", 4), "    x");
  // The text already stands on a stop at column 4, so the tab still adds a full four spaces.
  EXPECT_EQ(expand_tabs("abcd\tx", 4), "abcd    x");
  EXPECT_EQ(expand_tabs("é\tx", 4), "é   x");  // columns count characters
  EXPECT_EQ(expand_tabs("ab\ncd\tx", 8), "ab\ncd   x");  // a line feed does not reset
  EXPECT_EQ(expand_tabs("", 8), "");
}

TEST(WordsToInlines, SplitsAtWhiteSpace) {
  namespace ast = velto_ast::ast;
  ast::Inlines expected;
  expected.push_back(ast::Inline(ast::Str{"a"}));
  expected.push_back(ast::Inline(ast::Space{}));
  expected.push_back(ast::Inline(ast::Str{"b"}));
  using velto_readers::inline_text::words_to_inlines;
  // Outer white space vanishes and the inner run becomes a single Space.
  EXPECT_EQ(words_to_inlines("  a  b "), expected);
  EXPECT_EQ(words_to_inlines("a\u3000b"), expected);
  EXPECT_TRUE(words_to_inlines(" \t\n").empty());
  EXPECT_TRUE(words_to_inlines("").empty());
}

}  // namespace
