/*
 * Pins the lookup tables of the formula converter to exact sizes and entries, then checks the Tex
 * text builder and whole conversions through to_tex. The table tests walk the full row lists and
 * probe single lookups, including names that must not be found. The Tex test mixes text added in
 * front, behind and by joining, and reads both ends back. The last test feeds very long or
 * unclosed formulas to to_tex and looks mainly at how the output starts, since a failure there
 * would show as a crash or as lost text.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/math/math.hpp"
#include "velto-readers/src/typst/math/tables.hpp"
#include "velto-readers/src/typst/math/tex.hpp"

namespace velto_readers::typst::math {
namespace {

TEST(TypstMathTables, SymbolTableColumns) {
  auto rows = symbol_rows();
  ASSERT_EQ(rows.size(), 363u);
  std::set<std::string_view> names;
  // The four class counters split the rows without overlap, so 75 + 108 + 169 + 11 gives 363
  // again. The operator count is separate and cuts across them.
  std::size_t ops = 0, by_name = 0, glyph = 0, command = 0, plain = 0;
  for (const SymbolRow& row : rows) {
    names.insert(row.name);
    ops += row.op;
    // The order of these branches decides the class. A row whose command is its own name also
    // starts with a backslash, so it has to be taken here before the general command branch can
    // count it.
    if (row.tex == "\\" + std::string(row.name)) {
      ++by_name;
    } else if (row.tex == row.glyph) {
      ++glyph;
    } else if (row.tex.starts_with("\\")) {
      ++command;
    } else {
      ++plain;
    }
    std::size_t chars = velto_ast::unicode::char_count(row.glyph);
    // Glyphs are measured in code points, not bytes. The row "wide" is the single one with two.
    EXPECT_EQ(chars, row.name == "wide" ? 2u : 1u) << row.name;
  }
  EXPECT_EQ(names.size(), 363u);
  EXPECT_EQ(ops, 153u);
  EXPECT_EQ(by_name, 75u);
  EXPECT_EQ(glyph, 108u);
  EXPECT_EQ(plain, 11u);
  EXPECT_EQ(command, 169u);
}

TEST(TypstMathTables, EmojiTableIsSortedAndFound) {
  auto rows = emoji_rows();
  ASSERT_EQ(rows.size(), 786u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Strictly less, so a duplicate name fails as well as a misplaced one.
    if (i > 0) EXPECT_LT(rows[i - 1].name, rows[i].name);
    EXPECT_EQ(velto_ast::unicode::char_count(rows[i].glyph), 1u) << rows[i].name;
    EXPECT_EQ(emoji::glyph(rows[i].name), rows[i].glyph);
  }
  EXPECT_EQ(emoji::glyph("rocket"), "\U0001F680");
  EXPECT_EQ(emoji::glyph("Rocket"), std::nullopt);
  // A proper prefix of a stored name must miss, as must the empty name and one that sorts near or
  // past the end.
  EXPECT_EQ(emoji::glyph("rocke"), std::nullopt);
  EXPECT_EQ(emoji::glyph(""), std::nullopt);
  EXPECT_EQ(emoji::glyph("zzzz"), std::nullopt);
}

TEST(TypstMathTables, Placeholder) {
  EXPECT_EQ(placeholder().size(), 445u);
  // Words are counted as spaces plus one, which holds as long as single spaces separate them.
  std::size_t words = 1;
  for (char c : placeholder()) words += c == ' ';
  EXPECT_EQ(words, 69u);
  EXPECT_EQ(placeholder_words(0), "");
  EXPECT_EQ(placeholder_words(3), "Lorem ipsum dolor");
  EXPECT_EQ(placeholder_words(69), placeholder());
  // Asking for more than the 69 words starts over from the beginning: 71 gives the full text, a
  // space and the first two words.
  EXPECT_EQ(placeholder_words(71), std::string(placeholder()) + " Lorem ipsum");
}

TEST(TypstMathTables, Lookups) {
  ASSERT_NE(symbol("alpha"), nullptr);
  EXPECT_EQ(symbol("alpha")->tex, "\\alpha");
  EXPECT_FALSE(symbol("alpha")->op);
  EXPECT_TRUE(symbol("arrow.r.long")->op);
  EXPECT_EQ(symbol("sym.alpha"), nullptr);
  EXPECT_EQ(symbol(""), nullptr);
  EXPECT_EQ(symbol_for_glyph(U'\u00D7'), "\\times");
  EXPECT_EQ(symbol_for_glyph(U'\u03B1'), std::nullopt);
  EXPECT_EQ(symbol_for_glyph(U'\u2212'), "-");
  // An operator glyph may map to itself when its row has no command, unlike the multiplication
  // sign above, which yields one.
  EXPECT_EQ(symbol_for_glyph(U'\u2254'), "\u2254");
  // Only operator rows: the sum sign is a glyph of a row without the flag.
  EXPECT_EQ(symbol_for_glyph(U'\u2211'), std::nullopt);
  struct Case {
    const char* name;
    std::optional<std::string> tex;
  };
  // Exactly two equal ASCII capitals qualify. The last case is two equal capitals outside ASCII,
  // four bytes in UTF-8, and must be refused.
  for (const Case& c : {Case{"NN", "\\mathbb{N}"}, Case{"RR", "\\mathbb{R}"}, Case{"Nn", std::nullopt},
                        Case{"N", std::nullopt}, Case{"NNN", std::nullopt}, Case{"nn", std::nullopt},
                        Case{"\xC3\x84\xC3\x84", std::nullopt}}) {
    EXPECT_EQ(double_struck(c.name), c.tex) << c.name;
  }
  EXPECT_EQ(column_letters(4), "rlrl");
  EXPECT_EQ(column_letters(1), "r");
}

// Joining keeps the order whichever side is copied, and the end of a text
// is read through the texts put in front of it.
TEST(TypstMathTables, TexJoinsInOrder) {
  // The left side holds three bytes, "<ab". The right holds two in the first round and seven in
  // the second, so each side is once the longer one.
  for (bool longer_right : {false, true}) {
    Tex left(std::string("ab"));
    left.prepend("<");
    Tex right(std::string(longer_right ? "cdefgh" : "c"));
    right.prepend("[");
    left.append(std::move(right));
    left.append(']');
    EXPECT_EQ(left.str(), longer_right ? "<ab[cdefgh]" : "<ab[c]");
    EXPECT_EQ(left.first(), U'<');
  }
  Tex wrapped;
  wrapped.prepend("xy");
  wrapped.prepend("\u00E9");
  EXPECT_EQ(wrapped.first(), U'\u00E9');
  EXPECT_EQ(wrapped.byte_from_end(0), 'y');
  EXPECT_EQ(wrapped.byte_from_end(1), 'x');
  // An offset beyond the start of the text yields a zero byte instead of reading out of range.
  EXPECT_EQ(wrapped.byte_from_end(9), 0);
  wrapped.pop_back();
  EXPECT_EQ(wrapped.str(), "\u00E9x");
  EXPECT_TRUE(wrapped == "\u00E9x");
  // Sizes count bytes: the accented letter takes two and the x one.
  EXPECT_EQ(wrapped.size(), 3u);
}

std::u32string repeat(std::u32string_view s, std::size_t n) {
  std::u32string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Inputs that would recurse, rescan or copy per level: each must come back
// whole (the timing is the scaling benchmark's).
TEST(TypstMathTables, HostileFormulas) {
  std::string parens = to_tex(repeat(U"(", 1'000'000));
  EXPECT_TRUE(parens.starts_with("((((")) << parens.substr(0, 80);
  EXPECT_GT(parens.size(), 500'000u);

  std::string supers = to_tex(U"x" + repeat(U"^x", 100'000));
  // Chained superscripts nest to the left, with braces around each inner base: x^x^x becomes
  // {x^{x}}^{x}. The innermost pair needs no outer brace, so 100,000 carets open 99,999 of them.
  EXPECT_TRUE(supers.starts_with(std::string(99'999, '{') + "x^{x}}^{x}}")) << supers.substr(0, 80);
  EXPECT_TRUE(supers.ends_with("}^{x}"));

  std::string fractions = to_tex(U"x" + repeat(U"/x", 100'000));
  std::string frac_open;
  // Division also groups to the left, so x/x/x is \frac{\frac{x}{x}}{x} and every slash adds one
  // opening at the front.
  for (int i = 0; i < 100'000; ++i) frac_open += "\\frac{";
  EXPECT_TRUE(fractions.starts_with(frac_open + "x}{x}}{x}")) << fractions.substr(0, 80);

  std::string dotted = to_tex(U"alpha" + repeat(U".a", 500'000));
  EXPECT_TRUE(dotted.starts_with("\\alpha.a.a")) << dotted.substr(0, 80);

  // A string without its closing quote runs to the end of the input, and the space before it moves
  // inside the text group.
  EXPECT_EQ(to_tex(U"a \"b c"), "a\\text{ b c}");
  std::string calls = to_tex(repeat(U"f(", 100'000));
  EXPECT_TRUE(calls.starts_with("f(f(f(")) << calls.substr(0, 80);
}

}  // namespace
}  // namespace velto_readers::typst::math
