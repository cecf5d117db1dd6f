/*
 * Checks to_mathml, which turns a TeX formula into a MathML text or yields no value. Tables of
 * cases give the exact markup expected inside the math element, and check compares them through
 * inner, which strips the frame that the Entry test pins down literally. The tables are functions,
 * so that the DTD test can call them again and put the same formulas, with the corpus, before
 * xmllint. The last test packs the converted corpus into an ODF document, has soffice rewrite it
 * and compares the tokens that come back. Those two tests depend on installed programs and skip
 * themselves without them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "velto-core/src/container/zip.hpp"
#include "velto-writers/src/math/mathml/mathml.hpp"
#include "velto-writers/tests/math/corpus.hpp"

namespace {

using velto_writers::math::tests::corpus;

using velto_writers::math::mathml::to_mathml;

// The children of the math element, or "(none)".
std::string inner(const std::string& tex, bool display) {
  auto out = to_mathml(tex, display);
  // A failed conversion becomes an ordinary text, so a table can expect it like other results, as
  // the row for \foo does. The DTD test looks for the same text to leave such formulas out.
  if (!out) return "(none)";
  std::string head = std::string(R"(<math xmlns="http://www.w3.org/1998/Math/MathML" display=")") +
                     (display ? "block" : "inline") + "\">";
  // With position 0 rfind can match only at the start, which makes it a prefix test. On a mismatch
  // the full output is returned, so the failed comparison shows it instead of a piece cut at the
  // wrong place.
  if (out->rfind(head, 0) != 0) return "(bad head) " + *out;
  // Seven is the length of the closing math tag. For "x" the frame goes and the single mi element
  // remains.
  return out->substr(head.size(), out->size() - head.size() - 7);
}

// One row of a table: the TeX source, the mode to convert it in, and the children expected inside
// the math element, without the frame.
struct Case {
  std::string tex;
  bool display;
  std::string expected;
};

// A failed row does not stop the loop, so one run reports every row that differs. Rows have no
// names, hence the TeX and the mode in the message.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(inner(c.tex, c.display), c.expected) << "TeX: " << c.tex << (c.display ? " (display)" : "");
  }
}

// Both fence texts stop after the start tag; open and close below add the glyph and the end tag.
// Results are compared as text, so the order of the attributes is part of the expectation.
const std::string kFenceOpen = R"(<mo stretchy="true" form="prefix">)";
const std::string kFenceClose = R"(<mo stretchy="true" form="postfix">)";

// These builders escape nothing. A caller passes the text as it must stand in the output, so the
// case for a<b hands mo the entity and not the character.
std::string mi(const std::string& t) { return "<mi>" + t + "</mi>"; }
std::string mn(const std::string& t) { return "<mn>" + t + "</mn>"; }
std::string mo(const std::string& t) { return "<mo>" + t + "</mo>"; }
std::string row(const std::string& t) { return "<mrow>" + t + "</mrow>"; }
std::string el(const std::string& name, const std::string& t) { return "<" + name + ">" + t + "</" + name + ">"; }
std::string open(const std::string& t) { return kFenceOpen + t + "</mo>"; }
std::string close(const std::string& t) { return kFenceClose + t + "</mo>"; }
// Vertical bars say that they are fences.
std::string bar_open(const std::string& t) { return R"(<mo stretchy="true" form="prefix" fence="true">)" + t + "</mo>"; }
std::string bar_close(const std::string& t) { return R"(<mo stretchy="true" form="postfix" fence="true">)" + t + "</mo>"; }
// The alignment is given twice, as attribute and as style, because the style can hold more: the
// right column of aligned also carries "padding-right: 0".
std::string td(const std::string& align, const std::string& style, const std::string& t) {
  return R"(<mtd columnalign=")" + align + R"(" style=")" + style + R"(">)" + t + "</mtd>";
}

// Pins the complete output for both modes. An empty formula succeeds with an empty math element,
// while an unclosed group and a stray closing brace give no value.
TEST(MathML, Entry) {
  EXPECT_EQ(*to_mathml("", false), R"(<math xmlns="http://www.w3.org/1998/Math/MathML" display="inline"></math>)");
  EXPECT_EQ(*to_mathml("x", true), R"(<math xmlns="http://www.w3.org/1998/Math/MathML" display="block"><mi>x</mi></math>)");
  EXPECT_FALSE(to_mathml("\\frac{a", false));
  EXPECT_FALSE(to_mathml("}", true));
}

// Two letters make two identifiers in an mrow, but a single leaf stands without one. In text the
// ampersand and both angle brackets become entities and the double quote stays. U+0001, which XML
// 1.0 cannot hold, is dropped; after x it still leaves an empty mi behind. The literal is split
// after \x01 because a hex escape would otherwise take the following b as one more digit.
std::vector<Case> escaping_cases() {
  return {
      {"xy", false, row(mi("x") + mi("y"))},
      {"a<b", false, row(mi("a") + mo("&lt;") + mi("b"))},
      {"\\text{a&b<\"c\">}", false, R"(<mtext mathvariant="normal">a&amp;b&lt;"c"&gt;</mtext>)"},
      {"\\text{a\x01" "b}", false, R"(<mtext mathvariant="normal">ab</mtext>)"},
      {"x\x01", false, row(mi("x") + mi(""))},
  };
}

TEST(MathML, EntryAndEscaping) { check(escaping_cases()); }

// Limits go above and below when the operator takes them and the mode is display, or when \limits
// asks for them: \sum_a^b is msubsup inline and munderover in display, and \nolimits brings
// msubsup back. Integrals and \sin keep side scripts in display too. A script without a base gets
// an empty mrow, since msub needs two children. A further script wraps what is already built, so
// x_a^b_c is an msub around an msubsup, whereas x^a^b nests to the right.
std::vector<Case> script_cases() {
  // The command gives an operator, while the same character typed directly comes out as an
  // identifier. It has a row of its own because it still takes its limit below in display.
  const std::string sum = mo("\u2211");
  return {
      {"\\sum_a^b", false, el("msubsup", sum + mi("a") + mi("b"))},
      {"\\sum_a^b", true, el("munderover", sum + mi("a") + mi("b"))},
      {"\u2211_a", true, el("munder", mi("\u2211") + mi("a"))},
      {"\\sum\\limits_a", false, el("munder", sum + mi("a"))},
      {"\\sum\\nolimits_a^b", true, el("msubsup", sum + mi("a") + mi("b"))},
      {"\\lim_{x}", true, el("munder", mi("lim") + mi("x"))},
      {"\\lim_{x}", false, el("msub", mi("lim") + mi("x"))},
      {"\\int_a^b", true, el("msubsup", mo("\u222B") + mi("a") + mi("b"))},
      {"\\sin_a^b", true, el("msubsup", mi("sin") + mi("a") + mi("b"))},
      {"\\operatorname*{argmax}_{x}", true, el("msub", R"(<mtext mathvariant="normal">argmax</mtext>)" + mi("x"))},
      {"_a", false, el("msub", row("") + mi("a"))},
      {"x_{ab}", false, el("msub", mi("x") + row(mi("a") + mi("b")))},
      {"x_a^b_c", false, el("msub", el("msubsup", mi("x") + mi("a") + mi("b")) + mi("c"))},
      {"x^a^b", false, el("msup", mi("x") + el("msup", mi("a") + mi("b")))},
      {"a'", false, el("msup", mi("a") + mo("\u2032"))},
      {"a''''''", false, el("msup", mi("a") + mo("\u2032\u2032\u2032\u2032\u2032\u2032"))},
  };
}

TEST(MathML, ScriptsAndLimits) { check(script_cases()); }

// Digits with a decimal point form one number and := one operator, and the hyphen turns into the
// minus sign U+2212. Characters typed directly, even an arrow, become identifiers, whereas \leq
// gives an operator. One unknown command makes the whole conversion fail. A label shows nothing
// but leaves an empty mrow in its place.
std::vector<Case> token_cases() {
  return {
      {"\\alpha\\Gamma", false, row(mi("\u03B1") + mi("\u0393"))},
      {"\\sin", false, mi("sin")},
      {"\\foo", false, "(none)"},
      {"x-1", false, row(mi("x") + mo("\u2212") + mn("1"))},
      {"3.14", false, mn("3.14")},
      {"a:=b", false, row(mi("a") + mo(":=") + mi("b"))},
      {"\u00E9\u2192\u00B1", false, row(mi("\u00E9") + mi("\u2192") + mi("\u00B1"))},
      {"\\leq\\infty", false, row(mo("\u2264") + mi("\u221E"))},
      {"\\,\\thinspace\\!\\quad", false,
       row(R"(<mspace width="0.167em"></mspace><mspace width="0.167em"></mspace>)"
           R"(<mspace width="-0.167em"></mspace><mspace width="1em"></mspace>)")},
      {"a\\label{x}b", false, row(mi("a") + row("") + mi("b"))},
  };
}

TEST(MathML, Tokens) { check(token_cases()); }

// A styled leaf gets a mathvariant attribute and also characters from Unicode's mathematical
// alphabets: bold 2 is U+1D7D0. Letters that Unicode had already encoded elsewhere come from
// there, such as italic h at U+210E and double-struck R at U+211D. \mathbf makes a Latin letter
// bold italic but a digit bold. Unicode has no italic digits, so \mathit{2} stays plain. With
// nested styles the inner one wins, and in \mathbb{x+1} the plus sign is left alone.
std::vector<Case> style_cases() {
  return {
      {"\\mathbf{x}", false, R"(<mi mathvariant="bold-italic">)" "\U0001D499" "</mi>"},
      {"\\mathbf{2}", false, R"(<mn mathvariant="bold">)" "\U0001D7D0" "</mn>"},
      {"\\mathbf{\\alpha}", false, R"(<mi mathvariant="bold">)" "\U0001D6C2" "</mi>"},
      {"\\mathit{2}", false, mn("2")},
      {"\\mathit{h}", false, R"(<mi mathvariant="italic">)" "\u210E" "</mi>"},
      {"\\mathrm{x}", false, R"(<mi mathvariant="normal">x</mi>)"},
      {"\\mathbb{\\mathrm{x}}", false, R"(<mi mathvariant="normal">x</mi>)"},
      {"\\mathbb{R}", false, R"(<mi mathvariant="double-struck">)" "\u211D" "</mi>"},
      {"\\mathbb{x+1}", false,
       row(R"(<mi mathvariant="double-struck">)" "\U0001D569" R"(</mi><mo>+</mo><mn mathvariant="double-struck">)"
           "\U0001D7D9" "</mn>")},
      // All or nothing: a leaf with a character the style cannot map stays as it was.
      {"\\mathcal{12}", false, mn("12")},
      {"\\mathsf{A1}", false,
       row(R"(<mi mathvariant="sans-serif">)" "\U0001D5A0" R"(</mi><mn mathvariant="sans-serif">)" "\U0001D7E3" "</mn>")},
      {"\\mathtt{\\sin}", false, R"(<mi mathvariant="monospace">)" "\U0001D69C\U0001D692\U0001D697" "</mi>"},
      {"\\boldsymbol{x}", false, mi("x")},
      {"\\cancel{x}", false, R"(<menclose notation="updiagonalstrike"><mi>x</mi></menclose>)"},
      {"\\boxed{x}", false, R"(<menclose notation="box"><mi>x</mi></menclose>)"},
  };
}

TEST(MathML, Styles) { check(style_cases()); }

// mroot takes the base first and the index second, the reverse of the order in \sqrt[3]{x}. Dollar
// signs inside \text switch back to math, and the text on both sides keeps its spaces. That inner
// math is set inline even in a display formula, so the sum in \text{$\sum_a$} gets an msub and not
// an munder.
std::vector<Case> accent_cases() {
  return {
      {"\\hat{x}", false, R"(<mover accent="true"><mi>x</mi><mo accent="true">)" "\u0302" "</mo></mover>"},
      {"\\bar{x}", false, R"(<mover accent="true"><mi>x</mi><mo accent="true">)" "\u203E" "</mo></mover>"},
      {"\\overline{x}", false, R"(<mover accent="true"><mi>x</mi><mo accent="true">)" "\u203E" "</mo></mover>"},
      {"\\underline{x}", false, R"(<munder accentunder="true"><mi>x</mi><mo>)" "\u0332" "</mo></munder>"},
      {"\\sqrt{x}", false, el("msqrt", mi("x"))},
      {"\\sqrt[3]{x}", false, el("mroot", mi("x") + mn("3"))},
      {"\\frac{a}{b}", false, el("mfrac", mi("a") + mi("b"))},
      {"\\tfrac{a}{b}", true, el("mfrac", mi("a") + mi("b"))},
      {"\\text{a $b$ c}", true,
       row(R"(<mtext mathvariant="normal">a </mtext><mi>b</mi><mtext mathvariant="normal"> c</mtext>)")},
      {"\\text{$\\sum_a$}", true, el("msub", mo("\u2211") + mi("a"))},
      {"\\textit{a}", false, "<mtext>a</mtext>"},
      {"\\text{}", false, R"(<mtext mathvariant="normal"></mtext>)"},
      {"\\left( a \\middle| b \\right)", false, row(open("(") + mi("a") + mo("|") + mi("b") + close(")"))},
      // Both spellings of a double-bar fence give U+2016; a middle one stays U+2225.
      {"\\left\\| x \\right\\|", false, row(bar_open("\u2016") + mi("x") + bar_close("\u2016"))},
      {"\\left\\Vert x \\right\\Vert", false, row(bar_open("\u2016") + mi("x") + bar_close("\u2016"))},
      {"\\left( a \\middle\\| b \\right)", false,
       row(open("(") + mi("a") + mo("\u2225") + mi("b") + close(")"))},
  };
}

TEST(MathML, AccentsFractionsRootsText) { check(accent_cases()); }

// A dot in place of a delimiter writes nothing, so \left( x \right. keeps its opening fence alone.
// A script after \rvert has the closing bar as its base, not the whole group. Plain bars are taken
// in reading order: in |a|b| the first two become a pair and the third stays an ordinary operator.
std::vector<Case> table_cases() {
  // Column alignments start over when they run out: the fourth cell of eqnarray is right-aligned
  // like the first. In array, a cell beyond the given columns is centred. An ampersand with
  // nothing after it still makes a cell. In aligned, a cell that begins with a relation gets an
  // empty mrow in front, because MathML treats the first operator of a longer row as a prefix and
  // would space the equals sign accordingly; a cell that begins with b needs none.
  const std::string c = "text-align: center";
  return {
      {"\\left( x \\right.", false, row(open("(") + mi("x"))},
      {"\\left. x \\right.", false, row(mi("x"))},
      {"\\left\\langle x \\right\\rangle", false, row(open("\u27E8") + mi("x") + close("\u27E9"))},
      {"\\left\\lfloor x \\right\\rfloor", false, row(open("\u230A") + mi("x") + close("\u230B"))},
      {"\\binom{n}{k}", false, row(open("(") + R"(<mfrac linethickness="0"><mi>n</mi><mi>k</mi></mfrac>)" + close(")"))},
      {"n \\brack k", false, row(open("[") + R"(<mfrac linethickness="0"><mi>n</mi><mi>k</mi></mfrac>)" + close("]"))},
      {"n \\brace k", false, row(open("{") + R"(<mfrac linethickness="0"><mi>n</mi><mi>k</mi></mfrac>)" + close("}"))},
      {"\\begin{pmatrix} a & b \\end{pmatrix}", false,
       row(open("(") + el("mtable", el("mtr", td("center", c, mi("a")) + td("center", c, mi("b")))) + close(")"))},
      {"\\begin{Vmatrix} a \\end{Vmatrix}", false,
       row(bar_open("\u2016") + el("mtable", el("mtr", td("center", c, mi("a")))) + bar_close("\u2016"))},
      {"\\left| x \\right|", false, row(bar_open("|") + mi("x") + bar_close("|"))},
      // Plain bars pair as fences in order; one left over stays a bar.
      {"|x|", false, row(R"(<mo form="prefix" fence="true">|</mo>)" + mi("x") + R"(<mo form="postfix" fence="true">|</mo>)")},
      {"\\lvert x \\rvert^2", false,
       row(R"(<mo form="prefix" fence="true">|</mo>)" + mi("x") +
           el("msup", R"(<mo form="postfix" fence="true">|</mo>)" + mn("2")))},
      {"|a|+|b|", false,
       row(R"(<mo form="prefix" fence="true">|</mo>)" + mi("a") + R"(<mo form="postfix" fence="true">|</mo>)" +
           mo("+") + R"(<mo form="prefix" fence="true">|</mo>)" + mi("b") + R"(<mo form="postfix" fence="true">|</mo>)")},
      {"a|b", false, row(mi("a") + mo("|") + mi("b"))},
      {"|a|b|", false,
       row(R"(<mo form="prefix" fence="true">|</mo>)" + mi("a") + R"(<mo form="postfix" fence="true">|</mo>)" +
           mi("b") + mo("|"))},
      {"\\begin{matrix} a b \\end{matrix}", false, el("mtable", el("mtr", td("center", c, mi("a") + mi("b"))))},
      {"\\begin{aligned} a &= b \\end{aligned}", false,
       el("mtable", el("mtr", td("right", "text-align: right; padding-right: 0", mi("a")) +
                                  td("left", "text-align: left; padding-left: 0", "<mrow></mrow>" + mo("=") + mi("b"))))},
      {"\\begin{aligned} a &b \\end{aligned}", false,
       el("mtable", el("mtr", td("right", "text-align: right; padding-right: 0", mi("a")) +
                                  td("left", "text-align: left; padding-left: 0", mi("b"))))},
      {"\\begin{align} a \\\\ b \\end{align}", false,
       el("mtable", el("mtr", td("right", "text-align: right", mi("a"))) +
                        el("mtr", td("right", "text-align: right", mi("b"))))},
      {"\\begin{cases} a & b \\end{cases}", false,
       row(open("{") + el("mtable", el("mtr", td("left", "text-align: left", mi("a")) +
                                                  td("left", "text-align: left", mi("b")))))},
      {"\\substack{a b \\\\ c}", false,
       el("mtable", el("mtr", td("center", c, row(mi("a") + mi("b")))) + el("mtr", td("center", c, mi("c"))))},
      {"\\begin{array}{r} a & b \\end{array}", false,
       el("mtable", el("mtr", td("right", "text-align: right", mi("a")) + td("center", c, mi("b"))))},
      {"\\begin{eqnarray} a & b & c & d \\end{eqnarray}", false,
       el("mtable", el("mtr", td("right", "text-align: right", mi("a")) + td("center", c, mi("b")) +
                                  td("left", "text-align: left", mi("c")) + td("right", "text-align: right", mi("d"))))},
      {"\\begin{flalign} a & b \\end{flalign}", false,
       el("mtable", el("mtr", td("left", "text-align: left", mi("a")) + td("right", "text-align: right", mi("b"))))},
      {"\\begin{gather} a & \\end{gather}", false,
       el("mtable", el("mtr", td("center", c, mi("a")) + td("center", c, "")))},
  };
}

TEST(MathML, FencesAndTables) { check(table_cases()); }

std::vector<Case> builder_cases() {
  // The raw literal is closed before the character and an ordinary one follows, since a raw string
  // would keep the backslash escape as plain text.
  const std::string over = R"(<mo accent="true">)" "\u23DE" "</mo>";
  const std::string under = R"(<mo accent="true">)" "\u23DF" "</mo>";
  // Equal minsize and maxsize fix a sized delimiter at that size, whatever its content. \not picks
  // a ready-made negated character where there is one, U+2209 for \in and U+2260 for the equals
  // sign. Otherwise it appends the combining stroke U+0338 to the letter, or lays it as an accent
  // over a braced group. U+2061 after mod is the invisible function application.
  return {
      {"\\overbrace{x}^{n}", true, el("mover", el("mover", mi("x") + over) + mi("n"))},
      {"\\underbrace{x}_{n}^{m}", true, el("msup", el("munder", el("munder", mi("x") + under) + mi("n")) + mi("m"))},
      {"\\overbrace{x}", false, el("mover", mi("x") + over)},
      {"\\overbrace{x}_a", true, el("msub", el("mover", mi("x") + over) + mi("a"))},
      {"\\big(", false, R"(<mo minsize="120%" maxsize="120%" stretchy="true" form="prefix">(</mo>)"},
      {"\\Bigg|", false, R"(<mo minsize="300%" maxsize="300%" stretchy="true" form="postfix">|</mo>)"},
      {"\\bigl\\langle", false, R"(<mo minsize="120%" maxsize="120%" stretchy="true" form="prefix">)" "\u27E8" "</mo>"},
      // A sized delimiter is an operator whatever its glyph.
      {"\\big\\Vert", false, R"(<mo minsize="120%" maxsize="120%" stretchy="true">)" "\u2016" "</mo>"},
      {"\\Big/", false, R"(<mo minsize="180%" maxsize="180%" stretchy="true">/</mo>)"},
      {"\\bigg\\|", false, R"(<mo minsize="240%" maxsize="240%" stretchy="true">)" "\u2225" "</mo>"},
      {"\\Biggm|", false, R"(<mo minsize="300%" maxsize="300%" stretchy="true" form="postfix">|</mo>)"},
      {"\\bigm/", false, R"(<mo minsize="120%" maxsize="120%" stretchy="true">/</mo>)"},
      // The empty delimiter shows nothing.
      {"\\big.", false, "<mrow></mrow>"},
      {"\\not\\in", false, mo("\u2209")},
      {"\\not=", false, mo("\u2260")},
      {"\\not a", false, mi("a\u0338")},
      {"\\not{a}", false, R"(<mover accent="true"><mi>a</mi><mo accent="true">)" "\u0338" "</mo></mover>"},
      {"a \\bmod b", false,
       row(mi("a") + row(R"(<mspace width="0.222em"></mspace><mrow><mi mathvariant="normal">mod</mi><mo>)"
                         "\u2061" R"(</mo></mrow><mspace width="0.222em"></mspace>)") + mi("b"))},
      {"\\pmod{p}", false,
       row(R"(<mspace width="0.222em"></mspace>)" + open("(") + R"(<mrow><mi mathvariant="normal">mod</mi><mo>)"
           "\u2061" R"(</mo></mrow><mspace width="0.222em"></mspace>)" + mi("p") + close(")"))},
      {"\\pod{p}", false, row(R"(<mspace width="0.222em"></mspace>)" + open("(") + mi("p") + close(")"))},
      {"\\xrightarrow[b]{a}", false, el("munderover", mo("\u2192") + mi("b") + mi("a"))},
      {"\\xleftarrow{a}", false, el("mover", mo("\u2190") + mi("a"))},
      {"\\overset{a}{b}", false, el("mover", mi("b") + mi("a"))},
      {"\\underset{a}{b}", false, el("munder", mi("b") + mi("a"))},
  };
}

TEST(MathML, BracesDelimitersNegationsModuloArrows) { check(builder_cases()); }

TEST(MathML, DeepInputsStayBounded) {
  // Script chains nest the atom tree far deeper than groups do; the lowering
  // drops what lies beyond its depth limit (as empty rows) instead of running
  // out of stack.
  auto chain = [](int groups) {
    // One group is an x, 62 times ^a and a last exponent in braces. Carets nest to the right, so
    // that makes 63 script levels for a single pair of braces: chain(3) puts y under 189 levels
    // and chain(12) under 756, with only 12 groups to parse.
    std::string tex = "y";
    for (int g = 0; g < groups; ++g) {
      std::string level = "x";
      for (int i = 0; i < 62; ++i) level += "^a";
      // The text built so far moves into the innermost exponent, which leaves y as the deepest
      // atom of all.
      tex = level + "^{" + tex + "}";
    }
    return tex;
  };
  auto shallow = to_mathml(chain(3), true);
  ASSERT_TRUE(shallow);
  EXPECT_NE(shallow->find("<mi>y</mi>"), std::string::npos);
  // No empty row in the output means that nothing was dropped at this depth.
  EXPECT_EQ(shallow->find("<mrow></mrow>"), std::string::npos);
  auto deep = to_mathml(chain(12), false);
  ASSERT_TRUE(deep);
  EXPECT_EQ(deep->find("<mi>y</mi>"), std::string::npos);
  // The cut shows as an exponent replaced by an empty mrow. The msup around it thus keeps the two
  // children it must have.
  EXPECT_NE(deep->find("<msup><mi>a</mi><mrow></mrow></msup>"), std::string::npos);

  // A long run of scripts on one base nests one element per script: it is
  // rendered, restyled and freed without recursion.
  std::string siblings = "x";
  // Apart from the first pair, each script wraps everything before it in an element of its own, so
  // 100,000 repetitions nest close to 200,000 elements.
  for (int i = 0; i < 100'000; ++i) siblings += "_a^b";
  // The second input sends the same chain through a style, which has to change the leaves at every
  // level.
  for (const std::string& tex : {siblings, "\\mathbf{" + siblings + "}"}) {
    auto out = to_mathml(tex, true);
    ASSERT_TRUE(out);
    // The outermost element belongs to the last ^b, so this ending shows that the chain was
    // written out to its final script.
    EXPECT_TRUE(out->ends_with("</mi></msup></math>"));
    // A repetition adds an msub and an msup, each with a one-letter mi: 23 characters apiece, 46
    // together. A floor of 40 per repetition fails if a good part of the chain is missing.
    EXPECT_GT(out->size(), 100'000u * 40);
  }
}

TEST(MathML, CorpusConverts) {
  auto formulas = corpus();
  // With an empty corpus the loop would have nothing to check and the test would pass.
  ASSERT_GE(formulas.size(), 100u);
  for (const std::string& tex : formulas) {
    EXPECT_TRUE(to_mathml(tex, false)) << tex;
    EXPECT_TRUE(to_mathml(tex, true)) << tex;
  }
}

// Runs xmllint with the MathML 3 DTD over `doc`; its messages, empty when
// the document is valid.
std::string dtd_errors(const std::string& dtd, const std::string& doc) {
  // mkdtemp writes the chosen name over the six X characters, so this must be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/velto-mathml-XXXXXX";
  if (!mkdtemp(dir)) return "no temporary directory";
  std::string path = std::string(dir) + "/doc.xml", log = std::string(dir) + "/log";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before xmllint opens it.
  std::ofstream(path, std::ios::binary) << doc;
  int rc = std::system(("xmllint --noout --dtdvalid " + dtd + " " + path + " 2>" + log).c_str());
  std::ifstream in(log);
  std::string errors((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // rmdir removes only an empty directory, so both files have to go first.
  unlink(path.c_str());
  unlink(log.c_str());
  rmdir(dir);
  // Callers read an empty text as valid, so a failure without messages needs a text of its own.
  if (rc != 0 && errors.empty()) errors = "xmllint failed";
  // One broken rule can repeat for many formulas in the joint document; the cut keeps the report
  // readable.
  return rc == 0 ? "" : errors.substr(0, 4000);
}

// Every formula of the tables and of the corpus, inline and in display, is
// valid against the MathML 3 DTD.  To keep to one DTD load per display mode
// the formulas' contents stand side by side, each in an mrow, in one math
// element; a sample formula is also checked whole.
TEST(MathML, OutputIsValidMathML3) {
  const std::string dtd = "/usr/share/xml/w3c-sgml-lib/schema/dtd/REC-MathML3-20101021/mathml3.dtd";
  // Both the program and the DTD are optional on a machine. A skip keeps their absence apart from
  // a pass and from a failure.
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0 || access(dtd.c_str(), R_OK) != 0) {
    GTEST_SKIP() << "xmllint or the MathML 3 DTD missing";
  }
  // The check itself bites.
  EXPECT_NE(dtd_errors(dtd, R"(<math xmlns="http://www.w3.org/1998/Math/MathML"><msub><mi>x</mi></msub></math>)"),
            "");
  EXPECT_EQ(dtd_errors(dtd, *to_mathml("\\sum_{i=1}^n \\frac{a_i}{\\mathbb{R}}", true)), "");

  std::vector<std::string> formulas = corpus();
  // Only the TeX of the rows is used here. Each formula is converted in both modes, whatever its
  // row says, so this also covers combinations for which no table gives an expected text.
  for (const auto& table : {escaping_cases(), script_cases(), token_cases(), style_cases(), accent_cases(), table_cases(), builder_cases()}) {
    for (const Case& c : table) formulas.push_back(c.tex);
  }
  for (bool display : {false, true}) {
    std::string doc = std::string(R"(<math xmlns="http://www.w3.org/1998/Math/MathML" display=")") +
                      (display ? "block" : "inline") + "\">";
    for (const std::string& tex : formulas) {
      std::string body = inner(tex, display);
      // A formula that must fail, such as \foo, has no markup to validate, and its placeholder
      // text would count as an error in the document.
      if (body != "(none)") doc += "<mrow>" + body + "</mrow>";
    }
    doc += "</math>";
    EXPECT_EQ(dtd_errors(dtd, doc), "") << (display ? "display" : "inline");
  }
}

// The texts of the mi, mn and mo elements of a MathML text, entities
// decoded, with their counts.
std::map<std::string, int> tokens(const std::string& mathml) {
  // After the name there must be a space or the end of the tag, so mover is not taken for mo. The
  // back reference ties the end tag to the start tag. The pattern is static because building a
  // regex is costly and this runs twice for each corpus formula.
  static const std::regex token(R"(<(mi|mn|mo)(?: [^>]*)?>([^<]*)</\1>)");
  std::map<std::string, int> out;
  for (auto it = std::sregex_iterator(mathml.begin(), mathml.end(), token); it != std::sregex_iterator(); ++it) {
    std::string text = (*it)[2];
    // The ampersand comes last. Decoded first, an escaped "&amp;lt;" would turn into "&lt;" and
    // then wrongly into an angle bracket.
    for (auto [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
      // The search goes on behind the one character just put in, so a decoded ampersand is not
      // read again as the start of an entity.
      for (std::size_t at = 0; (at = text.find(entity, at)) != std::string::npos; at += 1) {
        text.replace(at, std::string_view(entity).size(), c);
      }
    }
    ++out[text];
  }
  return out;
}

// The corpus goes to the office suite as the formula objects of one text
// document; the suite reads each object's MathML into its own formula model
// and writes it out again (flat ODF carries the objects inline), as MathML
// with its own notation of the model in an annotation.  Every identifier,
// number and operator of a formula must come back, in the MathML or in the
// annotation (its own text or the suite's keyword for it): the suite's
// MathML export drops some of what its model holds (a fence bar, a
// relation between two others).
//
// Expected differences: the suite ignores the combining accent marks our
// mover and munder carry, and it reads ":=" as ":" and U+2245 as U+2243.
// Whether `word` stands in `text` between two non-letters.
bool has_word(const std::string& text, const std::string& word) {
  // Only ASCII letters count as part of a word; digits, signs and the bytes of other characters
  // end it. So "in" stands as a word in "a in b" but not in "sin x".
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  // A hit inside a longer word does not end the search: in "sin in" the one at 1 is rejected and
  // the one at 5 accepted.
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    std::size_t end = at + word.size();
    if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]))) return true;
  }
  return false;
}

// Maps a token of our output to the word the suite's annotation uses for it. It is consulted only
// when the token itself has not come back often enough and is not in the annotation either.
const std::map<std::string, std::string> kSuiteKeywords = {
    {"|", "mline"},          {"\u2225", "parallel"}, {"\u2208", "in"},          {"\u2209", "notin"},
    {"\u221D", "prop"},      {"\u2295", "oplus"},    {"\u2299", "odot"},        {"\u2282", "subset"},
    {"\u2286", "subseteq"},  {"\u227A", "prec"},     {"\u227C", "preccurlyeq"}, {"\u27E9", "rangle"},
    {"\u2284", "nsubset"},   {"\u2212", "-"},
};
// Tokens that may be missing once the other ways of finding them have failed. This excuses the
// mark alone: for \hat{x} the x must still return.
const std::set<std::string> kSuiteLoses = {
    "\u0300", "\u0301", "\u0302", "\u0303", "\u0306", "\u0307", "\u0308", "\u030A",
    "\u030C", "\u0332", "\u0338", "\u20D6", "\u20D7", "\u203E", ":=",     "\u2245",
};

// A formula keeps its number all the way: the one at index i is stored as Object i+1, shown in
// frame F i+1, and found again in the rewritten document by that frame's name.
TEST(MathML, OfficeSuiteReadsTheCorpus) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "soffice missing";
  namespace zip = velto_core::container::zip;
  using velto_core::as_bytes;
  char dir_template[] = "/tmp/velto-mathml-office-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir_template));
  const std::string dir = dir_template;

  std::vector<std::string> formulas = corpus();
  std::vector<std::string> mathml;
  std::string manifest =
      R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">)"
      R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
      R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)";
  std::string body;
  zip::ZipArchive odt;
  // ODF wants the mimetype entry first in the package and uncompressed, so it is stored, not
  // deflated, before anything else is added.
  ASSERT_TRUE(odt.store("mimetype", as_bytes("application/vnd.oasis.opendocument.text")));
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    // Modes alternate, display for even indices and inline for odd ones, so a single start of the
    // suite covers both.
    auto out = to_mathml(formulas[i], i % 2 == 0);
    ASSERT_TRUE(out) << formulas[i];
    mathml.push_back(*out);
    std::string object = "Object " + std::to_string(i + 1);
    // Every object needs two entries: its directory, which carries the formula media type, and the
    // content.xml inside it.
    manifest += R"(<manifest:file-entry manifest:full-path=")" + object +
                R"(/" manifest:media-type="application/vnd.oasis.opendocument.formula"/>)"
                R"(<manifest:file-entry manifest:full-path=")" + object +
                R"(/content.xml" manifest:media-type="text/xml"/>)";
    ASSERT_TRUE(odt.deflate(object + "/content.xml", as_bytes(R"(<?xml version="1.0" encoding="UTF-8"?>)" + *out)));
    body += R"(<text:p><draw:frame draw:name="F)" + std::to_string(i + 1) +
            R"(" text:anchor-type="as-char"><draw:object xlink:href="./)" + object +
            R"(" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad"/></draw:frame></text:p>)";
  }
  // The manifest lists all objects, so it can be closed and stored only after the loop.
  manifest += "</manifest:manifest>";
  ASSERT_TRUE(odt.deflate("META-INF/manifest.xml", as_bytes(manifest)));
  std::string content =
      R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2"><office:body><office:text>)" +
      body + "</office:text></office:body></office:document-content>";
  ASSERT_TRUE(odt.deflate("content.xml", as_bytes(content)));
  auto archive = std::move(odt).finish();
  ASSERT_TRUE(archive);
  std::ofstream(dir + "/corpus.odt", std::ios::binary)
      .write(reinterpret_cast<const char*>(archive->data()), static_cast<std::streamsize>(archive->size()));

  // A profile of its own, so that no other running instance takes the call.
  int rc = std::system(("cd " + dir + " && soffice -env:UserInstallation=file://" + dir +
                        "/profile --headless --convert-to fodt --outdir " + dir + "/out " + dir +
                        "/corpus.odt >" + dir + "/log 2>&1")
                           .c_str());
  std::ifstream in(dir + "/out/corpus.fodt", std::ios::binary);
  std::string flat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The directory is removed before the results are checked, because a failing ASSERT returns at
  // once and would leave it behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(rc, 0);
  // A missing output file reads as an empty text and is caught here.
  ASSERT_FALSE(flat.empty());

  for (std::size_t i = 0; i < formulas.size(); ++i) {
    // The closing quote belongs to the search text; without it F1 would also match F10.
    std::string frame = "draw:name=\"F" + std::to_string(i + 1) + "\"";
    std::size_t at = flat.find(frame);
    ASSERT_NE(at, std::string::npos) << formulas[i];
    std::size_t begin = flat.find("<math ", at), end = flat.find("</math>", at);
    // The order is checked as well, so that the length computed below cannot wrap around.
    ASSERT_TRUE(begin != std::string::npos && end != std::string::npos && begin < end) << formulas[i];
    std::string result = flat.substr(begin, end - begin);
    std::map<std::string, int> theirs = tokens(result);
    std::size_t note = result.find("<annotation");
    std::string annotation = note == std::string::npos ? "" : result.substr(note);
    for (const auto& [text, count] : tokens(mathml[i])) {
      // The count matters: if x stands twice in our output and once in theirs, the annotation has
      // to account for it. Indexing the map gives zero for a token that did not come back at all.
      if (theirs[text] >= count || annotation.find(text) != std::string::npos) continue;
      auto keyword = kSuiteKeywords.find(text);
      if (keyword != kSuiteKeywords.end() && has_word(annotation, keyword->second)) continue;
      if (kSuiteLoses.contains(text)) continue;
      // The loop goes on after a failure, so one run lists every missing token of every formula.
      ADD_FAILURE() << "formula " << formulas[i] << ": token \"" << text << "\" missing from " << result;
    }
  }
}

}  // namespace
