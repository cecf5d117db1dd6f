/*
 * Pins how inline content is reduced to plain text, to a simpler inline list, to heading slugs in
 * two styles and to normalized names. The inline tests build small trees with list and str and
 * compare whole results; one nests deep enough to rule out plain recursion. The slug and name
 * tests are tables of input and expected output, where the Unicode rows matter most.
 */
#include "velto-ast/src/plain.hpp"

#include <gtest/gtest.h>

using namespace velto_ast::ast;

namespace {

Inlines list(Inlines items) {
  Inlines out;
  for (auto& i : items) out.push_back(std::move(i));
  return out;
}

Inline str(const char* s) { return Inline(Str{s}); }

TEST(PlainText, FlattensEveryInlineKind) {
  Inlines quoted = list({str("b")});
  Inlines note_body;
  // Emph gives "a", Space a blank, Quoted only its content without quote marks, and the Note
  // nothing, hence "a b".
  EXPECT_EQ(to_plain_text(list({Inline::Emph(list({str("a")})), Inline(Space{}),
                                Inline(Quoted{QuoteType::DoubleQuote, quoted}),
                                Inline(Note{})})),
            "a b");
  EXPECT_EQ(to_plain_text(list({str("x"), Inline(SoftBreak{}), Inline(LineBreak{}), str("y")})),
            "x  y");
  EXPECT_EQ(to_plain_text(list({Inline(Math{MathType::DisplayMath, "\\frac{a}{b}"})})),
            "\\frac{a}{b}");
  EXPECT_EQ(to_plain_text(list({Inline(RawInline{Format{"html"}, "<b>"})})), "");
  Link link;
  link.content = list({str("text")});
  *link.target() = Target{"http://u", "title"};
  Code code;
  code.text = "c()";
  Cite cite;
  cite.content = list({str("[@k]")});
  // The link contributes its content but neither URL nor title, and the citation its content only.
  EXPECT_EQ(to_plain_text(list({Inline(Space{}), Inline(link), Inline(code), Inline(cite)})),
            " textc()[@k]");
}

TEST(PlainText, DeepNestingDoesNotRecurse) {
  Inline in = str("deep");
  for (int i = 0; i < 200000; ++i) {
    Inlines content;  // pushed, not listed: an initializer list would copy
    content.push_back(std::move(in));
    in = Inline::Strong(std::move(content));
  }
  Inlines top;
  top.push_back(std::move(in));
  EXPECT_EQ(to_plain_text(top), "deep");
  // All 200,000 Strong wrappers vanish, leaving the single Str.
  EXPECT_EQ(to_plain_inlines(top), list({str("deep")}));
}

TEST(PlainInlines, KeepsOnlyStrAndQuoted) {
  Link link;
  link.content = list({Inline::Strong(list({str("go")}))});
  EXPECT_EQ(to_plain_inlines(list({Inline(link)})), list({str("go")}));
  // A Space is not dropped but turned into a Str holding one blank.
  EXPECT_EQ(to_plain_inlines(list({Inline(Space{})})), list({str(" ")}));
  Inline q(Quoted{QuoteType::SingleQuote, list({Inline::Emph(list({str("a")}))})});
  EXPECT_EQ(to_plain_inlines(list({q})),
            list({Inline(Quoted{QuoteType::SingleQuote, list({str("a")})})}));
  // Adjacent Str elements stay apart; raw inlines and notes vanish.
  Inlines mixed = list({str("a"), Inline(Code{{}, "b"}), Inline(RawInline{Format{"tex"}, "x"}),
                        Inline(Note{}), Inline::Emph(list({str("c")}))});
  EXPECT_EQ(to_plain_inlines(mixed), list({str("a"), str("b"), str("c")}));
  // push_plain_inlines adds to the list it is given, so what is already there must stay in front.
  Inlines appended = list({str("pre")});
  push_plain_inlines(list({str("x")}), appended);
  EXPECT_EQ(appended, list({str("pre"), str("x")}));
}

TEST(Slug, BothStyles) {
  struct Case {
    const char* in;
    const char* plain;
    const char* gfm;
  };
  // The plain style drops everything before the first letter, keeps periods and folds a run of
  // blanks into one hyphen. The gfm style keeps digits, drops periods and turns each blank into
  // its own hyphen: "  A  B  " gives "a-b" and "--a--b--". The literal "a\x1F" "b c" is split
  // because the b would otherwise be read as a hex digit.
  const Case cases[] = {
      {"Hello, World!", "hello-world", "hello-world"},
      {"1. Introduction", "introduction", "1-introduction"},
      {"Version 1.2 Notes", "version-1.2-notes", "version-12-notes"},
      {"2024 Report", "report", "2024-report"},
      {"a - b", "a---b", "a---b"},
      {"Ünïcödé Straße", "ünïcödé-straße", "ünïcödé-straße"},
      {"foo_bar", "foo_bar", "foo_bar"},
      {"123", "", "123"},
      {"!!!", "", ""},
      {"", "", ""},
      {"  A  B  ", "a-b", "--a--b--"},
      {"a\u00A0b", "a-b", "a-b"},
      {"a\tb", "a-b", "a-b"},
      {"\u0130", "i", "i\u0307"},
      {"ΟΔΟΣ", "οδοσ", "οδοσ"},
      {"日本語 テキスト", "日本語-テキスト", "日本語-テキスト"},
      {"e\u0301t\u00E9", "eté", "e\u0301té"},
      {"I ❤ emoji 🎉!", "i-emoji", "i--emoji-"},
      {"a\u200Bb", "ab", "ab"},
      {"-- Lead", "lead", "---lead"},
      {"a\x1F" "b c", "ab-c", "ab-c"},
      {"\v\f", "", "--"},
      {"x.Y_z", "x.y_z", "xy_z"},
      {"Ⅻ clock", "clock", "ⅻ-clock"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(slug(c.in), c.plain) << c.in;
    EXPECT_EQ(slug_gfm(c.in), c.gfm) << c.in;
  }
}

}  // namespace

namespace {

// Blanks at both ends go, and each inner run becomes one space: the four characters between
// "Hello" and "World" shrink to one. Tabs, newlines and the no-break space (\xC2\xA0) count as
// blanks.
TEST(NormalizeName, CollapsesBlanksAndLowersFully) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {"  Hello \t  World ", "hello world"},
      {"A\nB", "a b"},
      // Full mappings: one character may lower to two; a final sigma stays σ.
      {"\xC4\xB0X", "i\xCC\x87x"},
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},
      {"x\xC2\xA0y", "x y"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_name(c.in), c.out) << c.in;
}

}  // namespace
