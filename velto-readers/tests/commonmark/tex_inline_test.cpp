// Raw TeX in running text, one-word sub- and superscripts and backslash
// math, through the whole reader in both modes.
#include <string>

#include "velto-readers/src/commonmark/inline/tex.hpp"
#include "velto-readers/tests/commonmark/inline_json.hpp"

namespace {
using namespace cm_test;

std::string TEX(std::string_view t) { return RAW("tex", t); }
std::string MATH(std::string_view kind, std::string_view t) {
  return W("Math", "[{\"t\":\"" + std::string(kind) + "\"},\"" + std::string(t) + "\"]");
}
std::string SUP(std::string c) { return W("Superscript", std::move(c)); }
std::string SUB(std::string c) { return W("Subscript", std::move(c)); }

// Every case in CommonMark mode and in Markdown mode: nothing here differs.
void expect_both_modes(std::vector<JsonCase> cases) {
  for (JsonCase& c : cases) {
    c.greedy = false;
    expect_json_cases({c});
    c.greedy = true;
    expect_json_cases({c});
  }
}

// Backslashes below are doubled once for C++ and once more in the expected
// JSON.
TEST(RawTexInline, Environments) {
  Extensions tex{Extension::RawTex};
  expect_both_modes({
      {"a \\begin{eq}x = 1\\end{eq} b", J(S("a"), SP, TEX("\\\\begin{eq}x = 1\\\\end{eq}"), SP, S("b")), tex},
      {"p \\begin{eq}x\n\\end{eq}", J(S("p"), SP, TEX("\\\\begin{eq}x\\n\\\\end{eq}")), tex},
      // The same name nests; another name is not counted.
      {"p \\begin{a}\\begin{a}x\\end{a}y\\end{a} z",
       J(S("p"), SP, TEX("\\\\begin{a}\\\\begin{a}x\\\\end{a}y\\\\end{a}"), SP, S("z")), tex},
      {"p \\begin{a}\\begin{b}x\\end{a} \\end{b}",
       J(S("p"), SP, TEX("\\\\begin{a}\\\\begin{b}x\\\\end{a}"), SP, S("\\\\end{b}")), tex},
      {"p \\begin{a{b}}x\\end{a{b}}", J(S("p"), SP, TEX("\\\\begin{a{b}}x\\\\end{a{b}}")), tex},
      // No end marker after the begin marker: literal text.
      {"p \\begin{a} x", J(S("p"), SP, S("\\\\begin{a}"), SP, S("x")), tex},
      {"p \\end{a} \\begin{a} x", J(S("p"), SP, S("\\\\end{a}"), SP, S("\\\\begin{a}"), SP, S("x")), tex},
      {"p \\begin{a}x\\end {a}", J(S("p"), SP, S("\\\\begin{a}x\\\\end"), SP, S("{a}")), tex},
      {"p \\begin{a x", J(S("p"), SP, S("\\\\begin{a"), SP, S("x")), tex},
      {"p \\begin x\\end{}", J(S("p"), SP, S("\\\\begin"), SP, S("x\\\\end{}")), tex},
      // The environment is found in the raw text, whatever the markup
      // around its end marker; markup read first hides its begin marker.
      {"p \\begin{a}`\\end{a}` \\end{a}", J(S("p"), SP, TEX("\\\\begin{a}`\\\\end{a}"), S("`"), SP, S("\\\\end{a}")), tex},
      {"`\\begin{a}` x \\end{a}", J(CODE("\\\\begin{a}"), SP, S("x"), SP, S("\\\\end{a}")), tex},
      {"*\\begin{a}x*\\end{a}", J(S("*"), TEX("\\\\begin{a}x*\\\\end{a}")), tex},
      {"p \\begin{eq}x\\end{eq}", J(S("p"), SP, S("\\\\begin{eq}x\\\\end{eq}"))},
  });
}

TEST(RawTexInline, Commands) {
  Extensions tex{Extension::RawTex};
  expect_both_modes({
      {"\\emph{x} y", J(TEX("\\\\emph{x}"), SP, S("y")), tex},
      {"\\foo  bar", J(TEX("\\\\foo  "), S("bar")), tex},
      {"\\x2 y", J(TEX("\\\\x2"), SP, S("y")), tex},
      {"\\emph{x", J(S("\\\\emph{x")), tex},
      {"\\f{a{b}c}d", J(TEX("\\\\f{a{b}c}"), S("d")), tex},
      {"\\cite[p. 3][]{key}{2} z", J(TEX("\\\\cite[p. 3][]{key}{2}"), SP, S("z")), tex},
      // An unclosed "[" ends the command; an unclosed "{" abandons it.
      {"\\a[b", J(TEX("\\\\a"), S("[b")), tex},
      {"\\a[b] \\c{", J(TEX("\\\\a[b]"), SP, S("\\\\c{")), tex},
      {"\\a{b} {", J(TEX("\\\\a{b}"), SP, S("{")), tex},
      {"\\emph{x} y", J(S("\\\\emph{x}"), SP, S("y"))},
  });
}

TEST(RawTexInline, GroupBudgetRunsOut) {
  Extensions tex{Extension::RawTex};
  // Each unclosed environment scans to the end of the text and is charged
  // for it; once the budget is gone a well-formed one is not recognised.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "\\begin{x}";
  many += "\\end{x}";
  std::string text = "p " + many + " \\begin{y}z\\end{y}";
  std::string escaped;
  for (char c : many) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  expect_json_cases({
      {text, J(S("p"), SP, S(escaped), SP, S("\\\\begin{y}z\\\\end{y}")), tex},
      {"p \\begin{x} \\begin{y}z\\end{y}", J(S("p"), SP, S("\\\\begin{x}"), SP, TEX("\\\\begin{y}z\\\\end{y}")), tex},
  });
}

TEST(RawTexInline, ManyUnclosedEnvironments) {
  Extensions tex{Extension::RawTex};
  // Thousands of unclosed environments, many of them of distinct names,
  // read as text, and a closed one after them is still found while the
  // budget lasts (the lookups of end markers cost it nothing).
  std::string text = "p ";
  std::string expected = S("p") + "," + SP + ",";
  for (int i = 0; i < 3000; ++i) {
    std::string name = i % 2 ? "x" : "n" + std::to_string(i);
    text += "\\begin{" + name + "} ";
    expected += S("\\\\begin{" + name + "}") + "," + SP + ",";
  }
  text += "\\begin{n1}a\\end{n1}";
  expected += TEX("\\\\begin{n1}a\\\\end{n1}");
  EXPECT_EQ(inlines_json(text, tex), "[" + expected + "]");
}

TEST(RawTexInline, EnvironmentMarker) {
  using velto_readers::commonmark::inline_::MarkerIndex;
  struct Case {
    std::string_view text;
    std::size_t pos;
    std::string_view word, name;
    std::optional<std::size_t> end;
  } cases[] = {
      {"x\\end{ab}y", 1, "end", "ab", 9},
      {"\\begin{ab}", 0, "begin", "ab", 10},
      {"\\end{ab", 0, "end", "ab", std::nullopt},
      {"\\end {ab}", 0, "end", "ab", std::nullopt},
      {"\\end{abc}", 0, "end", "ab", std::nullopt},
      {"\\end{abc}", 0, "end", "bc", std::nullopt},
      {"\\begin{ab}", 0, "end", "ab", std::nullopt},
      {"\\end{}", 0, "end", "", 6},
      {"\\end{a}", 9, "end", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(velto_readers::commonmark::inline_::match_environment_marker(c.text, c.pos, c.word, c.name), c.end)
        << c.text << " at " << c.pos;
    // The hashed test of the index gives the same answers.
    MarkerIndex index(c.text);
    std::size_t at = c.text.find(c.name);
    EXPECT_EQ(index.match(c.pos, c.word, index.name(at, at + c.name.size())), c.end) << c.text << " at " << c.pos;
  }
}

TEST(RawTexInline, LastEndMarkerOfEachName) {
  using velto_readers::commonmark::inline_::MarkerIndex;
  std::string_view text = "\\end{a} \\end{b{c}} \\end{a} \\end{\\end{a}} \\end{x";
  MarkerIndex index(text);
  struct Case {
    std::string_view name;
    std::optional<std::size_t> at;
  } cases[] = {
      {"a", 32}, {"b{c}", 8}, {"\\end{a}", 27}, {"b", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::size_t at = text.find(c.name);
    EXPECT_EQ(index.last_end(index.name(at, at + c.name.size())), c.at) << c.name;
  }
}

TEST(ShortScripts, OneWordForms) {
  Extensions on{Extension::Superscript, Extension::Subscript, Extension::ShortSubsuperscripts};
  Extensions delimited{Extension::Superscript, Extension::Subscript};
  expect_both_modes({
      {"x^2 y", J(S("x"), SUP(J(S("2"))), SP, S("y")), on},
      {"H~2O", J(S("H"), SUB(J(S("2O")))), on},
      {"x^2, y", J(S("x"), SUP(J(S("2"))), S(","), SP, S("y")), on},
      {"x^\u00e9t\u00e9 y", J(S("x"), SUP(J(S("\u00e9t\u00e9"))), SP, S("y")), on},
      // Two markers in the word: the delimited form.
      {"a^b^c", J(S("a"), SUP(J(S("b"))), S("c")), on},
      {"x^a^ y", J(S("x"), SUP(J(S("a"))), SP, S("y")), on},
      {"x^a^b^c y", J(S("x"), SUP(J(S("a"))), S("b"), SUP(J(S("c"))), SP, S("y")), on},
      {"x^ y", J(S("x^"), SP, S("y")), on},
      {"x^.y", J(S("x^.y")), on},
      // A no-break space ends the word as a space does.
      {"a^b\u00a0c^d", J(S("a"), SUP(J(S("b"))), S("\u00a0c"), SUP(J(S("d")))), on},
      {"x^2 y", J(S("x^2"), SP, S("y")), delimited},
      {"H~2O", J(S("H~2O")), Extensions{Extension::Strikeout, Extension::ShortSubsuperscripts}},
      {"x^2", J(S("x^2")), Extensions{Extension::ShortSubsuperscripts}},
  });
}

TEST(BackslashMath, Forms) {
  Extensions one{Extension::TexMathSingleBackslash};
  Extensions two{Extension::TexMathDoubleBackslash};
  expect_both_modes({
      {"\\(x + y\\)", J(MATH("InlineMath", "x + y")), one},
      {"a \\( x \\) b", J(S("a"), SP, MATH("InlineMath", "x"), SP, S("b")), one},
      {"\\[ x \\]", J(MATH("DisplayMath", " x ")), one},
      {"\\(a\\)b\\)", J(MATH("InlineMath", "a"), S("b)")), one},
      {"\\(a \\(b\\)", J(MATH("InlineMath", "a \\\\(b")), one},
      {"\\(a \\(b", J(S("(a"), SP, S("(b")), one},
      // An empty body is no math, and does not stop a later one.
      {"\\(\\) \\(x\\)", J(S("()"), SP, MATH("InlineMath", "x")), one},
      {"\\\\(x\\\\) \\\\[y\\\\]", J(MATH("InlineMath", "x"), SP, MATH("DisplayMath", "y")), two},
      {"\\\\(\\\\) \\\\(x\\\\)", J(S("\\\\(\\\\)"), SP, MATH("InlineMath", "x")), two},
      {"\\\\(x\\\\)", J(S("\\\\(x\\\\)")), one},
      {"\\(x\\)", J(S("(x)")), two},
      {"\\(x\\)", J(S("(x)"))},
  });
}

TEST(BackslashMath, UnclosedOpenersStayText) {
  Extensions both{Extension::TexMathSingleBackslash, Extension::TexMathDoubleBackslash};
  // A failed search is remembered; openers after it, in step with it or
  // not, must come out the same as when searched one by one.
  expect_json_cases({
      {"\\(a \\\\(b \\(c \\\\\\(d", J(S("(a"), SP, S("\\\\(b"), SP, S("(c"), SP, S("\\\\(d")), both},
      {"\\[a \\(b \\[c \\)", J(S("[a"), SP, MATH("InlineMath", "b \\\\[c")), both},
      {"\\(a\\\\) \\(b\\)", J(MATH("InlineMath", "a\\\\\\\\) \\\\(b")), both},
  });
}

}  // namespace
