/*
 * Pins the exact LaTeX source that plain text, code, URLs and identifiers turn into. The tests are
 * tables of inputs and expected strings, walked by a loop whose EXPECT_EQ lets the remaining rows
 * run after a mismatch and prints the input that failed. Escaping depends on the next character as
 * well as the current one, so many rows differ just in what follows a special character.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/latex/escaping.hpp"
#include "velto-writers/src/latex/labels.hpp"

namespace {

using namespace velto_writers::latex;
using escaping::escape_smart;

// The character after a command decides how its name ends. In text, "<" before "b" takes a blank,
// which TeX swallows; before "5" it needs nothing, since a digit cannot belong to the name; before
// a real blank it takes "{}", or that blank would be lost. In code the "{}" stands even before a
// letter.
TEST(LatexEscaping, TextAndCode) {
  struct Case {
    std::string text;
    bool code;
    // With smart on, curly quotes, dashes and the ellipsis become ASCII input forms, so two
    // literal hyphens are split by "\/" or they would merge into a dash. With it off those
    // characters stay as they are, and in code the dash stays even with it on.
    bool smart;
    std::string expected;
  };
  // A single and a double quote mark that touch are parted by "\,": three apostrophes in a row
  // would be read as the double mark first, which swaps the two.
  const Case cases[] = {
      {"50% of $5 & more_x", false, true, "50\\% of \\$5 \\& more\\_x"},
      {"#{}", false, true, "\\#\\{\\}"},
      {"a<b", false, true, "a\\textless b"},
      {"a< b", false, true, "a\\textless{} b"},
      {"a<5", false, true, "a\\textless5"},
      {"a<", false, true, "a\\textless{}"},
      {"a>\u00e9", false, true, "a\\textgreater \u00e9"},
      // Two angle brackets would set a guillemet ligature.
      {">>a", false, true, "\\textgreater{}\\textgreater a"},
      {"a<<", false, true, "a\\textless{}\\textless{}"},
      {"<>", false, true, "\\textless\\textgreater{}"},
      {">>", true, true, "\\textgreater{}\\textgreater{}"},
      // Nor ",,", "!`", "?`" and "``" their ligatures.
      {"a,,b, c", false, true, "a,{},b, c"},
      {"!` ?\u2018x\u2019 !\u201c", false, true, "!{}` ?{}`x' !{}``"},
      {"!\u2018", false, false, "!{}\u2018"},
      {"``c``", false, false, "`{}`c`{}`"},
      {"!`", true, false, "!\\textasciigrave{}"},
      {"C:\\dir", false, true, "C:\\textbackslash dir"},
      {"C:\\dir", true, true, "C:\\textbackslash{}dir"},
      {"[x]", false, true, "{[}x{]}"},
      {"x^2", false, true, "x\\^{}2"},
      {"~", false, true, "\\textasciitilde{}"},
      {"a|b", false, false, "a\\textbar b"},
      {"--", false, true, "-\\/-"},
      {"a - b", false, true, "a - b"},
      {"-\u2013", false, true, "-\\/--"},
      {"-\u2013", false, false, "-\u2013"},
      {"a\u2013b\u2014c", false, true, "a--b---c"},
      {"a\u2013b\u2014c", false, false, "a\u2013b\u2014c"},
      {"\u2026x", false, true, "\\ldots x"},
      {"\u2026.", false, true, "\\ldots."},
      {"\u2026", false, true, "\\ldots{}"},
      {"\u2026", false, false, "\u2026"},
      {"\u201c\u2018x", false, true, "``\\,`x"},
      {"\u2019\u201d", false, true, "'\\,''"},
      {"\u201cx\u201d", false, false, "\u201cx\u201d"},
      {"a\u2014 b", true, true, "a\u2014\\ b"},
      {"a `b`", true, false, "a\\ \\textasciigrave{}b\\textasciigrave{}"},
      {"a `b`", false, false, "a `b`"},
      {"don't", false, true, "don\\textquotesingle t"},
      {"don't", true, false, "don\\textquotesingle{}t"},
      {"a'\tb", false, true, "a\\textquotesingle{} b"},
      {"a\u00a0b", false, true, "a~b"},
      {"\"quoted\" ! ? @", false, true, "\"quoted\" ! ? @"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(escape_smart(c.text, c.code, c.smart), c.expected)
        << c.text << " code=" << c.code << " smart=" << c.smart;
}

// Run lengths count characters, not bytes. "abcdefghi" has nine, so reluctant breaks fall after
// the third to the sixth and leave "abc" and "ghi" whole; the accented row has nine characters in
// fifteen bytes and breaks at the same places.
TEST(LatexEscaping, BreakableCode) {
  // "|" for a free break and "~" for a reluctant one, the marks made
  // visible; the text between them is escaped as code.
  const escaping::CodeBreaks marks{"|", "~", false};
  // The third field selects the treatment of blanks. Where a blank stands before a backslash in
  // math, the two rules meet in one mark, not two.
  const escaping::CodeBreaks math_marks{"|", "~", true};
  struct Case {
    std::string text;
    bool math;
    std::string expected;
  };
  const Case cases[] = {
      // After punctuation that a letter or digit follows, not inside a run
      // of punctuation; nothing at either end.
      {"--with-long=value/path", false, "-\\/-|with-|long=|value/|path"},
      {"a.b,c", false, "a.|b,|c"},
      {"(x)", false, "(|x)"},
      {"a:/", false, "a:/"},
      // Before a backslash, never between two of them nor after one.
      {"\\def\\arraystretch", false, "\\textbackslash{}def|\\textbackslash{}arr~a~y~s~t~r~e~tch"},
      {"a\\\\b", false, "a|\\textbackslash{}\\textbackslash{}b"},
      {"}\\end", false, "\\}|\\textbackslash{}end"},
      // Blanks break by themselves in text; in math, where the text is
      // boxed, after the last of them.
      {"a b", false, "a\\ b"},
      {"a  b \\c", false, "a\\ \\ b\\ \\textbackslash{}c"},
      {"a  b \\c", true, "a\\ \\ |b\\ |\\textbackslash{}c"},
      // A run of more than eight letters and digits breaks inside, three
      // characters from either end; eight stay whole.
      {"abcdefgh", false, "abcdefgh"},
      {"abcdefghi", false, "abc~d~e~f~ghi"},
      {"x/abcdefghij9", false, "x/|abc~d~e~f~g~h~ij9"},
      {"\u00e9t\u00e9\u00e9t\u00e9\u00e9t\u00e9", false,
       "\u00e9t\u00e9~\u00e9~t~\u00e9~\u00e9t\u00e9"},
      {"", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(escaping::escape_breakable_code(c.text, c.math ? math_marks : marks), c.expected)
        << c.text << " math=" << c.math;
}

// Percent signs are special to LaTeX, so an encoded byte is written "\%20", and a percent sign
// already in the URL is kept and not encoded again. Encoding works on UTF-8 bytes: U+00E9 is C3 A9
// and gives two groups.
TEST(LatexEscaping, Urls) {
  struct Case {
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"http://x.org/a#frag", "http://x.org/a\\#frag"},
      {"a b", "a\\%20b"},
      {"\u00e9", "\\%C3\\%A9"},
      {"a\\b", "a/b"},
      {"100%", "100\\%"},
      {"<[^`{|}]>\"", "\\%3C\\%5B\\%5E\\%60\\%7B\\%7C\\%7D\\%5D\\%3E\\%22"},
      {"a\tb", "a\\%09b"},
      {"mailto:me@x.org?s=1&t=2", "mailto:me@x.org?s=1&t=2"},
  };
  for (const Case& c : cases) EXPECT_EQ(escaping::escape_url(c.url), c.expected) << c.url;
}

// A character that cannot stay is written as "ux" and its code point in hex: the blank is 0x20, so
// "a b" becomes "aux20b". Unlike in URLs, U+00E9 is one unit here, "uxe9".
TEST(LatexEscaping, Labels) {
  struct Case {
    std::string id;
    std::string label;
    // For "a{b}" the brace first takes its URL form "\%7B", whose backslash and percent sign then
    // become "ux5c" and "ux25", giving "ux5cux257B".
    std::string cross_reference;
  };
  const Case cases[] = {
      {"sec:intro_1.2", "sec:intro_1.2", "sec:intro_1.2"},
      {"a b", "aux20b", "aux20b"},
      {"a/b", "aux2fb", "aux2fb"},
      {"\u00e9", "uxe9", "uxe9"},
      {"a%b", "aux25b", "aux5cux25b"},
      {"a{b}", "aux7bbux7d", "aux5cux257Bbux5cux257D"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_label(c.id), c.label) << c.id;
    EXPECT_EQ(escaping::cross_reference_label(c.id), c.cross_reference) << c.id;
  }
  // Both helpers take the raw identifier and encode it themselves. "\protect" keeps the commands
  // from expanding too early when they stand in a heading or caption.
  EXPECT_EQ(header_anchor("a b"), "\\protect\\hypertarget{aux20b}{}");
  EXPECT_EQ(phantom_label("x y"), "\\protect\\phantomsection\\label{xux20y}");
}

}  // namespace
