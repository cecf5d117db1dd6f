#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/math/parse/lexer.hpp"
#include "velto-writers/tests/math/print.hpp"

namespace {

namespace lexer = velto_writers::math::parse::lexer;
using math_test::print_tokens;

std::string lexed(const std::string& tex) { return print_tokens(lexer::tokenize(tex)); }
std::string expanded(const std::string& tex) {
  return print_tokens(lexer::expand_macros(lexer::tokenize(tex)));
}

TEST(MathLexer, Tokens) {
  struct Case {
    const char* tex;
    const char* tokens;
  };
  static const Case cases[] = {
      {"\\alpha2", "\\alpha #2"},
      {"\\alpha 2", "\\alpha SP #2"},
      {"\\\\", "\\\\"},
      {"a\\", "'a' '\\'"},
      {"a%b", "'a' '%' 'b'"},
      {"\t\n", "SP"},
      {"\u00A0\u3000x", "SP 'x'"},
      {"1.25", "#1.25"},
      {"1.", "#1 '.'"},
      {".5", "#.5"},
      {"1.2.3", "#1.2 #.3"},
      {"x_{a}^b", "'x' _ { 'a' } ^ 'b'"},
      {"\\,\\ \\\u00E9", "\\, \\  \\\u00E9"},
      {"\u00E9", "'\u00E9'"},
  };
  for (const auto& c : cases) EXPECT_EQ(lexed(c.tex), c.tokens) << c.tex;
}

TEST(MathLexer, Macros) {
  struct Case {
    const char* tex;
    const char* expected;  // the tokens of this text
  };
  static const Case cases[] = {
      {"\\newcommand{\\R}{\\mathbb{R}} x\\in\\R", " x\\in\\mathbb{R}"},
      {"\\newcommand\\sq[1]{#1^2}\\sq{a+b}", "a+b^2"},
      {"\\newcommand{\\f}[2][0]{#1+#2}", "\\newcommand{\\f}[2][0]{#1+#2}"},
      {"\\newcommand{ \\f }{x}", "\\newcommand{ \\f }{x}"},
      {"\\renewcommand{\\x}{1}\\newcommand{\\x}{2}\\x", "2"},
      {"\\x\\newcommand{\\x}{2}", "2"},
      {"\\newcommand{\\f}[1]{#1}x\\f", "x\\f"},
      {"\\newcommand{\\f}[2]{#3}\\f ab", "#3"},
      {"\\newcommand{\\f}[2]{#12}\\f ab", "a2"},
      {"\\newcommand{\\f}[1]{[#1]}\\f{\\f{x}}", "[[x]]"},
      {"\\def\\x{1}\\x", "1"},
      {"\\gdef\\f#1#2{#2#1}\\f ab", "ba"},
      {"\\def\\f#2{x}\\f", "\\def\\f#2{x}\\f"},
      {"\\newcommand{\\f}[10]{x}", "\\newcommand{\\f}[10]{x}"},
  };
  for (const auto& c : cases) EXPECT_EQ(expanded(c.tex), lexed(c.expected)) << c.tex;
}

TEST(MathLexer, SelfRecursiveMacroStopsAtTheBudget) {
  auto out = lexer::expand_macros(lexer::tokenize("\\newcommand{\\a}{\\a x}\\a"));
  ASSERT_EQ(out.size(), 8193u);
  EXPECT_EQ(math_test::print_token(out[0]), "\\a");
  EXPECT_EQ(math_test::print_token(out[1]), "SP");
  EXPECT_EQ(math_test::print_token(out[8192]), "'x'");
}

// A body that repeats its argument would multiply the list within a single
// pass; the expansion that would pass 65,536 tokens is not made.
TEST(MathLexer, TokenLimitHoldsDuringAPass) {
  std::string tex = "\\newcommand{\\f}[1]{" ;
  for (int i = 0; i < 2000; ++i) tex += "#1";
  tex += "}";
  std::string arg = "{" + std::string(300, 'a') + "}";
  for (int i = 0; i < 100; ++i) tex += "\\f" + arg;
  auto out = lexer::expand_macros(lexer::tokenize(tex));
  EXPECT_LE(out.size(), lexer::kTokenLimit);
  // Nothing was expanded (one use alone makes 600,000 tokens): every use
  // stays, followed by its argument group.
  EXPECT_EQ(out.size(), 100u * 303u);

  // Uses that fit are made until the next one would not.
  std::string fits = "\\newcommand{\\g}[1]{#1#1}";
  std::string small = "{" + std::string(600, 'b') + "}";
  for (int i = 0; i < 100; ++i) fits += "\\g" + small;
  auto grown = lexer::expand_macros(lexer::tokenize(fits));
  EXPECT_LE(grown.size(), lexer::kTokenLimit);
  std::size_t left = 0;
  for (const auto& t : grown) left += std::holds_alternative<velto_writers::math::parse::tok::Command>(t);
  // 60,300 tokens to start with, 597 more per use: eight uses fit.
  EXPECT_EQ(left, 92u);
  EXPECT_EQ(grown.size(), 60300u + 8u * 597u);
}

TEST(MathLexer, ReadGroup) {
  auto tokens = lexer::tokenize("{a{b}}c");
  std::size_t pos = 0;
  auto inner = lexer::read_group(tokens, pos);
  ASSERT_TRUE(inner);
  EXPECT_EQ(print_tokens(*inner), "'a' { 'b' }");
  EXPECT_EQ(pos, 6u);
  EXPECT_FALSE(lexer::read_group(tokens, pos));
  auto open = lexer::tokenize("{a");
  pos = 0;
  EXPECT_FALSE(lexer::read_group(open, pos));
}

// A self-recursive macro with a long body grows towards the token limit:
// the expansion that would pass it is not made.
TEST(MathLexer, LongSelfRecursionStopsAtTheTokenLimit) {
  auto out = lexer::expand_macros(lexer::tokenize("\\newcommand{\\a}{\\a " + std::string(15, 'x') + "}\\a"));
  EXPECT_EQ(out.size(), 1u + 4095u * 16u);
  EXPECT_EQ(math_test::print_token(out[0]), "\\a");
}

// A macro that hands a long argument on to itself reads and writes it once
// per expansion; the expansions stop once they have read and written the
// work limit's worth of tokens, leaving the last use as it stands.
TEST(MathLexer, WorkLimitEndsLongExpansions) {
  std::string arg(60'000, 'x');
  auto out = lexer::expand_macros(lexer::tokenize("\\newcommand{\\f}[1]{\\f{#1}}\\f{" + arg + "}"));
  EXPECT_EQ(math_test::print_tokens(out), math_test::print_tokens(lexer::tokenize("\\f{" + arg + "}")));
}

}  // namespace
