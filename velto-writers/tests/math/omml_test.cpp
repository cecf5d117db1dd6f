/*
 * Checks to_omml, which turns a TeX formula into Office Math markup or yields no value. Small
 * builders spell out the expected markup in tables of cases, and check compares it with what inner
 * leaves after removing the frame of the mode in use. Further tests cover failures, very deep
 * input and the corpus. The tables are functions, because the last test gathers their formulas,
 * converts each in both modes and hands the results as tab-separated lines to a Python script that
 * has LibreOffice read them. That test skips itself when its programs are not installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "velto-writers/src/math/omml/omml.hpp"
#include "velto-writers/src/math/omml/structures.hpp"

namespace {

using velto_writers::math::omml::to_omml;

// Inline output is a bare m:oMath. Display output puts the same element in an m:oMathPara with
// centred justification, so the two modes need separate frame texts.
const std::string kMathOpen = "<m:oMath>";
const std::string kMathClose = "</m:oMath>";
const std::string kParaOpen =
    R"(<m:oMathPara><m:oMathParaPr><m:jc m:val="center" /></m:oMathParaPr><m:oMath>)";
const std::string kParaClose = "</m:oMath></m:oMathPara>";

// The children of the m:oMath, or "(none)".
std::string inner(const std::string& tex, bool display) {
  auto out = to_omml(tex, display);
  if (!out) return "(none)";
  const std::string& open = display ? kParaOpen : kMathOpen;
  const std::string& close = display ? kParaClose : kMathClose;
  // The order of the tests matters. The length is checked before the end is compared, because the
  // subtraction would wrap around on a shorter text and compare would throw. An empty formula
  // fails here, its m:oMath being one self-closed tag, so the Entry test compares that output
  // whole.
  if (out->rfind(open, 0) != 0 || out->size() < open.size() + close.size() ||
      out->compare(out->size() - close.size(), close.size(), close) != 0) {
    return "(bad frame) " + *out;
  }
  return out->substr(open.size(), out->size() - open.size() - close.size());
}

struct Case {
  std::string tex;
  bool display;
  std::string expected;
};

// All rows run even after one has failed; the TeX and the mode in the message tell which row it
// was.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(inner(c.tex, c.display), c.expected) << "TeX: " << c.tex << (c.display ? " (display)" : "");
  }
}

// Nothing is escaped here or in the builders on top of it, so expected texts carry their entities
// already.
std::string el(const std::string& name, const std::string& content) {
  return "<" + name + ">" + content + "</" + name + ">";
}
// A property carries its value in m:val and closes itself. The blank before the slash is part of
// the compared text.
std::string v(const std::string& name, const std::string& value) {
  return "<" + name + " m:val=\"" + value + "\" />";
}
// A run without properties is left to the format's default style, math italic. Letters and digits
// are expected this way, while upright text has to say so and goes through up.
std::string r(const std::string& text) { return el("m:r", el("m:t", text)); }
// The properties stand before the text, the order the format prescribes for a run.
std::string props(const std::string& p, const std::string& text) {
  return el("m:r", el("m:rPr", p) + el("m:t", text));
}
// The style value p stands for plain, that is upright; b, i and bi in the tables are bold, italic
// and both.
std::string up(const std::string& text) { return props(v("m:sty", "p"), text); }
// A bar on its own, a literal run.
std::string bar() { return props("<m:lit />" + v("m:sty", "p"), "|"); }
// An upright literal run: a bracket left unpaired in its slot, an ampersand.
std::string literal(const std::string& text) { return props("<m:lit />" + v("m:sty", "p"), text); }
std::string sty(const std::string& value, const std::string& text) { return props(v("m:sty", value), text); }
std::string e(const std::string& content) { return el("m:e", content); }
// A zero-width space fills slots that have no content of their own: a missing base, the limit an
// operator lacks, an absent operand, an empty numerator.
const std::string zw = r("\u200B");
// What an empty matrix cell holds.
const std::string wj = r("\u2060");
// The alignment point between the cells of an equation array's row.
const std::string aln = props("<m:lit /><m:aln />", "");

// The flags say whether a limit is present and are inverted into the two Hide properties. The
// m:sub and m:sup elements are written in either case, so a hidden limit still needs content, for
// which the tables pass zw.
std::string nary(const std::string& chr, const std::string& loc, bool sub, bool sup, const std::string& s,
                 const std::string& p, const std::string& operand) {
  return el("m:nary", el("m:naryPr", v("m:chr", chr) + v("m:limLoc", loc) + v("m:subHide", sub ? "off" : "on") +
                                         v("m:supHide", sup ? "off" : "on")) +
                          el("m:sub", s) + el("m:sup", p) + e(operand));
}
// A group with a single m:e. The separator is written even though there is nothing to separate,
// and stays empty; groups with \middle are spelled out in their own table.
std::string fence(const std::string& open, const std::string& close, const std::string& content) {
  return el("m:d", el("m:dPr", v("m:begChr", open) + v("m:sepChr", "") + v("m:endChr", close) + "<m:grow />") +
                       e(content));
}
// One m:mc for each column, so neighbours with equal alignment are not merged into a higher count.
// Without columns the element closes itself.
std::string mcs(const std::vector<std::string>& aligns) {
  std::string out;
  for (const auto& a : aligns) out += el("m:mc", el("m:mcPr", v("m:count", "1") + v("m:mcJc", a)));
  return aligns.empty() ? "<m:mcs />" : el("m:mcs", out);
}
std::string matrix(const std::vector<std::string>& aligns, const std::string& rows) {
  return el("m:m", el("m:mPr", v("m:baseJc", "center") + v("m:plcHide", "on") + mcs(aligns)) + rows);
}
// The base comes first and the label second for m:limLow and m:limUpp alike.
std::string lim(const std::string& name, const std::string& base, const std::string& label) {
  return el(name, e(base) + el("m:lim", label));
}

TEST(Omml, Entry) {
  EXPECT_EQ(*to_omml("", false), "<m:oMath />");
  // kParaOpen ends with the opening m:oMath tag. Cutting off that length leaves the paragraph
  // part, to which the self-closed element of an empty formula is added.
  EXPECT_EQ(*to_omml("", true), kParaOpen.substr(0, kParaOpen.size() - kMathOpen.size()) + "<m:oMath /></m:oMathPara>");
  EXPECT_EQ(*to_omml("x", false), "<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>");
  EXPECT_EQ(*to_omml("x", true), kParaOpen + r("x") + kParaClose);
  EXPECT_FALSE(to_omml("\\frac{a", false));
  EXPECT_FALSE(to_omml("}", true));
}

// Letters and digits are plain runs and operators upright ones; lowercase Greek is plain and
// capitals are upright. Four primes share the character U+2057, while five are written as five
// times U+2032. Spacing commands become runs holding a Unicode space, so \qquad is U+2001 twice,
// and \! leaves a zero-width space. The two characters of := are boxed with m:opEmu to act as one
// operator. A script after a bar belongs to that bar alone.
std::vector<Case> runs_letters_digits_symbols_cases() {
  return {
      {"x+1", false, r("x") + up("+") + r("1")},
      {"|x|+|y|^2", false,
       bar() + r("x") + bar() + up("+") + bar() + r("y") + el("m:sSup", e(bar()) + el("m:sup", r("2")))},
      {"\\mathbf{|}\\vert", false, props("<m:lit />" + v("m:sty", "b"), "|") + bar()},
      {"a-b", false, r("a") + up("\u2212") + r("b")},
      {"3.14", false, r("3.14")},
      {"\\alpha\\Gamma", false, r("\u03B1") + up("\u0393")},
      {"\\sin x", false, up("sin") + r("x")},
      {"x'", false, el("m:sSup", e(r("x")) + el("m:sup", up("\u2032")))},
      {"x''''", false, el("m:sSup", e(r("x")) + el("m:sup", up("\u2057")))},
      {"x'''''", false, el("m:sSup", e(r("x")) + el("m:sup", up("\u2032\u2032\u2032\u2032\u2032")))},
      {"a:=b", false,
       r("a") + el("m:box", el("m:boxPr", v("m:opEmu", "on")) + e(up(":="))) + r("b")},
      {"x_a^b", false, el("m:sSubSup", e(r("x")) + el("m:sub", r("a")) + el("m:sup", r("b")))},
      {"{}^2", false, el("m:sSup", e(zw) + el("m:sup", r("2")))},
      {"a\\,b\\;c\\quad d\\qquad\\!", false,
       r("a") + r("\u2009") + r("b") + r("\u2004") + r("c") + r("\u2001") + r("d") + r("\u2001\u2001") +
           r("\u200B")},
      {"\\medspace\\enspace\\:", false, up("\u205F") + r("\u2004") + r("\u2005")},
      {"x\\label{eq}", false, r("x")},
  };
}

TEST(Omml, RunsLettersDigitsSymbols) {
  check(runs_letters_digits_symbols_cases());
}

// Characters stay as typed and the style goes into the run properties, with the alphabet in m:scr
// ahead of m:sty. \boldsymbol{x1} gives two runs, because the letter becomes bold italic and the
// digit bold. Text commands add m:nor and ignore a math style around them; a formula between
// dollar signs inside \text ignores it as well. In an operator name \, becomes U+2006 within the
// run, so the name stays in one piece.
std::vector<Case> styles_and_text_commands_cases() {
  const std::string ds = v("m:scr", "double-struck");
  return {
      {"\\mathbb{R}", false, props(ds + v("m:sty", "p"), "R")},
      {"\\boldsymbol{x1}", false, sty("bi", "x") + sty("b", "1")},
      {"\\mathbf{x+}", false, sty("bi", "x") + sty("b", "+")},
      {"\\mathrm{d}x", false, sty("p", "d") + r("x")},
      {"\\mathit{2}", false, sty("i", "2")},
      {"\\mathbfit{a}", false, sty("bi", "a")},
      {"\\mathcal{L}", false, props(v("m:scr", "script") + v("m:sty", "p"), "L")},
      {"\\mathsfit{a}", false, props(v("m:scr", "sans-serif") + v("m:sty", "i"), "a")},
      {"\\mathbffrak{g}", false, props(v("m:scr", "fraktur") + v("m:sty", "b"), "g")},
      {"\\mathbb{\\mathrel{x}}", false, props(ds + v("m:sty", "p"), "x")},
      {"\\mathbf{\\mathop{x}}", false, sty("b", "x")},
      {"\\text{ab}", false, props("<m:nor />" + v("m:sty", "p"), "ab")},
      {"\\mathbf{\\text{a}}", false, props("<m:nor />" + v("m:sty", "p"), "a")},
      {"\\textbf{a}", false, props("<m:nor />" + v("m:sty", "b"), "a")},
      {"\\textit{a}", false, props("<m:nor />" + v("m:sty", "i"), "a")},
      {"\\texttt{a}", false, props("<m:nor />" + v("m:scr", "monospace") + v("m:sty", "p"), "a")},
      {"\\textsf{a}", false, props("<m:nor />" + v("m:scr", "sans-serif") + v("m:sty", "p"), "a")},
      {"\\mathbf{\\text{if $x$}}", false, props("<m:nor />" + v("m:sty", "p"), "if ") + r("x")},
      {"\\operatorname{lim\\,sup}", false, up("lim\u2006sup")},
  };
}

TEST(Omml, StylesAndTextCommands) {
  check(styles_and_text_commands_cases());
}

// An operator with scripts becomes an m:nary and takes the next atom as its operand: \sum_a bc
// takes b and leaves c behind it. An atom with its own script, like x_i, goes in as a whole. Sums
// and products place their limits under and over, integrals at the side. A limit that is absent is
// hidden, and a missing operand is filled with a zero-width space. A bare \sum is just an upright
// run.
std::vector<Case> n_ary_operators_cases() {
  const std::string sum = "\u2211";
  const std::string x_i = el("m:sSub", e(r("x")) + el("m:sub", r("i")));
  return {
      {"\\sum_{i=1}^n x_i", false,
       nary(sum, "undOvr", true, true, r("i") + up("=") + r("1"), r("n"), x_i)},
      {"\\int_0^1", false, nary("\u222B", "subSup", true, true, r("0"), r("1"), zw)},
      {"\\int^2", false, nary("\u222B", "subSup", false, true, zw, r("2"), zw)},
      {"\\oint_C", true, nary("\u222E", "subSup", true, false, r("C"), zw, zw)},
      {"\\sum", false, up(sum)},
      {"\\sum_a bc", false, nary(sum, "undOvr", true, false, r("a"), zw, r("b")) + r("c")},
      {"\\sum\\limits_a b", true, nary(sum, "undOvr", true, false, r("a"), zw, r("b"))},
      {"\\sum\\nolimits_a b", true, nary(sum, "undOvr", true, false, r("a"), zw, r("b"))},
      {"\u2211_a b", true, nary(sum, "undOvr", true, false, r("a"), zw, r("b"))},
      {"\\prod_a \\frac{1}{2}", false,
       nary("\u220F", "undOvr", true, false, r("a"), zw,
            el("m:f", el("m:fPr", v("m:type", "bar")) + el("m:num", r("1")) + el("m:den", r("2"))))},
  };
}

TEST(Omml, NAryOperators) {
  check(n_ary_operators_cases());
}

// These operators do not become an m:nary. In display their scripts turn into limits, inline they
// stay ordinary scripts. m:limLow and m:limUpp hold one label each, so for \lim_a^b the upper one
// is built first and the lower one goes around it. For \operatorname the star decides whether a
// script in display becomes a limit.
std::vector<Case> display_limits_cases() {
  return {
      {"\\lim_{x}", true, lim("m:limLow", up("lim"), r("x"))},
      {"\\lim_{x}", false, el("m:sSub", e(up("lim")) + el("m:sub", r("x")))},
      {"\\lim_a^b", true, lim("m:limLow", lim("m:limUpp", up("lim"), r("b")), r("a"))},
      {"\\max^b", true, lim("m:limUpp", up("max"), r("b"))},
      {"\\bigcup_a", true, lim("m:limLow", up("\u22C3"), r("a"))},
      {"\\bigcup_a", false, el("m:sSub", e(up("\u22C3")) + el("m:sub", r("a")))},
      {"\u2A06_a", true, lim("m:limLow", up("\u2A06"), r("a"))},
      {"\\operatorname*{arg\\,max}_x", true, lim("m:limLow", up("arg\u2006max"), r("x"))},
      {"\\operatorname{arg\\,max}_x", true, el("m:sSub", e(up("arg\u2006max")) + el("m:sub", r("x")))},
  };
}

TEST(Omml, DisplayLimits) {
  check(display_limits_cases());
}

std::vector<Case> big_delimiter_pairs_cases() {
  // The operand of \sum_a is the next atom, here the \bigr) itself. It can then no longer close
  // the \bigl( before it, so both brackets come out as literal runs.
  const std::string sum = nary("\u2211", "undOvr", true, false, r("a"), zw, literal(")"));
  // A \bigl and its matching \bigr become one m:d; a bracket without a partner is a literal run. A
  // script on a plain closing bracket makes a group of everything back to its opening one, and in
  // ((a))^2 just the outer pair is grouped while the inner brackets stay upright runs. In (a]^2
  // the kinds differ, so the script is set on the bracket alone. Numerator and denominator are
  // separate slots: the brackets in \frac{(}{a)} do not find each other.
  return {
      {"\\bigl( x \\bigr)", false, fence("(", ")", r("x"))},
      {"\\Bigl[ x \\Bigr]", false, fence("[", "]", r("x"))},
      {"\\bigl\\langle x \\bigr\\rangle", false, fence("\u27E8", "\u27E9", r("x"))},
      {"\\bigr)", false, literal(")")},
      {"\\bigl( x", false, literal("(") + r("x")},
      {"\\bigl( \\bigl[ x", false, literal("(") + literal("[") + r("x")},
      {"a \\bigl( \\bigl[ x \\bigr] y", false, r("a") + literal("(") + fence("[", "]", r("x")) + r("y")},
      {"\\bigl| x \\bigr|", false, bar() + r("x") + bar()},
      {"\\bigl| x \\bigr\\vert", false, fence("|", "|", r("x"))},
      {"\\bigl\\{ x \\bigr\\}", false, fence("{", "}", r("x"))},
      {"\\bigl( x \\sum_a \\bigr)", false, literal("(") + r("x") + sum},
      {"\\big/", false, up("/")},
      // A script on a plain closing bracket is set on the bracketed group.
      {"(a+b)^2", false, el("m:sSup", e(fence("(", ")", r("a") + up("+") + r("b"))) + el("m:sup", r("2")))},
      {"[x]_i y", false, el("m:sSub", e(fence("[", "]", r("x"))) + el("m:sub", r("i"))) + r("y")},
      {"((a))^2", false, el("m:sSup", e(fence("(", ")", up("(") + r("a") + up(")"))) + el("m:sup", r("2")))},
      {"()^2", false, el("m:sSup", e(fence("(", ")", zw)) + el("m:sup", r("2")))},
      {"(a)", false, up("(") + r("a") + up(")")},
      {"(a]^2", false, literal("(") + r("a") + el("m:sSup", e(literal("]")) + el("m:sup", r("2")))},
      {"a)^2", false, r("a") + el("m:sSup", e(literal(")")) + el("m:sup", r("2")))},
      {"\\bigl( (a \\bigr) b)^2", false,
       fence("(", ")", literal("(") + r("a")) + r("b") + el("m:sSup", e(literal(")")) + el("m:sup", r("2")))},
      // Brackets are paired by kind within their slot; the rest are literal.
      {"[a, b)", false, literal("[") + r("a") + up(",") + r("b") + literal(")")},
      {"(0, 1] \\cup [2, 3)", false,
       literal("(") + r("0") + up(",") + r("1") + literal("]") + up("\u222A") + literal("[") + r("2") + up(",") + r("3") +
           literal(")")},
      {"([a)]", false, literal("(") + up("[") + r("a") + literal(")") + up("]")},
      {"(a) ]", false, up("(") + r("a") + up(")") + literal("]")},
      {"\\frac{(}{a)}", false,
       el("m:f", el("m:fPr", v("m:type", "bar")) + el("m:num", literal("(")) + el("m:den", r("a") + literal(")")))},
      {"\\text{(}x", false, props("<m:nor />" + v("m:sty", "p"), "(") + r("x")},
  };
}

TEST(Omml, BigDelimiterPairs) {
  check(big_delimiter_pairs_cases());
}

std::vector<Case> braces_cancel_box_stack_arrows_cases() {
  const std::string over_x =
      el("m:groupChr", el("m:groupChrPr", v("m:chr", "\u23DE") + v("m:pos", "top") + v("m:vertJc", "bot")) +
                           e(r("x")));
  // The brace below is built as a lower limit that holds the brace character, unlike the one
  // above, which is an m:groupChr.
  const std::string under_x = lim("m:limLow", r("x"), up("\u23DF"));
  // A border box draws all four sides unless told otherwise. The cancel commands hide them and
  // keep only the strokes, one diagonal each for \cancel and \bcancel and both for \xcancel;
  // \boxed needs no properties.
  const std::string hide = v("m:hideTop", "1") + v("m:hideBot", "1") + v("m:hideLeft", "1") + v("m:hideRight", "1");
  return {
      {"\\overbrace{x}", false, over_x},
      {"\\overbrace{x}^{n}", false, lim("m:limUpp", over_x, r("n"))},
      {"\\overbrace{x}_a", false, el("m:sSub", e(over_x) + el("m:sub", r("a")))},
      {"\\underbrace{x}_{n}", false, lim("m:limLow", under_x, r("n"))},
      {"\\underbrace{x}_{n}^{m}", false, el("m:sSup", e(lim("m:limLow", under_x, r("n"))) + el("m:sup", r("m")))},
      {"\\cancel{x}", false, el("m:borderBox", el("m:borderBoxPr", hide + v("m:strikeBLTR", "1")) + e(r("x")))},
      {"\\bcancel{x}", false, el("m:borderBox", el("m:borderBoxPr", hide + v("m:strikeTLBR", "1")) + e(r("x")))},
      {"\\xcancel{x}", false,
       el("m:borderBox", el("m:borderBoxPr", hide + v("m:strikeBLTR", "1") + v("m:strikeTLBR", "1")) + e(r("x")))},
      {"\\boxed{}", false, el("m:borderBox", e(zw))},
      {"\\overset{a}{b}", false, lim("m:limUpp", r("b"), r("a"))},
      {"\\underset{a}{b}", false, lim("m:limLow", r("b"), r("a"))},
      {"\\xrightarrow{a}", false, lim("m:limUpp", up("\u2192"), r("a"))},
      {"\\xleftarrow[b]{a}", false, lim("m:limLow", lim("m:limUpp", up("\u2190"), r("a")), r("b"))},
      {"\\hat{x}", false, el("m:acc", el("m:accPr", v("m:chr", "\u0302")) + e(r("x")))},
      {"\\bar{x}", false, el("m:acc", el("m:accPr", v("m:chr", "\u203E")) + e(r("x")))},
      {"\\overline{x}", false, el("m:bar", el("m:barPr", v("m:pos", "top")) + e(r("x")))},
      {"\\underline{x}", false, el("m:bar", el("m:barPr", v("m:pos", "bot")) + e(r("x")))},
  };
}

TEST(Omml, BracesCancelBoxStackArrows) {
  check(braces_cancel_box_stack_arrows_cases());
}

// \dfrac gives the same markup as \frac, while \tfrac asks for the linear form. \binom, \brace and
// \brack are fractions without a bar inside a fence. A square root hides its degree but still
// writes an empty m:deg; with an index the hiding property goes away and the degree is filled.
std::vector<Case> fractions_and_radicals_cases() {
  auto frac = [](const std::string& type, const std::string& num, const std::string& den) {
    return el("m:f", el("m:fPr", v("m:type", type)) + el("m:num", num) + el("m:den", den));
  };
  return {
      {"\\frac{a}{b}", false, frac("bar", r("a"), r("b"))},
      {"\\dfrac{a}{b}", false, frac("bar", r("a"), r("b"))},
      {"\\tfrac12", false, frac("lin", r("1"), r("2"))},
      {"\\frac{}{b}", false, frac("bar", zw, r("b"))},
      {"\\binom{n}{k}", false, fence("(", ")", frac("noBar", r("n"), r("k")))},
      {"n \\brace k", false, fence("{", "}", frac("noBar", r("n"), r("k")))},
      {"n \\brack k", false, fence("[", "]", frac("noBar", r("n"), r("k")))},
      {"\\sqrt{x}", false, el("m:rad", el("m:radPr", v("m:degHide", "on")) + "<m:deg />" + e(r("x")))},
      {"\\sqrt[3]{x}", false, el("m:rad", el("m:deg", r("3")) + e(r("x")))},
  };
}

TEST(Omml, FractionsAndRadicals) {
  check(fractions_and_radicals_cases());
}

// A row shorter than the others is not padded, but a cell left empty next to an ampersand holds
// U+2060. aligned with ampersands becomes an equation array, one m:e for each row with an
// alignment run at each ampersand; without ampersands it is a matrix with one right-aligned
// column. Column alignments start over when used up, as in the fourth column of eqnarray, whereas
// array centres what lies beyond its specification.
std::vector<Case> matrices_and_grids_cases() {
  const std::string two = el("m:mr", e(r("a")) + e(r("b"))) + el("m:mr", e(r("c")) + e(r("d")));
  // Four backslashes in the source are two in the string, the TeX row break.
  const std::string cc = "a&b\\\\c&d";
  // Two centred columns over two rows, the same body for each bracketed matrix; only the fence
  // around it changes.
  const std::string m2 = matrix({"center", "center"}, two);
  return {
      {"\\begin{pmatrix}" + cc + "\\end{pmatrix}", false, fence("(", ")", m2)},
      {"\\begin{matrix}" + cc + "\\end{matrix}", false, m2},
      {"\\begin{bmatrix}" + cc + "\\end{bmatrix}", false, fence("[", "]", m2)},
      {"\\begin{Bmatrix}" + cc + "\\end{Bmatrix}", false, fence("{", "}", m2)},
      {"\\begin{vmatrix}" + cc + "\\end{vmatrix}", false, fence("\u2223", "\u2223", m2)},
      {"\\begin{Vmatrix}" + cc + "\\end{Vmatrix}", false, fence("\u2225", "\u2225", m2)},
      {"\\begin{matrix}a&b\\\\c\\end{matrix}", false,
       matrix({"center", "center"}, el("m:mr", e(r("a")) + e(r("b"))) + el("m:mr", e(r("c"))))},
      {"\\begin{matrix}a&\\\\c&d\\end{matrix}", false,
       matrix({"center", "center"}, el("m:mr", e(r("a")) + e(wj)) + el("m:mr", e(r("c")) + e(r("d"))))},
      {"\\begin{matrix}&a\\\\b&c\\end{matrix}", false,
       matrix({"center", "center"}, el("m:mr", e(wj) + e(r("a"))) + el("m:mr", e(r("b")) + e(r("c"))))},
      {"\\begin{aligned}a&=b\\\\c&=d\\end{aligned}", false,
       el("m:eqArr", e(r("a") + aln + up("=") + r("b")) + e(r("c") + aln + up("=") + r("d")))},
      {"\\begin{aligned}f&=a\\\\&=b&c\\end{aligned}", false,
       el("m:eqArr", e(r("f") + aln + up("=") + r("a")) + e(aln + up("=") + r("b") + aln + r("c")))},
      {"\\begin{aligned}a\\\\b\\end{aligned}", false,
       matrix({"right"}, el("m:mr", e(r("a"))) + el("m:mr", e(r("b"))))},
      {"\\begin{cases}a&b\\end{cases}", false,
       el("m:d", el("m:dPr", v("m:begChr", "{") + v("m:sepChr", "") + v("m:endChr", "") + "<m:grow />") +
                     e(matrix({"left", "left"}, el("m:mr", e(r("a")) + e(r("b"))))))},
      {"\\begin{array}{lcr}a&b&c&d\\end{array}", false,
       matrix({"left", "center", "right", "center"}, el("m:mr", e(r("a")) + e(r("b")) + e(r("c")) + e(r("d"))))},
      {"\\begin{eqnarray}a&b&c&d\\end{eqnarray}", false,
       matrix({"right", "center", "left", "right"}, el("m:mr", e(r("a")) + e(r("b")) + e(r("c")) + e(r("d"))))},
      {"\\begin{flalign}a&b&c\\end{flalign}", false,
       matrix({"left", "right", "left"}, el("m:mr", e(r("a")) + e(r("b")) + e(r("c"))))},
      {"\\substack{a\\\\b}", false, matrix({"center"}, el("m:mr", e(r("a"))) + el("m:mr", e(r("b"))))},
      {"\\begin{matrix}\\end{matrix}", false, matrix({"center"}, el("m:mr", e(wj)))},
      {"\\begin{gather}a\\\\b\\end{gather}", false,
       matrix({"center"}, el("m:mr", e(r("a"))) + el("m:mr", e(r("b"))))},
  };
}

TEST(Omml, MatricesAndGrids) {
  check(matrices_and_grids_cases());
  // A body without rows, which no environment yields.
  namespace structures = velto_writers::math::omml::structures;
  // One Center rule is passed, yet the expected column list is empty: without rows the rule yields
  // no column.
  auto empty = structures::grid_body({}, {structures::ColumnRule::Kind::Center}, {}, 0);
  ASSERT_TRUE(empty);
  std::string text;
  empty->render(text);
  EXPECT_EQ(text, matrix({}, ""));
}

// A dot as delimiter becomes an empty character in the properties. \middle splits the content into
// several m:e, but an m:d has a single separator, so with | and then \| the last one, U+2225,
// stands for both. An empty group has one self-closed m:e, while empty parts beside a \middle hold
// a zero-width space. \not appends U+0338 where no ready-made negation is used, and \not\sim is
// boxed because it then has two characters.
std::vector<Case> left_right_modulo_negation_cases() {
  return {
      {"\\left( x \\right)", false, fence("(", ")", r("x"))},
      {"\\left. x \\right|", false, fence("", "|", r("x"))},
      {"\\left( \\right)", false, el("m:d", el("m:dPr", v("m:begChr", "(") + v("m:sepChr", "") +
                                                        v("m:endChr", ")") + "<m:grow />") + "<m:e />")},
      {"\\left\\langle a \\middle| b \\middle\\| c \\right\\rangle", false,
       el("m:d", el("m:dPr", v("m:begChr", "\u27E8") + v("m:sepChr", "\u2225") + v("m:endChr", "\u27E9") +
                                 "<m:grow />") +
                     e(r("a")) + e(r("b")) + e(r("c")))},
      {"\\left( \\middle| \\right)", false,
       el("m:d", el("m:dPr", v("m:begChr", "(") + v("m:sepChr", "|") + v("m:endChr", ")") + "<m:grow />") +
                     e(zw) + e(zw))},
      {"a \\bmod b", false, r("a") + r("\u2005") + up("mod") + r("\u2005") + r("b")},
      {"a \\mod b", false, r("a") + r("\u2004") + up("mod") + r("\u2005") + r("b")},
      {"\\pmod{n}", false, r("\u2005") + up("(") + up("mod") + r("\u2005") + r("n") + up(")")},
      {"\\pod{n}", false, r("\u2005") + up("(") + r("n") + up(")")},
      {"\\not=", false, up("\u2260")},
      {"\\not\\in", false, up("\u2209")},
      {"\\not a", false, r("a\u0338")},
      {"\\not 7", false, r("7\u0338")},
      {"\\not(", false, r("(\u0338")},
      {"\\not\\sim", false, el("m:box", el("m:boxPr", v("m:opEmu", "on")) + e(up("\u223C\u0338")))},
      {"\\not{a}", false, el("m:acc", el("m:accPr", v("m:chr", "\u0338")) + e(r("a")))},
  };
}

TEST(Omml, LeftRightModuloNegation) {
  check(left_right_modulo_negation_cases());
}

TEST(Omml, FailuresLeaveNoPartialOutput) {
  // Most of these begin with something that converts, so a result built up to the point of failure
  // would show as a value. The failing part sits at different depths, down to a root inside a
  // fraction, a matrix cell and the operand of a sum.
  for (const std::string tex : {
           "x + \\foo",                                 // a command without a glyph
           "x + \\phantom{y}",                          // a style command without a run style
           "x + \\overparen{y}",                        //
           "\\left( a {\\middle| b} \\right)",          // a middle delimiter inside a nested group
           "x + \\not+",                                // a negation without a negated form
           "x \\not\\mid y",                            // an unnegatable symbol
           "\\frac{a}{\\sqrt{\\foo}}",                  // deep inside
           "\\begin{pmatrix} a & \\foo \\end{pmatrix}",  // in a cell
           "\\sum_{\\foo} x",                           // in an operator's script
           "\\sum_a \\foo",                             // in an operator's operand
           "\\bigl( x \\bigr\\foo",
       }) {
    EXPECT_FALSE(to_omml(tex, false)) << tex;
    EXPECT_FALSE(to_omml(tex, true)) << tex;
  }
  namespace structures = velto_writers::math::omml::structures;
  EXPECT_FALSE(structures::accent("widebar", {}, {}, 0));
  // vec succeeds with the same empty arguments, which shows that the name widebar is what fails
  // above.
  EXPECT_TRUE(structures::accent("vec", {}, {}, 0));
}

// The expected texts hold entities because the builders insert them unchanged. An escaped
// ampersand is a literal run and does not separate columns: in the aligned row the alignment run
// comes from the second ampersand alone. A control character disappears and leaves an empty
// upright run.
std::vector<Case> escaping_cases() {
  return {
      {"a<b", false, r("a") + up("&lt;") + r("b")},
      {"a>b", false, r("a") + up("&gt;") + r("b")},
      {"\\text{a&b<c}", false, props("<m:nor />" + v("m:sty", "p"), "a&amp;b&lt;c")},
      {"a\\&b", false, r("a") + literal("&amp;") + r("b")},
      {"\\begin{aligned}a\\&b&=c\\end{aligned}", false,
       el("m:eqArr", e(r("a") + literal("&amp;") + r("b") + aln + up("=") + r("c")))},
      {"x\x01", false, r("x") + up("")},
  };
}

TEST(Omml, Escaping) {
  check(escaping_cases());
}

TEST(Omml, DeepInputsStayBounded) {
  auto repeat = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string matrix = "\\begin{pmatrix} a & \\frac{x}{c} \\\\ \\sqrt{d} & e \\end{pmatrix}";
  // Each formula nests up to about 64 levels, with groups, fences, matrices, equation arrays and
  // fractions alone or combined; two kinds of nesting share the depth, as in 60 groups around 3
  // matrices.
  const std::vector<std::string> deep = {
      repeat("{", 64) + "x" + repeat("}", 64),
      repeat("\\left(", 64) + "x" + repeat("\\right)", 64),
      repeat("\\left(", 62) + matrix + repeat("\\right)", 62),
      repeat("{", 60) + repeat("\\begin{matrix}", 3) + "x" + repeat("\\end{matrix}", 3) + repeat("}", 60),
      repeat("\\left(\\begin{aligned}a&=", 30) + "x" + repeat("\\end{aligned}\\right)", 30),
      repeat("\\frac{", 60) + "x" + repeat("}{y}", 60),
  };
  for (const std::string& tex : deep) {
    for (bool display : {false, true}) {
      auto out = to_omml(tex, display);
      ASSERT_TRUE(out) << tex.substr(0, 60) << " " << tex.size();
      // The x is the innermost content, or lies in the fraction of the matrix at the bottom, so
      // its run is there only if nothing was dropped on the way down.
      EXPECT_NE(out->find("<m:t>x</m:t>"), std::string::npos);
    }
  }
  for (bool display : {false, true}) {
    // One fence more than the deepest case above. The conversion still succeeds, and there is an
    // empty m:e in the result.
    auto out = to_omml(repeat("\\left(", 65) + repeat("\\right)", 65), display);
    ASSERT_TRUE(out);
    EXPECT_NE(out->find("<m:e />"), std::string::npos);
  }
  // Script chains nest the atom tree past the lowering's depth limit.
  auto chain = [&](int groups) {
    std::string tex = "y";
    // As carets nest to the right, one group adds 63 script levels: 189 for chain(3), 315 for
    // chain(5) and 756 for chain(12), while the braces stay few.
    for (int g = 0; g < groups; ++g) tex = "x" + repeat("^a", 62) + "^{" + tex + "}";
    return tex;
  };
  auto shallow = to_omml(chain(3), true);
  ASSERT_TRUE(shallow);
  EXPECT_NE(shallow->find("<m:t>y</m:t>"), std::string::npos);
  // Past the depth limit there is no result at all, whereas the MathML conversion of such chains
  // goes on with empty rows.
  EXPECT_FALSE(to_omml(chain(5), false));
  EXPECT_FALSE(to_omml(chain(12), true));
  // Far past the parser's limits: no result, no crash.
  EXPECT_FALSE(to_omml(repeat("\\left(", 100000), true));
  EXPECT_FALSE(to_omml(repeat("\\begin{matrix}", 100000), false));
}

// The formulas of the shared corpus fixture, one a line; none before the
// fixture is there.
std::vector<std::string> corpus() {
  // The build defines the source directory as a string literal, so the corpus is found whatever
  // directory the test runs in.
  std::ifstream in(std::string(VELTO_SOURCE_DIR) + "/velto-writers/tests/math/data/corpus.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    // A blank line, such as one at the end of the file, is not taken as a formula.
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// Only success is checked here, in both modes because limits are built differently in each.
TEST(Omml, CorpusConverts) {
  for (const std::string& tex : corpus()) {
    EXPECT_TRUE(to_omml(tex, false)) << tex;
    EXPECT_TRUE(to_omml(tex, true)) << tex;
  }
}

// LibreOffice, reading a DOCX that holds every formula of the tables and of
// the corpus, inline and in display, makes each a formula object with the
// formula's identifiers, numbers and operators (consumer/omml_docx.py).
TEST(Omml, LibreOfficeReadsEveryFormula) {
  if (std::system("command -v soffice >/dev/null 2>&1 && command -v xmllint >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "soffice or xmllint missing";
  }
  std::vector<std::string> formulas = corpus();
  // The expected markup of the rows is not used. Each table formula goes in with both modes, even
  // where its row covers just one.
  for (const auto& table :
       {runs_letters_digits_symbols_cases(), styles_and_text_commands_cases(), n_ary_operators_cases(),
        display_limits_cases(), big_delimiter_pairs_cases(), braces_cancel_box_stack_arrows_cases(),
        fractions_and_radicals_cases(), matrices_and_grids_cases(), left_right_modulo_negation_cases(),
        escaping_cases()}) {
    for (const Case& c : table) formulas.push_back(c.tex);
  }
  // Wider than the 64 columns the schema allows a matrix.
  std::string wide = "\\begin{matrix}";
  // Seventy cells, a0 to a69, and the closing b make 71 columns.
  for (int i = 0; i < 70; ++i) wide += "a" + std::to_string(i) + "&";
  formulas.push_back(wide + "b\\end{matrix}");
  // LibreOffice reads the runs of a formula as the source text of its own
  // formula language, so an operand-less operator empties the object or its
  // rest and a backslash starts a command; short or trailing-empty matrix
  // rows, and labels under a brace, are dropped.  These formulas must still
  // arrive as one object each.
  const std::vector<std::string> known = {
      "\\sup_{t > 0} |g(t)|",
      "\\underbrace{1 + 2 + \\cdots + n}_{n}",
      "\\overset{!}{=}",
      "\\stackrel{\\text{def}}{=}",
      "\\not{=}",
      "A \\setminus B",
      "\\begin{eqnarray} a & = & b \\end{eqnarray}",
      "\\operatorname{lim\\,sup}",
      "\\not(",
      "\\big/",
      "\\underbrace{x}_{n}",
      "\\underbrace{x}_{n}^{m}",
      "\\begin{matrix}a&b\\\\c\\end{matrix}",
      "\\begin{eqnarray} y &=& mx + b \\end{eqnarray}",
      "\\underbrace{a + b}_{\\text{sum}} + \\overbrace{c}^{1}",
  };
  std::string lines;
  for (const std::string& tex : formulas) {
    for (bool display : {false, true}) {
      auto omml = to_omml(tex, display);
      // Every formula gathered here must convert. The test stops at the first that does not, as
      // the value is used right below.
      ASSERT_TRUE(omml) << tex;
      // Tabs and newlines separate the fields and lines of the file, so markup that contains one
      // cannot be passed on and is left out.
      if (omml->find_first_of("\t\n") != std::string::npos) continue;
      std::string label = tex;
      // In the label such characters may simply become blanks, since it only names the formula in
      // the report.
      for (char& ch : label) {
        if (ch == '\t' || ch == '\n') ch = ' ';
      }
      // The comparison is exact, blanks included: changing the spelling of a formula in a table
      // means changing it in known too, or it loses its mark.
      bool lossy = std::find(known.begin(), known.end(), tex) != known.end();
      // One line for each formula and mode: the label, 1 where losses are expected or 0, and the
      // markup.
      lines += label + (display ? " (display)" : "") + '\t' + (lossy ? '1' : '0') + '\t' + *omml + '\n';
    }
  }
  char dir[] = "/tmp/velto-omml-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  // The exit status and the report of the check on `fragments`.
  auto consume = [&](const std::string& name, const std::string& fragments) {
    // The name keeps the files of the two runs apart within the one directory.
    const std::string base = std::string(dir) + "/" + name;
    // The unnamed stream closes at the end of the statement, so the file is complete before Python
    // reads it.
    std::ofstream(base + ".tsv", std::ios::binary) << fragments;
    const std::string script =
        std::string(VELTO_SOURCE_DIR) + "/velto-writers/tests/math/consumer/omml_docx.py";
    // The log is named before the error stream is joined to it; in the other order the script's
    // errors would not reach the file.
    int rc = std::system(("python3 " + script + " " + base + ".tsv " + base + " >" + base + ".log 2>&1").c_str());
    std::ifstream in(base + ".log");
    return std::pair{rc, std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
  };
  // The check itself bites: a paragraph without a formula, and a formula
  // whose unpaired bracket, in a plain run, LibreOffice drops.
  auto [bite_rc, bite] =
      consume("bite", "text\t0\t<w:r><w:t>x</w:t></w:r>\nbracket\t0\t<m:oMath>" + r(")") + "</m:oMath>\n");
  // The script has to fail and name both bad lines by their labels. Otherwise a zero for the full
  // set below would prove nothing.
  EXPECT_NE(bite_rc, 0);
  EXPECT_NE(bite.find("text: 0 formula objects"), std::string::npos) << bite;
  EXPECT_NE(bite.find("bracket: missing )"), std::string::npos) << bite;
  auto [rc, report] = consume("all", lines);
  // The report can cover hundreds of formulas, so the message shows just its beginning.
  EXPECT_EQ(rc, 0) << report.substr(0, 8000);
  // After a failure the directory stays, so that the input file and the log can still be looked
  // at.
  if (rc == 0) std::system(("rm -rf " + std::string(dir)).c_str());
}

}  // namespace
