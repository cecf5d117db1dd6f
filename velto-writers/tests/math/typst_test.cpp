/*
 * Checks the conversion of TeX formulas to Typst at three levels: the lookup maps by themselves,
 * exact output for tables of formulas, and a real compile of everything that converts. The two
 * case tables serve twice, first compared as text through show and check, then written with the
 * corpus to a file that a Python script compiles. A formula that cannot be converted yields no
 * result, shown as (none) in the tables and left out of the compile run. The concurrency test has
 * to come first, because it is about the very first use of maps that later tests read.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/math.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/symbols/table.hpp"
#include "velto-writers/src/math/typst/lookup.hpp"
#include "velto-writers/tests/math/corpus.hpp"

namespace {

using velto_writers::math::tests::corpus;

using velto_writers::math::to_typst_labeled;
namespace lookup = velto_writers::math::typst::lookup;

// Runs first in this binary's math maps: many threads make the first lookup
// at once and all see one map.
TEST(TypstMaps, BuiltOnceUnderConcurrentFirstUse) {
  constexpr int kThreads = 8;
  // Holds every thread until all have arrived, so that the first lookups overlap. The latch needs
  // exactly kThreads arrivals; with fewer threads than its count, the test would wait forever.
  std::latch start(kThreads);
  // Thread i owns the slots i * 3 to i * 3 + 2, so thread 2 writes 6, 7 and 8. No two threads
  // touch the same element, and no lock is needed.
  std::vector<const void*> seen(kThreads * 3);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value, since the loop variable moves on while the thread runs.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i * 3] = &lookup::symbol_typst_map();
      seen[i * 3 + 1] = &lookup::greek_typst_map();
      seen[i * 3 + 2] = &lookup::glyph_typst();
    });
  }
  for (auto& t : threads) t.join();
  // Thread 0 is the reference. Each other thread must have seen the same three addresses, which
  // rules out a second copy of a map.
  for (int i = 1; i < kThreads; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(seen[i * 3 + k], seen[k]);
  }
  // One entry for each row of the symbol and Greek tables, whose sizes the symbol tests pin at the
  // same 520 and 78.
  EXPECT_EQ(lookup::symbol_typst_map().size(), 520u);
  EXPECT_EQ(lookup::greek_typst_map().size(), 78u);
}

TEST(TypstMaps, Lookups) {
  const auto& symbols = lookup::symbol_typst_map();
  // Turns a missing name into a visible (none), so that absence can be compared like any other
  // text instead of throwing.
  auto symbol = [&](std::string_view name) {
    auto it = symbols.find(name);
    return it == symbols.end() ? std::string("(none)") : std::string(it->second);
  };
  EXPECT_EQ(symbol("le"), "lt.eq");
  EXPECT_EQ(symbol("vert"), "\\|");
  EXPECT_EQ(symbol("|"), "parallel");
  // Neither name is in this map, yet the lowering cases convert \quad and \sin, so their Typst
  // text comes from elsewhere.
  EXPECT_EQ(symbol("quad"), "(none)");
  EXPECT_EQ(symbol("sin"), "(none)");
  EXPECT_EQ(symbol("aleph"), "\u2135");
  EXPECT_EQ(symbol("CheckedBox"), "ballot.check");

  const auto& greek = lookup::greek_typst_map();
  // The plain TeX name takes the alternate Typst form and the up- name takes the plain one:
  // epsilon is U+03F5 and upepsilon is U+03B5 in the symbol tests.
  EXPECT_EQ(greek.at("epsilon"), "epsilon.alt");
  EXPECT_EQ(greek.at("upepsilon"), "epsilon");
  EXPECT_EQ(greek.at("upalpha"), "alpha");
  EXPECT_EQ(greek.at("upphi"), "phi.alt");
  EXPECT_EQ(greek.at("varrho"), "\U0001D71A");

  const auto& glyphs = lookup::glyph_typst();
  // This map is keyed by code point and serves characters typed directly: a literal U+211D in a
  // formula comes out as RR.
  EXPECT_EQ(glyphs.at(0x1D538), "AA");
  EXPECT_EQ(glyphs.at(0x211D), "RR");
  EXPECT_EQ(glyphs.at(0x2102), "CC");
  // A command whose text is its own glyph adds nothing.
  EXPECT_FALSE(glyphs.contains(0x2135));
  // \Vert comes before \lVert, \rVert and | in the table; all give U+2016.
  EXPECT_EQ(glyphs.at(0x2016), "bar.v.double");
  // \le before \leq.
  EXPECT_EQ(glyphs.at(0x2264), "lt.eq");
}

// Where rows share a glyph, the map holds the text of the earliest row.
TEST(TypstMaps, SharedGlyphKeepsTheFirstRow) {
  namespace table = velto_writers::math::symbols::table;
  // Rebuilds the expected answer independently. Walking the rows in order with emplace, which
  // never replaces an existing key, leaves the text of the earliest row for each glyph.
  std::map<std::string_view, std::string_view> first;
  for (const auto& row : lookup::command_rows()) {
    auto s = table::symbol(row.name);
    // Skips names that are not in the symbol table, and rows whose text is the glyph itself, since
    // those add nothing to the map under test.
    if (s && s->glyph != row.typst) first.emplace(s->glyph, row.typst);
  }
  std::size_t shared = 0;
  for (const auto& [c, name] : lookup::glyph_typst()) {
    std::string glyph;
    // The map holds code points while the rebuilt one is keyed by UTF-8 text, so the key is
    // encoded before the search. Entries that no command row accounts for are passed over.
    velto_ast::unicode::append_utf8(glyph, c);
    if (auto it = first.find(glyph); it != first.end()) {
      EXPECT_EQ(name, it->second) << glyph;
      ++shared;
    }
  }
  // Keeps the test from passing on an empty or barely overlapping pair of maps, where the loop
  // would compare next to nothing.
  EXPECT_GT(shared, 300u);
}

struct Case {
  std::string tex;
  bool display;
  std::string typst;  // "(none)" for no result
  std::string label;  // empty for none
};

// Folds text, label and failure into one string for comparison: \label{eq:1} x shows as x |
// <eq:1>. Failure stays distinct from empty output, since {} shows as nothing and \foo as (none).
std::string show(const std::string& tex, bool display) {
  auto r = to_typst_labeled(tex, display);
  if (!r) return "(none)";
  return r->first + (r->second ? " | " + *r->second : "");
}

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // An empty label in the case stands for no label. A label that was present but empty would
    // leave a trailing bar in the actual string and fail.
    std::string expected = c.typst + (c.label.empty() ? "" : " | " + c.label);
    EXPECT_EQ(show(c.tex, c.display), expected) << "TeX: " << c.tex << (c.display ? " (display)" : "");
  }
}

// Cases for atoms, scripts, labels and simple commands. A script that is one number goes without
// parentheses, x_12, while two letters need them, x_(i j). A script without a base gets an empty
// string as its base, and one on an empty group gets zws. A prime as superscript of \sum becomes
// ^(') in display mode and a plain mark inline.
std::vector<Case> lowering_cases() {
  // When there are several labels the first is kept, and it is taken out of the formula even from
  // inside an environment. A label with a space cannot use the angle form and goes through #label.
  // In the \Bigg case, four of the six primes are scaled as one mark and the other two follow as
  // ordinary primes.
  return {
      {"", false, "", ""},
      {"{}", false, "", ""},
      {"x'", false, "x'", ""},
      {"x^{\\prime}", false, "x'", ""},
      {"x''_1", false, "x''_1", ""},
      {"\\sum^{\\prime}", true, "sum^(')", ""},
      {"\\sum^{\\prime}", false, "sum'", ""},
      {"\\sum_{i=1}^n i", true, "sum_(i = 1)^n i", ""},
      {"x_1^2", false, "x_1^2", ""},
      {"x_{12}", false, "x_12", ""},
      {"x_{1.5}", false, "x_1.5", ""},
      {"x_{ij}", false, "x_(i j)", ""},
      {"x^{}", false, "x^()", ""},
      {"x^!", false, "x^(!)", ""},
      {"^2 x", false, "\"\"^2 x", ""},
      {"{}_a x", false, "zws_a x", ""},
      {"a, b", false, "a\\,b", ""},
      {"a b", false, "a b", ""},
      {"\\label{eq:1} x", false, "x", "<eq:1>"},
      {"\\label{a b} x", false, "x", "#label(\"a b\")"},
      {"x \\label{first} \\label{second}", false, "x", "<first>"},
      {"\\begin{aligned} a \\label{in-cell} \\end{aligned}", true, "a", "<in-cell>"},
      {"\\bmod", false, "(none)", ""},
      {"a \\bmod b", false, "a med mod med b", ""},
      {"\\#", false, "\\#", ""},
      {"#", false, "(none)", ""},
      {"a % b", false, "(none)", ""},
      {"\\foo", false, "(none)", ""},
      {"x \\foo", true, "(none)", ""},
      {"\\big(", false, "#scale(x: 120%, y: 120%)[\\(]", ""},
      {"\\Bigg'''''' x", false, "#scale(x: 300%, y: 300%)['''']'' x", ""},
      {"\\hat{x}", false, "hat(x)", ""},
      {"\\hat{x+y}", false, "accent(x + y, \u0302)", ""},
      {"\\dddot{x}", false, "accent(x, \u20DB)", ""},
      {"\\overline{x+y}", false, "overline(x + y)", ""},
      {"\\sqrt{x}", false, "sqrt(x)", ""},
      {"\\sqrt[3]{x}", false, "root(3, x)", ""},
      {"\\binom{n}{k}", false, "binom(n, k)", ""},
      {"n \\brace k", false, "{n / k}", ""},
      {"n \\brack k", false, "[n / k]", ""},
      {"a := b", false, "a := b", ""},
      {"\\alpha \\epsilon \\upalpha \\le \\sin x", false, "alpha epsilon.alt alpha lt.eq sin x", ""},
      {"a\\,b\\;c\\!d\\quad e\\qquad f", false, "a thin b #h(0em) c #h(-1em) d quad e #h(2em) f", ""},
  };
}

// Cases where the output form depends on the content. A fraction uses the slash when each part is
// a single atom, as in x^2 / y, and frac once a part is longer. A matrix of one column becomes vec
// and a wider one mat, and \left( \right) around a bare matrix is absorbed into the same forms.
std::vector<Case> renderer_cases() {
  return {
      {"\\frac12", false, "1 / 2", ""},
      {"\\frac{x^2}{y}", false, "x^2 / y", ""},
      {"\\frac{a+1}{b}", false, "frac(a + 1, b)", ""},
      {"\\begin{pmatrix}1\\\\2\\end{pmatrix}", false, "vec(1, 2)", ""},
      {"\\begin{pmatrix}a&b\\\\c&d\\end{pmatrix}", false, "mat(delim: \"(\", a, b; c, d)", ""},
      {"\\begin{vmatrix}a&b\\\\c&d\\end{vmatrix}", false, "mat(delim: \"|\", a, b; c, d)", ""},
      {"\\begin{Vmatrix}a&b\\\\c&d\\end{Vmatrix}", false, "mat(delim: \"\u2016\", a, b; c, d)", ""},
      {"\\begin{bmatrix}&1\\end{bmatrix}", false, "mat(delim: \"[\", #none, 1)", ""},
      {"\\begin{matrix}a&b\\end{matrix}", false, "a & b", ""},
      {"\\begin{cases}a&x>0\\\\b&x<0\\end{cases}", false, "cases(delim: \"{\", a & x > 0, b & x < 0)", ""},
      {"\\begin{cases}a\\\\b\\end{cases}", false, "{a\\\nb", ""},
      {"\\begin{aligned}a&=b\\\\c&=d\\end{aligned}", true, "a & = b\\\nc & = d", ""},
      {"\\left(\\begin{matrix}a\\\\b\\end{matrix}\\right)", false, "vec(a, b)", ""},
      {"\\left[{\\begin{aligned}a&b\\end{aligned}}\\right]", false, "mat(delim: \"[\", a, b)", ""},
      {"\\left|x\\right|", false, "lr(|x|)", ""},
      {"\\left\\Vert x\\right\\Vert", false, "lr(bar.v.double x bar.v.double)", ""},
      {"\\left(x\\middle|y\\right)", false, "(x mid(bar.v) y)", ""},
      {"\\left(x\\middle(y\\right)", false, "lr((x mid(paren.l) y))", ""},
      {"\\left[0,1\\right)", false, "lr([0 \\, 1))", ""},
      {"\\left( x \\right)", false, "(x)", ""},
      {"\\left( x' \\right)", false, "(x')", ""},
      {"\\left\\langle x \\right\\rangle", false, "\u27E8x\u27E9", ""},
      {"\\left. x \\right|", false, "x\\|", ""},
      {"\\left\\lfloor x \\right)", false, "\u230Ax\\)", ""},
      {"\\overbrace{a+b}^{n}", false, "overbrace(a + b, n)", ""},
      {"\\overbrace{x}_{n}", false, "overbrace(x)_n", ""},
      {"\\underbrace{x}_{n}", false, "underbrace(x, n)", ""},
      {"\\overbrace{x}_{a b}^{c}", false, "overbrace(x)_(a b)^c", ""},
      {"\\overset{!}{=}", false, "=^(!)", ""},
      {"\\underset{n}{\\lim}", false, "lim_n", ""},
      {"\\overset{12}{=}", false, "=^12", ""},
      {"\\not\\in", false, "in.not", ""},
      {"\\not=", false, "eq.not", ""},
      {"\\not a", false, "\"a\u0338\"", ""},
      {"\\not 5", false, "5\u0338", ""},
      {"\\not\\mid", false, "(none)", ""},
      {"a \\pmod{n}", false, "a med\\(mod med n\\)", ""},
      {"a \\pod{n}", false, "a med\\(n\\)", ""},
      {"a \\mod n", false, "a #h(0em) mod med n", ""},
      {"\\pmod", false, "(none)", ""},
      {"\\xrightarrow[b]{a}", false, "arrow.r_b^a", ""},
      {"\\xrightarrow{}", false, "arrow.r^()", ""},
      {"\\xleftarrow{a b}", false, "arrow.l^(a b)", ""},
      {"\\mathbf{x}", false, "upright(bold(x))", ""},
      {"\\boldsymbol{x}", false, "bold(x)", ""},
      {"\\mathbb{R}", false, "bb(R)", ""},
      {"\\boxed{x}", false, "#box(stroke: black, inset: 3pt, [$ x $])", ""},
      {"\\mathop{xy}", false, "\"xy\"", ""},
      {"\\mathop{sin}", false, "sin", ""},
      {"\\mathop{x}", false, "x", ""},
      {"\\mathunknown{x}", false, "(none)", ""},
      {"\\text{a b}", false, "upright(\"a b\")", ""},
      {"\\text{say \"hi\"}", false, "upright(\"say \\\"hi\\\"\")", ""},
      {"\\textbf{x $y$}", false, "bold(\"x \") y", ""},
      {"\\text{}", false, "upright(\"\")", ""},
      {"\\operatorname{Tr}", false, "\"Tr\"", ""},
      {"\\operatorname{sin}", false, "sin", ""},
      {"\\operatorname*{argmax}", false, "\"argmax\"", ""},
      {"x \\sim y", false, "x tilde.op y", ""},
      {"\u2264 \u211D", false, "lt.eq RR", ""},
      {"a~b", false, "a med b", ""},
  };
}

TEST(Typst, Lowering) { check(lowering_cases()); }
TEST(Typst, Renderers) { check(renderer_cases()); }

// Groups, \left and environments at the parser's depth limits convert, in
// both modes.
TEST(Typst, DepthLimits) {
  // Repeats the opening text n times, then the inner text, then the closing text n times: a brace
  // pair around x with n = 2 gives {{x}}.
  auto nest = [](const std::string& open, const std::string& inner, const std::string& close, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += open;
    s += inner;
    for (int i = 0; i < n; ++i) s += close;
    return s;
  };
  // The count of \left pairs falls from 65 around nothing to 64 around a letter and 63 around an
  // environment. The last formula mixes both kinds, 30 brackets and 30 groups, with scripts nested
  // inside.
  std::vector<std::string> deep = {
      nest("{", "x", "}", 64),
      nest("\\left(", "", "\\right)", 65),
      nest("\\left(", "x", "\\right)", 64),
      nest("\\left(", "\\begin{pmatrix} a & b \\end{pmatrix}", "\\right)", 63),
      nest("{", "\\begin{cases} a \\\\ b \\end{cases}", "}", 63),
      nest("\\begin{matrix}", "x", "\\end{matrix}", 30),
      nest("\\left[", nest("{", "x^{y_{z}}", "}", 30), "\\right]", 30),
  };
  for (const std::string& tex : deep) {
    for (bool display : {false, true}) {
      auto r = to_typst_labeled(tex, display);
      // These formulas run to hundreds of characters, so the message shows only the first 60.
      EXPECT_TRUE(r) << tex.substr(0, 60);
    }
  }
  // One pair more than the deepest accepted nesting of empty \left( must give no result.
  EXPECT_FALSE(to_typst_labeled(nest("\\left(", "", "\\right)", 66), false));
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  // The bytes must be unsigned: where char is signed, UTF-8 bytes would be negative, fall below
  // 0x20 and be escaped as control characters.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      // Six characters and the terminating zero fit in the eight.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Every formula of the tables and of the corpus that has a Typst form
// compiles with the pinned Typst package, without an error or a warning.
TEST(Typst, OutputCompiles) {
  std::vector<std::pair<std::string, bool>> formulas;
  for (const auto& table : {lowering_cases(), renderer_cases()}) {
    for (const Case& c : table) formulas.emplace_back(c.tex, c.display);
  }
  // The corpus gives only TeX text, so each formula is tried inline and in display mode. The table
  // cases bring their own mode.
  for (const std::string& tex : corpus()) {
    formulas.emplace_back(tex, false);
    formulas.emplace_back(tex, true);
  }
  // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the six X
  // characters.
  char dir[] = "/tmp/velto-typst-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string records = std::string(dir) + "/formulas.jsonl", log = std::string(dir) + "/log";
  std::size_t written = 0;
  {
    // The stream lives in its own block, so it is flushed and closed before the script opens the
    // file.
    std::ofstream out(records, std::ios::binary);
    for (const auto& [tex, display] : formulas) {
      auto r = to_typst_labeled(tex, display);
      // Several table cases expect a refusal, such as \foo, and have nothing to compile.
      if (!r) continue;
      ++written;
      // One JSON object to a line. A formula without a label writes null, which is not the same as
      // an empty string.
      out << "{\"tex\": " << json_string(tex) << ", \"display\": " << (display ? "true" : "false")
          << ", \"typst\": " << json_string(r->first)
          << ", \"label\": " << (r->second ? json_string(*r->second) : "null") << "}\n";
    }
  }
  // Guards against a run in which nearly everything was refused and the compile proved little.
  EXPECT_GT(written, 500u);
  std::string script = std::string(VELTO_SOURCE_DIR) + "/velto-writers/tests/math/typst_compile.py";
  // Standard output and errors both go to the log, which becomes the failure message. The return
  // value is a wait status, not the exit code itself.
  int rc = std::system((std::string(VELTO_PYTHON) + " " + script + " " + records + " >" + log + " 2>&1").c_str());
  std::ifstream in(log);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The log has been read by now. Both files have to go before rmdir, which removes only an empty
  // directory, and all of this comes before the skip below, which leaves the function.
  unlink(records.c_str());
  unlink(log.c_str());
  rmdir(dir);
  // Exit code 77 is the script's way to report the missing package. WIFEXITED comes first because
  // the exit code means something only after a normal exit; death by a signal falls through and
  // fails the check below.
  if (WIFEXITED(rc) && WEXITSTATUS(rc) == 77) GTEST_SKIP() << "the typst package is missing";
  EXPECT_EQ(rc, 0) << output;
}

}  // namespace
