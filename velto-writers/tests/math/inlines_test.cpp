/*
 * Checks how TeX formulas are turned into document inlines, and which formulas have no such form.
 * The table tests send a formula through `lowered`, which calls `to_inlines` and prints the result
 * as JSON, or "(none)" when there is no result. The expected side is put together from the
 * one-letter shorthands, so both sides are compared as strings. Later tests check success alone,
 * call the glyph and style functions directly, and lower a very deep formula.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-writers/src/math/inlines/inlines.hpp"
#include "velto-writers/src/math/math.hpp"

namespace {

namespace ast = velto_ast::ast;
namespace in = velto_writers::math::inlines;
using velto_writers::math::to_inlines;

// The inlines in the interchange JSON form, as the array of a paragraph.
std::string json(const ast::Inlines& inlines) {
  // The codec writes documents, so the inlines are wrapped in a paragraph and its array is cut out
  // again below.
  ast::Document doc;
  doc.blocks.push_back(ast::Para{inlines});
  auto text = velto_ast::codec::to_json(doc);
  if (!text) return "(json failed)";
  const std::string marker = R"({"t":"Para","c":)";
  auto at = text->find(marker);
  // Without the marker the whole text is returned, so the failed comparison shows what the codec
  // wrote.
  if (at == std::string::npos) return *text;
  std::string rest = text->substr(at + marker.size());
  // The cut relies on the paragraph being the last block and the blocks ending the JSON. For a
  // single "x", `[{"t":"Str","c":"x"}]}]}` loses its last three characters and the bare array is
  // left.
  return rest.substr(0, rest.size() - 3);  // drop "}]}"
}

// "(none)" cannot be mistaken for an empty result, which prints as "[]".
std::string lowered(const std::string& tex) {
  auto out = to_inlines(tex);
  return out ? json(*out) : "(none)";
}

// Shorthands for the expected forms.
std::string S(const std::string& t) { return R"({"t":"Str","c":")" + t + R"("})"; }
// The text goes into the JSON as it is, here and in the other shorthands, so it must not hold a
// quote or backslash that JSON would need escaped.
std::string E(const std::string& t) { return R"({"t":"Emph","c":[)" + S(t) + "]}"; }
// `content` is ready-made JSON, not text, so calls can be nested: `W("Strong", W("Emph",
// S("x")))`.
std::string W(const std::string& tag, const std::string& content) {
  return R"({"t":")" + tag + R"(","c":[)" + content + "]}";
}
// The empty string, list and list are the code's attributes: no id, no classes, no keys.
std::string C(const std::string& t) { return R"({"t":"Code","c":[["",[],[]],")" + t + R"("]})"; }
// A comma goes in once `out` holds more than the opening bracket, so an empty list gives "[]".
std::string L(std::initializer_list<std::string> items) {
  std::string out = "[";
  for (const auto& i : items) out += (out.size() > 1 ? "," : "") + i;
  return out + "]";
}

// Spaces of fixed width: U+2005 goes around binary operators, U+2004 around relations, and U+2006
// after a comma or an operator name. They differ in code point but look alike in a failure
// message.
const std::string kBinSp = "\u2005", kRelSp = "\u2004", kThin = "\u2006", kNbsp = "\u00A0";

struct Case {
  std::string tex;
  std::string expected;
};

// Spacing depends on the neighbours. A "+" between operands has a space on both sides, but the
// minus in "-x" and "(-x)" is a sign and gets none, and the "+" in "a+=b" gives its spaces up to
// the relation after it. A relation at the end, as in "x=", has no spaces, while one at the start
// keeps them.
TEST(MathToInlines, Spacing) {
  const Case cases[] = {
      {"", "[]"},
      {"x", L({E("x")})},
      {"xy", L({E("x"), E("y")})},
      {"a+b", L({E("a"), S(kBinSp + "+" + kBinSp), E("b")})},
      {"-x", L({S("\u2212"), E("x")})},
      {"x=", L({E("x"), S("=")})},
      {"=x", L({S(kRelSp + "=" + kRelSp), E("x")})},
      {"a,b", L({E("a"), S("," + kThin), E("b")})},
      {"a,,b", L({E("a"), S(",,"), E("b")})},
      {"a =~ b", L({E("a"), S("=" + kNbsp), E("b")})},
      {"a+=b", L({E("a"), S("+" + kRelSp + "=" + kRelSp), E("b")})},
      {"(-x)", L({S("(\u2212"), E("x"), S(")")})},
      {"a:=b", L({E("a"), S(kRelSp + ":=" + kRelSp), E("b")})},
      {"x\\,y", L({E("x"), S(kThin), E("y")})},
      {"x\\quad y", L({E("x"), S("\u200A\u2001"), E("y")})},
      {"x\\infty", L({E("x"), S("\u221E")})},
      {"\\aleph", L({E("\u2135")})},
      {"2.5", L({S("2.5")})},
      {"f(x)", L({E("f"), S("("), E("x"), S(")")})},
  };
  for (const auto& c : cases) EXPECT_EQ(lowered(c.tex), c.expected) << c.tex;
}

// Operators that set their scripts above and below, such as the sum, have no text form with both
// scripts, but one alone becomes a plain subscript or superscript. "\nolimits" lifts this, and the
// integral takes both without it. A name such as "sin" is followed by a thin space before its
// operand, but not once a script stands between. Six primes become a quadruple and a double sign;
// with no base before them, the first sign serves as the base.
TEST(MathToInlines, ScriptsAndOperators) {
  const Case cases[] = {
      {"x^2", L({E("x"), W("Superscript", S("2"))})},
      {"x_i^2", L({E("x"), W("Subscript", E("i")), W("Superscript", S("2"))})},
      {"x^2 + \\alpha_i",
       L({E("x"), W("Superscript", S("2")), S(kBinSp + "+" + kBinSp), E("\u03B1"), W("Subscript", E("i"))})},
      {"\\sin x", L({S("sin" + kThin), E("x")})},
      {"\\sin^2 x", L({S("sin"), W("Superscript", S("2")), E("x")})},
      {"x^{\\sin}", L({E("x"), W("Superscript", S("sin"))})},
      {"x^{\\operatorname{foo}}", L({E("x"), W("Superscript", S("foo"))})},
      {"\u2211_a^b", "(none)"},
      {"\u2211_a", L({S("\u2211"), W("Subscript", E("a"))})},
      {"\u2211\\nolimits_a^b", L({S("\u2211"), W("Subscript", E("a")), W("Superscript", E("b"))})},
      {"\\sum_a^b", "(none)"},
      {"\\lim_{n}", L({S("lim"), W("Subscript", E("n"))})},
      {"\\lim_n^m", "(none)"},
      {"x\\limits^2", "(none)"},
      {"\\int_0^1", L({S("\u222B"), W("Subscript", S("0")), W("Superscript", S("1"))})},
      {"\\sum x", L({S("\u2211"), E("x")})},
      {"\\sum_i x", L({S("\u2211"), W("Subscript", E("i")), E("x")})},
      {"x'", L({E("x"), W("Superscript", S("\u2032"))})},
      {"x''''''", L({E("x"), W("Superscript", S("\u2057\u2033"))})},
      {"''''''", L({S("\u2057"), W("Superscript", S("\u2033"))})},
      {"''''", L({S("\u2057")})},
      {"x_a^b_c", L({E("x"), W("Subscript", E("a")), W("Superscript", E("b")), W("Subscript", E("c"))})},
      {"\\mathop{lim}_a^b", "(none)"},
      {"\\mathop{lim}_a", L({S("lim"), W("Subscript", E("a"))})},
      {"\\mathop{x} y", L({S("x"), E("y")})},
      {"\\mathop{ab} y", L({S("ab" + kThin), E("y")})},
      {"a\\mathbin{x}b", L({E("a"), S(kBinSp + "x" + kBinSp), E("b")})},
      {"\\mathrel{\\alpha}", L({S("\u03B1")})},
      {"\\mathrel{x^2}", "(none)"},
      {"\\mathord{ab}", L({E("a"), E("b")})},
  };
  for (const auto& c : cases) EXPECT_EQ(lowered(c.tex), c.expected) << c.tex;
}

// Double-struck and script letters become Unicode characters, while bold, italic and monospace
// become inline elements. An accent is added as a combining character and needs a single letter
// under it, so "\hat{xy}" and "\hat{1}" fail. For "\not" a ready-made character is used where
// there is one, as with "=" and U+2260; "\approxeq" gets the combining stroke U+0338 instead, and
// a binary operator such as "+" fails.
TEST(MathToInlines, StylesAccentsNegations) {
  const Case cases[] = {
      {"\\mathbb{R}", L({S("\u211D")})},
      {"\\mathbb{\\Gamma}", L({S("\u213E")})},
      {"\\mathbb{12}", L({S("\U0001D7D9\U0001D7DA")})},
      {"\\mathcal{e}", L({S("\u212F")})},
      {"\\mathbfcal{A}", L({W("Strong", S("\U0001D4D0"))})},
      {"\\mathbb{\\sin}", L({S("\U0001D564\U0001D55A\U0001D55F" + kThin)})},
      {"\\mathbf{x}", L({W("Strong", S("x"))})},
      {"\\mathbf{\\mathit{x}}", L({W("Strong", S("x"))})},
      {"\\mathit{12}", L({W("Emph", S("12"))})},
      {"\\mathbfit{x}", L({W("Strong", W("Emph", S("x")))})},
      {"\\mathtt{x}", L({C("x")})},
      {"\\mathtt{\\sin}", L({C("sin"), S(kThin)})},
      {"\\mathrm{d}x", L({S("d"), E("x")})},
      {"\\boxed{x}", "(none)"},
      {"\\cancel{x}", "(none)"},
      {"\\hat{1}", "(none)"},
      {"\\hat{x}", L({E("x\u0302")})},
      {"\\vec{{\\alpha}}", L({E("\u03B1\u20D7")})},
      {"\\hat{x^2}", "(none)"},
      {"\\hat{xy}", "(none)"},
      {"\\ddot{x}", "(none)"},
      {"\\hat\\ell", L({E("\u2113\u0302")})},
      {"\\not=", L({S("\u2260")})},
      {"a\\not\\in b", L({E("a"), S(kRelSp + "\u2209" + kRelSp), E("b")})},
      {"\\not\\approxeq", L({S("\u224A\u0338")})},
      {"\\not x", L({E("x\u0338")})},
      {"\\not7", L({S("7\u0338")})},
      {"\\not(", L({E("(\u0338")})},
      {"\\not+", "(none)"},
      {"\\not\\cup", "(none)"},
      {"\\not{=}", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(lowered(c.tex), c.expected) << c.tex;
}

// Wrappers with no layout of their own, such as "\left", "\big" and the equation environment,
// leave just their content, and the "." delimiter prints nothing. Fractions, roots with an
// argument and matrices fail as a whole, with no partial text. "\sqrt" without an argument still
// gives the root sign.
TEST(MathToInlines, TextModAndStructures) {
  const Case cases[] = {
      {"\\textbf{a}", L({W("Strong", S("a"))})},
      {"\\textit{a}\\texttt{b}", L({W("Emph", S("a")), C("b")})},
      {"\\operatorname{foo} x", L({S("foo" + kThin), E("x")})},
      {"\\text{a\\,b}", L({S("a" + kThin + "b")})},
      {"\\text{if $x$}", L({S("if "), E("x")})},
      {"a \\bmod b", L({E("a"), S(kNbsp + "mod" + kThin + kNbsp), E("b")})},
      {"\\pmod{n}", L({S(kNbsp + "(mod" + kThin + kNbsp), E("n"), S(")")})},
      {"a\\mod n", L({E("a"), S("\u2000mod" + kThin + kNbsp), E("n")})},
      {"\\pod{n}", L({S(kNbsp + "("), E("n"), S(")")})},
      {"\\bmod x", L({S(kNbsp + "mod" + kThin + kNbsp), E("x")})},
      {"\\big(x\\big)", L({S("("), E("x"), S(")")})},
      {"\\left( x \\right)", L({S("("), E("x"), S(")")})},
      {"\\left. x \\middle| y \\right\\rangle", L({E("x"), S("|"), E("y"), S("\u27E9")})},
      {"\\begin{equation} E = mc^2 \\end{equation}",
       L({E("E"), S(kRelSp + "=" + kRelSp), E("m"), E("c"), W("Superscript", S("2"))})},
      {"\\begin{pmatrix} a \\end{pmatrix}", "(none)"},
      {"\\lVert x \\rVert", L({S("\u2016"), E("x"), S("\u2016")})},
      {"\\frac{a}{b}", "(none)"},
      {"\\sqrt{x}", "(none)"},
      {"\\sqrt", L({S("\u221A")})},
      {"\\binom{a}{b}", "(none)"},
      {"\\overset{a}{b}", "(none)"},
      {"\\xrightarrow{f}", "(none)"},
      {"a\\#b", L({E("a"), S("#"), E("b")})},
      {"\\label{x}y", L({E("y")})},
      {"\\unknowncommand", "(none)"},
      {"x\\ ", "(none)"},
      {"\\ x", L({S(kNbsp), E("x")})},
      {"x\\ ^2", L({E("x"), S(kNbsp), W("Superscript", S("2"))})},
      {"x_\\bmod", "(none)"},
      {"{a", "(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(lowered(c.tex), c.expected) << c.tex;
}

// Formulas with no text form beside near misses that have one.
TEST(MathToInlines, FailureSet) {
  // A formula fails here for one of several reasons: a layout that text lacks, a stray special
  // character such as "&" or "%", an unknown command, or an accent or negation on an unsuitable
  // base.
  const char* fails[] = {
      "\\frac12", "\\sqrt{2}", "\\binom12", "\\begin{matrix}a\\end{matrix}", "\\not{a}",
      "\\overbrace{a}", "\\underset{a}{b}", "\\substack{a}", "\\xleftarrow{a}", "a&b",
      "50%", "#", "\\nope", "\\phantom{x}", "\\mathop{\\frac12}", "\\mathrel{x_1}",
      "\\hat{2}", "\\tilde{xy}", "\\not\\mid", "\\not+", "x\\limits_1", "\\prod_a^b",
      "\\max_a^b", "\\mathop{ab}_1^2", "x^{\\frac12}",
  };
  // Near misses of the list above: "\prod_a" has one script where "\prod_a^b" has two, and
  // "\mathop{x}_1^2" has a single letter where "\mathop{ab}_1^2" has two.
  const char* parses[] = {
      "\\frac", "\\sqrt", "\\binom", "\\not=", "\\overline", "a+b", "50", "\\#x", "\\alpha",
      "\\mathrm{x}", "\\mathop{x}_1^2", "\\mathrel{x}", "\\hat{a}", "\\tilde{\\alpha}", "\\not<",
      "\\not\\subset", "x\\nolimits_1", "\\prod_a", "\\max_a", "\\mathop{ab}_1", "x^{1}",
  };
  for (auto tex : fails) EXPECT_FALSE(to_inlines(tex)) << tex;
  for (auto tex : parses) {
    // Some near misses do not parse either (a command without its
    // argument): only those that parse must lower.
    if (std::string(tex) == "\\frac" || std::string(tex) == "\\binom" || std::string(tex) == "\\overline") {
      // These three are checked as failures, so a change that lets one of them through shows up
      // here. "\sqrt" is not among them, since it lowers to the root sign.
      EXPECT_FALSE(to_inlines(tex)) << tex;
    } else {
      EXPECT_TRUE(to_inlines(tex)) << tex;
    }
  }
}

// Calls the building blocks directly, so a failure here points at one function rather than at the
// whole path from formula to inlines.
TEST(MathGlyphs, Unit) {
  auto g = in::char_glyph('-');
  EXPECT_EQ(g.text, "\u2212");
  EXPECT_EQ(g.cls, in::Class::Bin);
  EXPECT_EQ(in::char_glyph('~').text, kNbsp);
  EXPECT_EQ(in::char_glyph('|').cls, in::Class::Open);
  // The `limits` flag marks an operator whose scripts go above and below.
  EXPECT_TRUE(in::char_glyph(0x2211).limits);
  EXPECT_EQ(in::char_glyph(0x2211).cls, in::Class::Op);
  EXPECT_EQ(in::char_glyph('5').cls, in::Class::Ord);
  EXPECT_EQ(in::char_glyph(0x2208).cls, in::Class::Rel);  // from the table, through the glyph map

  EXPECT_EQ(in::substitute_char('R', in::Alphabet::DoubleStruck), "\u211D");
  // Pi has a double-struck form but no Fraktur one; a character without a form in the alphabet
  // comes back unchanged.
  EXPECT_EQ(in::substitute_char(0x3C0, in::Alphabet::DoubleStruck), "\u213C");
  EXPECT_EQ(in::substitute_char(0x3C0, in::Alphabet::Fraktur), "\u03C0");
  EXPECT_EQ(in::substitute_run("\u0393R", in::Alphabet::DoubleStruck), "\u213E\u211D");
  // The choice is made per character: Gamma stays while R becomes its script form.
  EXPECT_EQ(in::substitute_run("\u0393R", in::Alphabet::Script), "\u0393\u211B");
  EXPECT_EQ(in::substitute_run("", in::Alphabet::Script), "");

  // Monospace wins over the alphabet and gives code, whereas bold with the double-struck alphabet
  // gives no result.
  EXPECT_EQ(json(*in::style_glyph('x', in::MathStyle::Monospace, in::Alphabet::DoubleStruck)), L({C("x")}));
  EXPECT_FALSE(in::style_glyph('x', in::MathStyle::Bold, in::Alphabet::DoubleStruck));
  // The flag asks for italics under the normal style, and the upright style overrides it.
  EXPECT_EQ(json(in::style_single_glyph("\u221E", false, in::MathStyle::Normal, {})), L({S("\u221E")}));
  EXPECT_EQ(json(in::style_single_glyph("\u221E", true, in::MathStyle::Normal, {})), L({E("\u221E")}));
  EXPECT_EQ(json(in::style_single_glyph("\u221E", true, in::MathStyle::Upright, {})), L({S("\u221E")}));
  // Two characters are not a single glyph, so the monospace style is not applied and plain text
  // comes back.
  EXPECT_EQ(json(in::style_single_glyph("ab", false, in::MathStyle::Monospace, {})), L({S("ab")}));

  auto emph_x = in::italic("x");
  // The mark joins the letter's own string inside the emphasis, where it can combine with it. Two
  // inlines, or a letter inside "Strong", are refused below.
  EXPECT_EQ(json(*in::append_combining(emph_x, 0x302)), L({E("x\u0302")}));
  ast::Inlines two{ast::Str{"a"}, ast::Str{"b"}};
  EXPECT_FALSE(in::append_combining(two, 0x302));
  ast::Inlines strong{ast::Inline::Strong({ast::Str{"a"}})};
  EXPECT_FALSE(in::append_combining(strong, 0x302));

  ast::Inlines merge{ast::Str{"a"}, ast::Str{"b"}, in::italic("x")[0], ast::Str{"c"}};
  EXPECT_EQ(json(in::merge_adjacent_str(merge)), L({S("ab"), E("x"), S("c")}));
  ast::Inlines slash{ast::Str{"a\\"}, ast::Str{"b"}};
  // A string ending in a backslash is not joined with the next one, so both remain.
  EXPECT_EQ(in::merge_adjacent_str(slash).size(), 2u);
  ast::Inlines empty_first{ast::Str{""}, ast::Str{"b"}};
  EXPECT_EQ(json(in::merge_adjacent_str(empty_first)), L({S("b")}));

  ast::Inlines nested{ast::Inline::Emph({ast::Inline::Emph({ast::Str{"x"}}), ast::Str{"y"}}),
                      ast::Inline::Strong({ast::Inline::Emph({ast::Str{"z"}})})};
  // Emphasis is removed at the top, even when doubled, but what lies inside "Strong" is left as it
  // is.
  EXPECT_EQ(json(in::strip_italic(nested)), L({S("x"), S("y"), W("Strong", E("z"))}));
  // This list comes back unchanged, while the single emphasis on the next line is unwrapped; that
  // sets this function apart from `strip_italic`.
  EXPECT_EQ(json(in::flatten_emph(nested)), json(nested));
  EXPECT_EQ(json(in::flatten_emph(in::italic("q"))), L({S("q")}));

  struct Neg {
    const char* name;
    in::NegatedBaseKind kind;
    const char* text;
  };
  const Neg negs[] = {
      {"7", in::NegatedBaseKind::Number, "7"},   {"x", in::NegatedBaseKind::Identifier, "x"},
      {"=", in::NegatedBaseKind::Operator, "="}, {"alpha", in::NegatedBaseKind::Identifier, "\u03B1"},
      {"approxeq", in::NegatedBaseKind::Operator, "\u224A"},
  };
  for (const auto& n : negs) {
    auto b = in::negated_base(n.name);
    // Ends the test if there is no base, since the lines below read through `b`.
    ASSERT_TRUE(b) << n.name;
    EXPECT_EQ(b->kind, n.kind) << n.name;
    EXPECT_EQ(b->text, n.text) << n.name;
  }
  EXPECT_FALSE(in::negated_base("+"));
  EXPECT_FALSE(in::negated_base("infty"));
  // A count of zero still gives one prime. Seven splits into four and three: U+2057, then U+2034.
  EXPECT_EQ(in::prime_text(0), "\u2032");
  EXPECT_EQ(in::prime_text(7), "\u2057\u2034");
}

// Script chains nest the tree far deeper than the group limit; lowering and
// dropping such a tree stays on the stack.
TEST(MathToInlines, DeepScriptChains) {
  // Thirty open groups, each with sixty further scripts after its "y", make 30 × 61 = 1,830
  // scripts in all, while the braces nest just thirty deep.
  std::string tex = "x";
  for (int level = 0; level < 30; ++level) {
    tex += "^{y";
    for (int i = 0; i < 60; ++i) tex += "^a";
  }
  // Closes the thirty groups; an unclosed one would make the formula fail for a reason this test
  // is not about.
  tex += std::string(30, '}');
  auto out = to_inlines(tex);
  EXPECT_TRUE(out);
}

}  // namespace
