// Link targets, attribute blocks and dollar math that never close, repeated
// so that each later opener meets what an earlier scan already found: all
// of it reads as text, and an opener after them that does close still
// makes its element.
#include <gtest/gtest.h>

#include "velto-readers/tests/commonmark/inline_json.hpp"

namespace cm_test {
namespace {

Extensions ext(std::initializer_list<Extension> list) {
  Extensions e;
  for (Extension x : list) e.set(x);
  return e;
}

std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// The extensions of the Markdown dialect that bear on these scans.
Extensions markdown_ext() {
  return ext({Extension::BracketedSpans, Extension::LinkAttributes, Extension::InlineCodeAttributes,
              Extension::RawAttribute, Extension::TexMathDollars, Extension::AllSymbolsEscapable,
              Extension::InlineNotes, Extension::Citations});
}

TEST(InlineLookahead, UnclosedRunsReadAsText) {
  struct Case {
    std::string_view unit;
    std::string expected;  // three units
  };
  // Read alike in both modes: nothing closes, and no blank reaches a
  // destination.
  const Case both[] = {
      {"[a](b", J(S("[a](b[a](b[a](b"))},
      {"[a](\\(", J(S("[a](([a](([a](("))},
      {"![a](b", J(S("![a](b![a](b![a](b"))},
      {"[a]{", J(S("[a]{[a]{[a]{"))},
      {"[a]{#", J(S("[a]{#[a]{#[a]{#"))},
      {"[a]{k=\"", J(S("[a]{k=\\\"[a]{k=\\\"[a]{k=\\\""))},
      {"`a`{", J(CODE("a"), S("{"), CODE("a"), S("{"), CODE("a"), S("{"))},
  };
  for (const Case& c : both) {
    std::string md = repeat(c.unit, 3);
    EXPECT_EQ(inlines_json(md, markdown_ext(), false), c.expected) << md;
    EXPECT_EQ(inlines_json(md, markdown_ext(), true), c.expected) << "markdown mode: " << md;
  }
  const std::string open_paren = J(S("[a](b"), SP, S("(c[a](b"), SP, S("(c[a](b"), SP, S("(c"));
  expect_json_cases({
      {"[ (]([ (]([ (](", J(S("["), SP, S("(](["), SP, S("(](["), SP, S("(]("))},
      {"[a](b (c[a](b (c[a](b (c", open_paren},
      {"[a](<b>(c[a](<b>(c", J(S("[a]("), RAW("html", "<b>"), S("(c[a]("), RAW("html", "<b>"), S("(c"))},
      {"[a](b){k='[a](b){k='", J(LINK(J(S("a")), "b"), S("{k='"), LINK(J(S("a")), "b"), S("{k='"))},
      {"[a]( b[a]( b[a]( b", J(S("[a]("), SP, S("b[a]("), SP, S("b[a]("), SP, S("b")), {}, true},
      {"[a]( (c[a]( (c", J(S("[a]("), SP, S("(c[a]("), SP, S("(c")), {}, true},
  });
}

TEST(InlineLookahead, LaterOpenersStillClose) {
  Extensions md = markdown_ext();
  std::string x = LINK(J(S("x")), "d");
  expect_json_cases({
      // The first destination stays open; the one inside it closes.
      {"[a](b(c[x](d)e", J(S("[a](b(c"), x, S("e"))},
      {"[a](b(c[x](d e", J(S("[a](b(c[x](d"), SP, S("e"))},
      {"[a](b [x](d)", J(S("[a](b"), SP, x), md, true},
      {"[a](b [x](d 't')", J(S("[a](b"), SP, LINK(J(S("x")), "d", "t")), md, true},
      {"[a](b 'c [x](d 'e", J(S("[a](b"), SP, S("'c"), SP, S("[x](d"), SP, S("'e")), md, true},
      // Blanks right after "(" do not end a Markdown-mode destination.
      {"[z](y [a]( \"b\")", J(S("[z](y"), SP, LINK(J(S("a")), "%22b%22")), md, true},
      // Two titles end at the first ")", and neither target closes there;
      // a title opened after it is read afresh.
      {"[a](b (c [x](d (e) [y](f (g))",
       J(S("[a](b"), SP, S("(c"), SP, S("[x](d"), SP, S("(e)"), SP, LINK(J(S("y")), "f", "g"))},
      // A quoted value left open does not spoil a block read in another state.
      {"[a]{k=\"x [b]{.c}", J(S("[a]{k=\\\"x"), SP, SPAN(attr("", "[\"c\"]"), J(S("b")))), md, true},
      {"[a]{k=v [b]{#i}", J(S("[a]{k=v"), SP, SPAN(attr("i"), J(S("b")))), md, true},
  });
}

TEST(InlineLookahead, DollarsAfterEscapedDollars) {
  // Without all_symbols_escapable Markdown mode keeps "\$" as a backslash
  // and an opener that the math scan from an earlier dollar stepped over.
  Extensions dollars = ext({Extension::TexMathDollars});
  auto math = [](std::string_view t) { return W("Math", "[{\"t\":\"InlineMath\"},\"" + std::string(t) + "\"]"); };
  expect_json_cases({
      {"\\$\\$\\$", J(S("\\\\$\\\\$\\\\$")), dollars, true},
      {"\\$\\$a $b", J(S("\\\\$\\\\$a"), SP, S("$b")), dollars, true},
      {"\\$\\$a$", J(S("\\\\"), math("\\\\$a")), dollars, true},
      {"\\$\\$$", J(S("\\\\"), math("\\\\$")), dollars, true},
  });
}

TEST(InlineLookahead, CitationsInsideAndAroundNestedBrackets) {
  // Each "]" asks whether its content holds an "@", in either order of the
  // inner and outer brackets.
  Extensions cites = ext({Extension::Citations});
  struct Case {
    std::string_view md;
    bool cite;
  };
  const Case cases[] = {
      {"[see [a] @k]", true},
      {"[@k [a] x]", true},
      {"[x [@k] y]", true},
      {"[[[[a]]]] [b]", false},
      {"@ [[a] b]", false},
      {"[a] @ [b]", false},
  };
  for (const Case& c : cases) {
    std::string json = inlines_json(c.md, cites, true);
    EXPECT_EQ(json.find("\"t\":\"Cite\"") != std::string::npos, c.cite) << c.md << "\n" << json;
  }
}

}  // namespace
}  // namespace cm_test
