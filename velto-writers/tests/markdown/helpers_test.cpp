/*
 * Checks the Markdown writers' text helpers on small strings, without writing a document: fence
 * lengths, escapes, attribute text and two scans over raw HTML. Most tests are tables of input and
 * expected output run through one loop, which prints the input of a failing row.
 * `escape_leading_markers` changes its pieces in place, so its result is read back from the same
 * container, while the other helpers return theirs. The expected strings are C++ literals, so a
 * doubled backslash in them stands for one in the output.
 */
#include <gtest/gtest.h>

#include <utility>

#include "velto-writers/src/markdown/helpers.hpp"
#include "velto-writers/src/markdown/inlines.hpp"
#include "velto-writers/src/markdown/state.hpp"

namespace md = velto_writers::markdown;
namespace helpers = velto_writers::markdown::helpers;
namespace ast = velto_ast::ast;
using velto_core::Extension;
using velto_core::Extensions;
using velto_writers::common::fill::Piece;

// A fence must be longer than a run in the content that could close it, with three as the minimum:
// no run gives 3, a run of four gives 5.
TEST(MarkdownHelpers, FenceRunLength) {
  EXPECT_EQ(helpers::fence_run_len("x", '`'), 3u);
  EXPECT_EQ(helpers::fence_run_len("````", '`'), 5u);
  // The run counts because it opens the second line: three backticks, so a fence of four.
  EXPECT_EQ(helpers::fence_run_len("a\n```", '`'), 4u);
  // Up to three spaces still close a fence; four make indented code.
  EXPECT_EQ(helpers::fence_run_len("  ```", '`'), 4u);
  EXPECT_EQ(helpers::fence_run_len("   ````", '`'), 5u);
  // With four spaces the run of four is passed over and the length falls back to the minimum.
  EXPECT_EQ(helpers::fence_run_len("    ````", '`'), 3u);
  // The longest run decides, not the first or last: the lines carry 3, 4 and 3 colons, so the
  // fence takes 5. Text after the colons, as in the first line, does not stop a run from counting.
  EXPECT_EQ(helpers::colon_fence_len("::: x\n  ::::\n:::"), 5u);
}

// Text that would open a list or a rule at the start of a block gets one backslash. For a bullet
// or dashes it goes before the first character; for a number it goes before the delimiter, as in
// "1\.", because Markdown has no backslash escape for a digit.
TEST(MarkdownHelpers, EscapeLeadingMarkers) {
  struct Case { const char* first; bool alone; const char* out; };
  const Case cases[] = {
      {"-", false, "\\-"},     {"+", true, "\\+"},   {"1.", false, "1\\."},
      {"12)", false, "12\\)"}, {"7.", true, "7\\."}, {"1.5", false, "1.5"},
      {"a.", false, "a."},     {"---", false, "\\---"}, {"--", false, "\\--"},
  };
  for (const auto& c : cases) {
    md::Pieces pieces{Piece::text(c.first)};
    // A marker counts both when a space follows and when it is the last thing in the block, so the
    // table has rows of both kinds.
    if (!c.alone) {
      pieces.push_back(Piece{Piece::Space{}});
      pieces.push_back(Piece::text("more"));
    }
    helpers::escape_leading_markers(pieces);
    // The escape is expected inside the first piece itself; a backslash put in as a piece of its
    // own would fail here.
    EXPECT_EQ(std::get<Piece::Text>(pieces[0].kind).text, c.out) << c.first;
  }
  // A digit run glued to more text is no marker.
  md::Pieces glued{Piece::text("1."), Piece::text("x")};
  helpers::escape_leading_markers(glued);
  EXPECT_EQ(std::get<Piece::Text>(glued[0].kind).text, "1.");
}

TEST(MarkdownHelpers, AttributeText) {
  EXPECT_EQ(md::attr_braces(ast::Attr{}), "{}");
  // The order is id, classes, then keys. The empty class leaves no stray dot, and quotes within a
  // value are escaped so that they do not end it.
  EXPECT_EQ(md::attr_body(ast::make_attr("i", {"", "c"}, {{"k", "say \"x\""}})),
            "#i .c k=\"say \\\"x\\\"\"");
  // Keys the braces cannot carry are left out.
  EXPECT_EQ(md::attr_body(ast::make_attr("", {}, {{"", "a"}, {"a b", "1"}, {"a=b", "2"},
                                               {"x}", "3"}, {"#y", "4"}, {".z", "5"},
                                               {"q\"", "6"}, {"ok", "7"}})),
            "ok=\"7\"");
}

// One to six "#" followed by a space or the end of the text open a heading; seven do not, nor does
// "#x".
TEST(MarkdownInlines, StartsHeadingAndDowngrade) {
  EXPECT_TRUE(md::inlines::starts_heading("#"));
  EXPECT_TRUE(md::inlines::starts_heading("### x"));
  EXPECT_FALSE(md::inlines::starts_heading("#x"));
  EXPECT_FALSE(md::inlines::starts_heading("#######"));
  EXPECT_FALSE(md::inlines::starts_heading(""));
  // The en dash becomes two hyphens and the em dash three, hence five in a row. The low quote
  // U+201E has no plain form here and stays.
  EXPECT_EQ(md::inlines::downgrade_smart("\u2013\u2014\u2018\u2019\u201C\u201D\u2026\u201E"),
            "-----''\"\"...\u201E");
}

TEST(MarkdownInlines, EscapeStr) {
  // `none` and `cm` are both empty sets; rows using them differ through the `commonmark` flag, as
  // "a_b" shows: kept with the flag, escaped without it.
  const Extensions none{};
  const Extensions cm{};
  const Extensions tex{Extension::RawTex};
  const Extensions all{Extension::AllSymbolsEscapable, Extension::Citations,
                       Extension::TexMathDollars, Extension::Superscript, Extension::PipeTables,
                       Extension::Subscript};
  const Extensions strike{Extension::Strikeout, Extension::AllSymbolsEscapable};
  const Extensions smart{Extension::Smart};
  const Extensions bare{Extension::AutolinkBareUris};
  const Extensions bare_all{Extension::AutolinkBareUris, Extension::AllSymbolsEscapable};
  struct Case {
    Extensions ext;
    bool commonmark;
    const char* in;
    const char* out;
    // Left out in most rows, which then test text outside a link.
    bool link_text = false;
  };
  const Case cases[] = {
      {cm, true, "", ""},
      {cm, true, "#", "\\#"},
      {cm, true, "#x a#b", "#x a#b"},
      {cm, true, "#######", "#######"},
      {cm, true, "a_b _c d_", "a_b \\_c d\\_"},
      {none, false, "a_b", "a\\_b"},
      {Extensions{Extension::IntrawordUnderscores}, false, "a_b", "a_b"},
      {cm, true, "&amp; &#35; &#x1F; &nope; &amp &#; & b", "\\&amp; \\&#35; \\&#x1F; &nope; &amp &#; & b"},
      // A backslash stays single before a letter or digit, else it is doubled.
      {cm, true, "\\alpha \\1", "\\alpha \\1"},
      {cm, true, "\\*", "\\\\\\*"},
      {cm, true, "\\,", "\\\\,"},
      {cm, true, "a\\", "a\\\\"},
      {cm, true, "a\\\\", "a\\\\\\\\"},
      {tex, false, "\\alpha", "\\\\alpha"},
      {cm, true, "![x]", "\\!\\[x\\]"},
      {cm, true, "a! b", "a! b"},
      {strike, false, "~ ~~", "\\~ \\~\\~"},
      {all, false, "@a b@c $ ^ | ~", "\\@a b@c \\$ \\^ \\| \\~"},
      // Dialects whose reader cannot backslash-escape these write references.
      {Extensions{Extension::PipeTables, Extension::TexMathDollars}, false, "a|b $ <",
       "a&#124;b &#36; &lt;"},
      {smart, false, "\u2014 it\u2019s", "--- it's"},
      {none, false, "\u2014", "\u2014"},
      // The colon after a scheme and the dot of a "www" where an address may
      // open are escaped where bare URLs become links, but not in link text.
      {bare, true, "http://a https://b ftp://c xhttp://d http: //e http", "http\\://a https\\://b "
       "ftp\\://c xhttp\\://d http: //e http"},
      {bare, true, "www.a (www.b ~www.c\twww.d awww.e :www.f www", "www\\.a (www\\.b ~www\\.c&#9;www\\.d "
       "awww.e :www.f www"},
      {bare, true, "http://a www.b", "http://a www.b", true},
      // Only the CommonMark dialects link "www."; without every symbol
      // escapable the colon stays as it is.
      {bare_all, false, "http://a www.b", "http\\://a www.b"},
      {bare, false, "http://a www.b", "http://a www.b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(md::inlines::escape_str(c.ext, c.commonmark, c.in, c.link_text), c.out) << c.in;
}

// Looks for markup in the text between tags; attribute values and comments do not count. A ">"
// inside quotes does not end a tag, and an unclosed comment runs to the end of the input. An "@"
// or "_" inside a word, as in "a@b" or "snake_case", is plain text.
TEST(MarkdownHelpers, HtmlTextReadsAsMarkup) {
  const std::pair<const char*, bool> cases[] = {
      {"<p><b>@name</b> text</p>", true},
      {"<p>me@x.org and a@b</p>", false},
      {"<p>a *b* c</p>", true},
      {"<p>snake_case words</p>", false},
      {"<p>_a_</p>", true},
      {"<p>[x]</p>", true},
      {"<a href=\"*_@x\" title='>@y'>plain</a>", false},
      {"<!-- @name *x* --><p>plain</p>", false},
      {"<!-- open @name", false},
      {"<p>code `x`</p>", true},
  };
  for (auto [html, expected] : cases) EXPECT_EQ(helpers::html_text_reads_as_markup(html), expected) << html;
}

// Whitespace after a closed outer block element or a comment becomes one newline when a tag
// follows. It stays between children of a "div", before text and after an "img", and no newline is
// added where there was no whitespace. Tag names match in either case, and a "</p>" inside a
// quoted attribute closes nothing.
TEST(MarkdownHelpers, BreakAfterElements) {
  const std::pair<const char*, const char*> cases[] = {
      {"<h3>x</h3> <table><tr><td>a</td></tr></table>", "<h3>x</h3>\n<table><tr><td>a</td></tr></table>"},
      {"<div><p>a</p> <p>b</p></div>", "<div><p>a</p> <p>b</p></div>"},
      {"<p>x</p> text <b>y</b>", "<p>x</p> text <b>y</b>"},
      {"<p>x</p><hr>", "<p>x</p><hr>"},
      {"<!-- c -->  <p>x</p>", "<!-- c -->\n<p>x</p>"},
      {"<img src=x> <p>y</p>", "<img src=x> <p>y</p>"},
      {"<P>x</p>\t<HR>", "<P>x</p>\n<HR>"},
      {"<p a=\"</p> <b>\">x</p> <i>", "<p a=\"</p> <b>\">x</p>\n<i>"},
      {"<p>unclosed <b", "<p>unclosed <b"},
  };
  for (auto [html, expected] : cases) EXPECT_EQ(helpers::break_after_elements(html), expected) << html;
}
