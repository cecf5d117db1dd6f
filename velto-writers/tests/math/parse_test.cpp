/*
 * Checks the math parser by printing its atoms as compact text and comparing that with an expected
 * string. Table cases go through check, which calls parsed on the input; parsed runs the parser
 * and either prints the atoms or reports failure as "(none)". Other tests call the parser's
 * helpers directly, for label output, script runs and fence delimiters, or build long inputs in
 * loops to probe nesting limits. The tests share no mutable state, so their order doesn't matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/math/parse/parse.hpp"
#include "velto-writers/tests/math/print.hpp"

namespace {

namespace p = velto_writers::math::parse;
using math_test::print;

// One table row: the input as the parser sees it after C++ unescaping, and the exact printed
// result. A tree of "(none)" means the parse must fail, while an empty tree means it must succeed
// with nothing to print, as for an input that holds only an operator declaration.
struct Case {
  const char* tex;
  const char* tree;
};

// Folds success and failure into one string so that both kinds of case fit the same table. The
// result is tested before it is dereferenced, since a failed parse holds no atoms to print.
std::string parsed(const std::string& tex) {
  auto atoms = p::parse(tex);
  return atoms ? print(*atoms) : "(none)";
}

void check(const Case* begin, const Case* end) {
  // EXPECT_EQ doesn't stop the loop, so one run reports every failing row. The input is streamed
  // into the message because all rows fail at this same source line and couldn't be told apart
  // otherwise.
  for (auto c = begin; c != end; ++c) EXPECT_EQ(parsed(c->tex), c->tree) << c->tex;
}

// Argument reading differs by context: \frac takes single digits, so \frac123 becomes 1 over 2
// followed by a separate 3, while the script in x^123 takes the whole number. A space changes
// meaning too: \sqrt[3]{x} has an index, but in \sqrt[ 3]{x} the bracket itself becomes the
// radicand and the rest follows as ordinary atoms.
TEST(MathParse, AtomsAndCommands) {
  // Several rows pair a dropped command with its neighbours to show that it leaves no trace: in
  // x\color{red}^2 the script still attaches to x. Position matters for others, as \label{eq:1} at
  // top level yields a label atom but inside braces stays a plain command followed by its text.
  static const Case cases[] = {
      {"", ""},
      {"{}", "{}"},
      {"{a}b", "a b"},
      {"x^{a b}", "x^[a b]"},
      {"^2", "EB^[#2]"},
      {"x^^2", "x^[EB^[#2]]"},
      {"'", "P1"},
      {"''", "P2"},
      {"a:=b", "a := b"},
      {"a:b", "a : b"},
      {"\\frac123", "Frac([#1],[#2]) #3"},
      {"x^123", "x^[#123]"},
      {"\\frac1{23}", "Frac([#1],[#23])"},
      {"\\frac.5", "Frac([#.],[#5])"},
      {"\\sqrt", "\u221A"},
      {"\\sqrt[3]", "(none)"},
      {"\\sqrt[3]{x}", "Sqrt([x],[#3])"},
      {"\\sqrt2x", "Sqrt([#2]) x"},
      {"\\sqrt[ 3]{x}", "Sqrt([[]) #3 ] x"},
      {"\\dfrac{a}{b}", "Frac([a],[b])"},
      {"\\tfrac{a}{b}", "TFrac([a],[b])"},
      {"a\\choose b", "Binom0([a],[b])"},
      {"{a\\brack b}c", "Binom2([a],[b]) c"},
      {"a\\choose b\\choose c", "Binom0([a],[Binom0([b],[c])])"},
      {"\\lVert x\\rVert_2", "Fenced(5,5,[x])_[#2]"},
      {"\\rVert", "\\rVert"},
      {"\\lVert a \\lVert b \\rVert c \\rVert", "Fenced(5,5,[a Fenced(5,5,[b]) c])"},
      {"\\lVert a \\rVert^2_1 \\lVert", "Fenced(5,5,[a])_[#1]^[#2] \\lVert"},
      {"\\label{eq:1}x", "Label(eq:1) x"},
      {"\\label{}x", "x"},
      {"\\label{a{b}}", "(none)"},
      {"\\label{ab", "(none)"},
      {"\\tag{1}x", "x"},
      {"\\tag*{A}x", "x"},
      {"{\\label{a}}", "\\label a"},
      {"\\nonumber\\displaystyle x", "x"},
      {"{\\nonumber}", "\\nonumber"},
      {"\\color{red}x", "x"},
      {"x\\color{red}^2", "x^[#2]"},
      {"a\\bmod b", "a Mod0 b"},
      {"\\bmod", "(none)"},
      {"a\\bmod^2", "a Mod0^[#2]"},
      {"a\\mod^2", "(none)"},
      {"\\pmod{n}", "Mod1[n]"},
      {"\\pod n", "Mod3[n]"},
      {"\\not12", "Not(1) #2"},
      {"\\not=", "Not(=)"},
      {"\\not{a}", "NotGroup[a]"},
      {"\\not\\in", "Not(in)"},
      {"\\not\\mid", "(none)"},
      {"\\not", "(none)"},
      {"\\operatorname*{lim}", "Text(operatorname*,'lim')"},
      {"\\operatorname *{lim}", "(none)"},
      {"\\DeclareMathOperator{\\foo}{foo}\\foo", "\\foo"},
      {"\\DeclareMathOperator*{\\foo} {foo}", ""},
      {"\\DeclareMathOperator{\\foo}", "(none)"},
      {"\\xrightarrow[n]{f}", "Arrow(arrow.r,[f],[n])"},
      {"\\xleftarrow{f}", "Arrow(arrow.l,[f])"},
      {"\\xleftarrow", "(none)"},
      {"\\big(", "Big120(()"},
      {"\\Bigg\\langle", "Big300(\\langle)"},
      {"\\big a", "(none)"},
      {"\\big{", "(none)"},
      {"\\big\\alpha", "(none)"},
      {"\\big:=", "Big120(:=)"},
      {"\\genfrac{(}){0pt}{}nk", "Binom0([n],[k])"},
      {"\\genfrac(){0pt}{}nk", "Binom0([n],[k])"},
      {"\\genfrac{ \\{ }]{}{}{a}{b}", "Fenced(2,1,[Frac([a],[b])])"},
      {"\\genfrac{}{}{}{}nk", "Frac([n],[k])"},
      {"\\genfrac{}{}{0pt}{}{a}{b}", "Binom3([a],[b])"},
      {"a \\over b", "Frac([a],[b])"},
      {"{a \\atop b}c", "Binom3([a],[b]) c"},
      {"\\begin{matrix}1 \\over 2 & x\\end{matrix}", "Matrix0(Frac([#1],[#2])&x)"},
      {"\\rm ab", "Styled(mathrm,[a b])"},
      {"\\dbinom{n}{k}", "Binom0([n],[k])"},
      {"\\cfrac[l]{1}{x}", "Frac([#1],[x])"},
      {"\\kern1em x\\mkern-3mu y\\hspace{0pt}z", "\\quad x \\! y z"},
      {"\\smash[b]{x}\\Huge y\\color{red}\\textcolor{blue}z", "x y Styled(textcolor:blue,[z])"},
      {"\\textcolor[HTML]{FF0000}{ab}", "Styled(textcolor:#FF0000,[a b])"},
      {"\\binom\\alpha x", "Binom0([\\alpha],[x])"},
      {"\\overset a b", "Over([a],[b])"},
      {"\\underset{a}{b}", "Under([a],[b])"},
      {"\\stackrel{a}{b}", "Over([a],[b])"},
      {"\\overbrace{a}\\underbrace{b}", "OverBrace[a] UnderBrace[b]"},
      {"\\hat x", "Accent(hat,[x])"},
      {"\\mathbf{xy}", "Styled(mathbf,[x y])"},
      {"\\barwedge", "\\barwedge"},
      {"\\surd{x}", "Sqrt([x])"},
      {"x\\limits", "x/L1"},
      {"\\sum\\nolimits_a", "\\sum_[a]/L0"},
      {"\\limits", "(none)"},
      {"a}", "(none)"},
      {"{a", "(none)"},
      {"x_", "(none)"},
      {"x_ ", "(none)"},
      {"x_}", "(none)"},
      {"x^{'}", "x^[G[P1]]"},
      {"\"", "(none)"},
      {"$", "(none)"},
      {"`", "(none)"},
      {"x\\", "(none)"},
  };
  check(std::begin(cases), std::end(cases));
}

// Scripts print in a fixed order, so x^b_a and x_a^b give the same tree. A repeated script of the
// same kind nests (x^a^b is x^[a^[b]]), but once both slots are taken the next one opens a new
// run, printed after a comma. The "!" marks a script added to a braced group that already had its
// own, as in {x^2}^3; a plain {x}^3 needs no mark.
TEST(MathParse, Scripts) {
  static const Case cases[] = {
      {"x_a^b", "x_[a]^[b]"},
      {"x^b_a", "x_[a]^[b]"},
      {"x^a^b", "x^[a^[b]]"},
      {"x_a_b", "x_[a_[b]]"},
      {"x_a^b_c", "x_[a]^[b],_[c]"},
      {"x_a^b_c^d", "x_[a]^[b],_[c],^[d]"},
      {"{x^2}^3", "x^[#2],^![#3]"},
      {"{x}^3", "x^[#3]"},
      {"{ab}^2", "a b^[#2]"},
      {"{}^2", "{}^[#2]"},
      {"x^^a^b", "x^[EB^[a^[b]]]"},
      {"x'", "x^[P1]"},
      {"x''", "x^[P2]"},
      {"x'^2", "x^[P1],^[#2]"},
      {"x^2'", "x^[#2^[P1]]"},
      {"x_a'", "x_[a]^[P1]"},
      {"x_a^b'", "x_[a]^[b] P1"},
      {"{x^2}'", "x^[#2],^![P1]"},
      {"x^{a^c}^b", "(none)"},
  };
  check(std::begin(cases), std::end(cases));
  // A run of primes is one atom with a count that stops at 255, so 300 primes still parse, both as
  // a script and standing alone.
  EXPECT_EQ(parsed("x" + std::string(300, '\'')), "x^[P255]");
  EXPECT_EQ(parsed(std::string(300, '\'')), "P255");
  // As the argument of \big the count isn't capped: 255 primes are accepted and one more makes the
  // parse fail.
  EXPECT_EQ(parsed("\\big" + std::string(255, '\'')), "Big120(P255)");
  EXPECT_EQ(parsed("\\big" + std::string(256, '\'')), "(none)");
}

// Dashes are matched longest first, so four hyphens become an em dash and one hyphen. An accent
// with no composed letter falls back to the bare letter (q) or to a combining mark (o with
// cedilla), yet a digit under an accent fails. In \operatorname plain spaces vanish while "~"
// survives as a no-break space, and \, becomes a character in the string instead of the separate
// spacing piece that \text produces.
TEST(MathParse, TextGroups) {
  static const Case cases[] = {
      {"\\text{``a''}", "Text(text,'\u201Ca\u201D')"},
      {"\\text{it's}", "Text(text,'it\u2019s')"},
      {"\\text{a--b---c----d}", "Text(text,'a\u2013b\u2014c\u2014-d')"},
      {"\\text{\\'e \\' e \\'{e}}", "Text(text,'\u00E9 \u00E9 \u00E9')"},
      {"\\text{\\'q}", "Text(text,'q')"},
      {"\\text{\\'1}", "(none)"},
      {"\\text{\\'{\\i}\\^\\j\\.\\i}", "Text(text,'\u00ED\u0135\u0131')"},
      {"\\text{\\c o}", "Text(text,'o\u0327')"},
      {"\\text{a\\,b}", "Text(text,'a',sp0,'b')"},
      {"\\operatorname{arg\\,max}", "Text(operatorname,'arg\u2006max')"},
      {"\\operatorname{a b}", "Text(operatorname,'ab')"},
      {"\\operatorname{a~ b}", "Text(operatorname,'a\u00A0b')"},
      {"\\operatorname{\\alpha}", "(none)"},
      {"\\operatorname{a{b}}", "(none)"},
      {"\\text{$x^2$ and}", "Text(text,$x^[#2]$,' and')"},
      {"\\text{\\(x\\)}", "Text(text,$x$)"},
      {"\\text{$x}", "(none)"},
      {"\\text{a{}c}", "Text(text,'a','','c')"},
      {"\\text{a{{b}}}", "Text(text,'a','b')"},
      {"\\text{a\\\\b}", "Text(text,'a b')"},
      {"\\text{\\alpha}", "(none)"},
      {"\\text x", "Text(text,'x')"},
      {"\\text{\\ae\\ss}", "Text(text,'\u00E6\u00DF')"},
      {"\\text{\\quad}", "Text(text,'\u2000')"},
      {"\\text{\\# \\{}", "Text(text,'#{')"},
      {"\\text{a", "(none)"},
      {"\\textbf{a}\\textit{b}", "Text(textbf,'a') Text(textit,'b')"},
  };
  check(std::begin(cases), std::end(cases));
}

// Contents of fences and cells follow stricter script rules than top level: x^2^3 and a leading ^2
// fail here though similar input parses outside. A trailing row break leaves an empty last row,
// and [2pt] is read as row spacing only when it touches the break; after a space it is cell
// content. Fence numbers give the delimiter kind without its direction, so \left) prints like
// \left(, whereas \middle also records o or c.
TEST(MathParse, Environments) {
  static const Case cases[] = {
      {"\\left( x \\right.", "Fenced(0,.,[x])"},
      {"\\left) x \\right(", "Fenced(0,0,[x])"},
      {"\\left\\vert x \\right\\vert", "Fenced(3,3,[x])"},
      {"\\left| x \\right|", "Fenced(3,3,[x])"},
      {"\\left\\lvert x \\middle\\vert y \\right\\rvert", "Fenced(3,3,[x Middle(o,3) y])"},
      {"\\left\\langle a \\middle| b \\right\\rangle", "Fenced(6,6,[a Middle(o,3) b])"},
      {"\\left\\{ a \\middle\\} b \\middle. c \\right\\}", "Fenced(2,2,[a Middle(c,2) b Middle(o,.) c])"},
      {"\\left( f'' \\right)", "Fenced(0,0,[f^[P2]])"},
      {"\\left( x^2_1 {} {a b} \\right)", "Fenced(0,0,[x_[#1]^[#2] {} a b])"},
      {"\\left( x^2^3 \\right)", "(none)"},
      {"\\left( ^2 \\right)", "(none)"},
      {"\\left( x", "(none)"},
      {"\\left x \\right)", "(none)"},
      {"\\left( x \\middle\\alpha \\right)", "(none)"},
      {"\\left( } \\right)", "(none)"},
      {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "Matrix1(a&b)(c&d)"},
      {"\\begin{matrix} a \\\\ \\end{matrix}", "Matrix0(a)()"},
      {"\\begin{array}{lcr|l} a & b \\end{array}", "Grid1(a&b)"},
      {"\\begin{array}{p{2cm}c} a \\end{array}", "(none)"},
      {"\\begin{bmatrix*}[r] 1 & 2 \\end{bmatrix*}", "Matrix2([ r ] #1&#2)"},
      {"\\begin{bmatrix*} [r] 1 \\end{bmatrix*}", "Matrix2([ r ] #1)"},
      {"\\begin{cases} 1 & x > 0 \\\\ 0 & \\text{else} \\end{cases}", "Grid2(#1&x > #0)(#0&Text(text,'else'))"},
      {"\\begin{equation} E = mc^2 \\end{equation}", "E = m c^[#2]"},
      {"\\begin{equation} a \\\\ b \\end{equation}", "(none)"},
      {"\\begin{align} a \\end{aligned}", "(none)"},
      {"\\begin{foo} x \\end{foo}", "(none)"},
      {"\\begin{gather} a \\\\[2pt] b \\end{gather}", "Grid4(a)(b)"},
      {"\\begin{gather} a \\\\ [2pt] b \\end{gather}", "Grid4(a)([ #2 p t ] b)"},
      {"\\begin{alignat}{2} a &= b \\label{x} \\tag{1} \\hline \\end{alignat}", "Grid0(a&= b Label(x))"},
      {"\\begin{matrix} a' & x_1 & {} \\end{matrix}", "Matrix0(a^[P1]&x_[#1]&)"},
      {"\\begin{matrix} _1 \\end{matrix}", "(none)"},
      {"\\begin{matrix} \\begin{matrix} a \\end{matrix} \\end{matrix}", "Matrix0(Matrix0(a))"},
      {"x\\begin{matrix} a \\end{matrix}^2", "x Matrix0(a)^[#2]"},
      {"\\substack{i<n \\\\ j<m}", "Grid3(i < n)(j < m)"},
      {"\\substack{a_1}", "(none)"},
      {"\\substack{a \\\\[1pt] b}", "Grid3(a)(b)"},
      {"\\substack a", "(none)"},
  };
  check(std::begin(cases), std::end(cases));
  // Builds n properly closed nested pairs, so a failure can come only from depth: n = 2 gives two
  // openers followed by two closers.
  auto fences = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\\left(";
    for (int i = 0; i < n; ++i) s += "\\right)";
    return s;
  };
  // The deepest accepted fence nesting is 65, one more than the 64 allowed for plain braces in
  // DepthLimits.
  EXPECT_NE(parsed(fences(65)), "(none)");
  EXPECT_EQ(parsed(fences(66)), "(none)");
  // A million openers with no closers must fail by returning. A parser that recursed once per
  // opener could exhaust the stack and take down the whole test program.
  std::string deep_left, deep_env;
  for (int i = 0; i < 1'000'000; ++i) {
    deep_left += "\\left(";
    deep_env += "\\begin{matrix}";
  }
  EXPECT_FALSE(p::parse(deep_left));
  EXPECT_FALSE(p::parse(deep_env));
}

// A label such as eq:1 uses the short angle form; one with a space, a quote or nothing in it needs
// the quoted call form.
TEST(MathParse, FormatLabel) {
  EXPECT_EQ(p::format_label("eq:1"), "<eq:1>");
  EXPECT_EQ(p::format_label("a b"), "#label(\"a b\")");
  // The input is four characters: a, backslash, quote, b. Backslash and quote each gain a
  // backslash, so the quoted part reads a\\\"b in the output.
  EXPECT_EQ(p::format_label("a\\\"b"), "#label(\"a\\\\\\\"b\")");
  EXPECT_EQ(p::format_label(""), "#label(\"\")");
}

TEST(MathParse, ScriptRuns) {
  auto atoms = p::parse("x_a^b_c^d_e");
  // ASSERT rather than EXPECT, because the next line dereferences the result; the size check below
  // guards the indexing in the same way.
  ASSERT_TRUE(atoms);
  // The five scripts split into runs of _a^b, _c^d and _e, since a run holds at most one script of
  // each kind here.
  auto runs = (*atoms)[0].script_runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].scripts.size(), 2u);
  EXPECT_FALSE(runs[0].fresh_base);
  EXPECT_EQ(runs[1].scripts.size(), 2u);
  EXPECT_EQ(runs[1].scripts[0].kind, p::ScriptKind::Sub);
  EXPECT_TRUE(runs[1].fresh_base);
  EXPECT_EQ(runs[2].scripts.size(), 1u);
  EXPECT_FALSE(runs[2].fresh_base);  // the second sibling run without after_group
  auto grouped = p::parse("{x^2}^3");
  ASSERT_TRUE(grouped);
  auto g = (*grouped)[0].script_runs();
  ASSERT_EQ(g.size(), 2u);
  // The second run comes from a script on a braced group, which continues on that group and so
  // asks for no fresh base, unlike the second run of the ungrouped chain above.
  EXPECT_FALSE(g[1].fresh_base);
  // An atom without scripts yields no runs at all, not one empty run.
  EXPECT_TRUE(p::parse("x")->at(0).script_runs().empty());
}

TEST(MathParse, FenceDelimiters) {
  using D = p::Delim;
  // The result lists the delimiters in opening, closing order, but a closing Bar next to Paren
  // adds no entry, and an absent opening side is left out.
  EXPECT_EQ(p::fence_delimiters(D::Paren, D::Bar), std::vector<D>{D::Paren});
  EXPECT_EQ(p::fence_delimiters(std::nullopt, D::Curly), std::vector<D>{D::Curly});
  // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
  // further macro arguments.
  EXPECT_EQ(p::fence_delimiters(D::Bracket, D::Paren), (std::vector<D>{D::Bracket, D::Paren}));
}

TEST(MathParse, DepthLimits) {
  // For n = 2 this gives {{x}}. Redundant braces leave no trace in the tree, so any accepted depth
  // prints as plain x.
  auto nested = [](int n) { return std::string(n, '{') + "x" + std::string(n, '}'); };
  EXPECT_EQ(parsed(nested(64)), "x");
  EXPECT_EQ(parsed(nested(65)), "(none)");
  // A script path of 63 entries attaches; the 65th script finds more than
  // 63 and fails.
  auto chain = [](int n) {
    // Each added ^a nests inside the one before, so n = 2 reads as x^[a^[a]] and the script path
    // grows by one per step.
    std::string s = "x";
    for (int i = 0; i < n; ++i) s += "^a";
    return s;
  };
  EXPECT_NE(parsed(chain(64)), "(none)");
  EXPECT_EQ(parsed(chain(65)), "(none)");
}

TEST(MathParse, HostileInputEndsQuickly) {
  std::string braces(1'000'000, '{');
  EXPECT_FALSE(p::parse(braces));
  std::string dollars, parens;
  // Alternates text and math openers, so the nesting passes through both modes and a limit kept in
  // only one of them would not be enough. The two strings cover both inline math openers, $ and
  // \(.
  for (int i = 0; i < 1'000'000; ++i) {
    dollars += "\\text{$";
    parens += "\\text{\\(";
  }
  EXPECT_FALSE(p::parse(dollars));
  EXPECT_FALSE(p::parse(parens));
}

}  // namespace
