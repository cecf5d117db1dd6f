// Smart punctuation of outline text on inlines no HTML fragment gives:
// notes and citations keep their text, quotes pair only within a run.
#include <gtest/gtest.h>

#include "velto-readers/src/opml/smart.hpp"

namespace ast = velto_ast::ast;
using velto_readers::opml::smart::opens_quote;
using velto_readers::opml::smart::smart_inlines;

namespace {

ast::Inlines str(const char* s) {
  ast::Inlines l;
  l.push_back(ast::Str{s});
  return l;
}

}  // namespace

TEST(OpmlSmart, NotesAndCitationsKeepTheirText) {
  ast::Blocks note_blocks;
  note_blocks.push_back(ast::Para{str("\"a\" -- b")});
  ast::Inlines in;
  in.push_back(ast::Note{note_blocks});
  in.push_back(ast::Cite{{}, str("'c' ...")});
  ast::Inlines out = smart_inlines(in);
  EXPECT_EQ(out, in);
}

TEST(OpmlSmart, BarriersEndRuns) {
  // A quote before a math inline cannot pair with one after it.
  ast::Inlines in = str("\"a");
  in.push_back(ast::Math{ast::MathType::InlineMath, "x"});
  in.push_back(ast::Str{"b\""});
  ast::Inlines expected = str("\u201ca");
  expected.push_back(ast::Math{ast::MathType::InlineMath, "x"});
  expected.push_back(ast::Str{"b\u201d"});
  EXPECT_EQ(smart_inlines(in), expected);
}

TEST(OpmlSmart, OpensQuote) {
  struct Case {
    std::optional<char32_t> previous, next;
    bool opens;
  };
  const Case cases[] = {
      {std::nullopt, U'a', true}, {U' ', U'a', true},     {U'\u00a0', U'a', true}, {U'\u2014', U'a', true},
      {U'$', U'a', true},         {U'\\', U'a', true},    {U'(', U'a', false},     {U'a', U'b', false},
      {U' ', U' ', false},        {U' ', std::nullopt, false}, {U'\u2026', U'1', true},
  };
  for (const Case& c : cases) EXPECT_EQ(opens_quote(c.previous, c.next), c.opens);
}
