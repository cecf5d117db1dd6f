// The block pass end to end: Markdown text to model blocks.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {

using namespace cm_test;
using S = ast::ListNumberStyle;
using D = ast::ListNumberDelim;
using namespace std::string_view_literals;
namespace scan = velto_readers::commonmark::scan;

const Extensions kFences{Extension::BacktickCodeBlocks, Extension::FencedCodeBlocks};

// A fence the block pass leaves in a paragraph reads as a code span.
ast::Block code_para(ast::Inlines content) { return ast::Para{std::move(content)}; }

TEST(CommonmarkBlocks, LeavesAndHeadings) {
  expect_cases({
      {"empty input", "", {}},
      {"paragraph lines", "a\nb", {para("a\nb")}},
      {"atx levels", "# A\n###### F", {h(1, "A"), h(6, "F")}},
      {"closing hashes", "# foo #\n# foo#\n# ###", {h(1, "foo"), h(1, "foo#"), h(1, "")}},
      {"closing hashes markdown", "# foo#", {h(1, "foo")}, {}, true},
      {"seven hashes commonmark", "####### x", {para("####### x")}},
      {"seven hashes markdown", "####### x", {h(7, "x")}, {}, true},
      {"no space markdown", "#x", {h(1, "x")}, {}, true},
      {"no space with space_in_atx_header", "#x", {para("#x")}, {Extension::SpaceInAtxHeader}, true},
      {"indented atx", "  # x", {h(1, "x")}},
      {"indented atx markdown", "  # x", {para("# x")}, {}, true},
      {"setext", "a\n===\nb\n---", {h(1, "a"), h(2, "b")}},
      {"setext two lines commonmark", "a\nb\n---", {h(2, "a\nb")}},
      {"setext two lines markdown", "a\nb\n---", {para("a\nb\n---")}, {}, true},
      {"thematic breaks", "***\n- - -\n___", {hr(), hr(), hr()}},
      {"indented code", "    a\n\n    b\n\n", {code("a\n\nb")}},
      {"indented code does not interrupt", "a\n    b", {para("a\nb")}},
      {"definition before underline", "[x]: /u\n===", {para("===")}},
      {"definitions do not count as lines", "[x]: /u\nText\n===", {h(1, "Text")}, {}, true},
      {"greedy destination takes the open title", "[a]: /u 'x\nb\n---\n---", {h(2, "b"), hr()}, {}, true},
      {"open label keeps the lines", "[a\nb\n---\n---", {para("[a\nb\n---\n---")}, {}, true},
  });
}

TEST(CommonmarkBlocks, FencedCode) {
  expect_cases({
      {"closed fence loses one line feed", "```\nx\n\n```", {code("x\n")}},
      {"open fence keeps everything", "```\nx\n", {code("x\n")}},
      {"info class", "~~~ haskell extra\nx\n~~~", {code("x", cls("haskell"))}},
      {"attributes", "``` {#i .c}\nx\n```",
       {code("x", ast::make_attr("i", {"c"}))}, {Extension::FencedCodeAttributes}},
      // A fence whose lines lie in the document keeps its info string and
      // makes its attributes as it is resolved; one copied out (in a
      // container) makes them at once.  Both give the same.
      {"info with escapes and a reference", "``` c\\+\\+&#43; x\nx\n```", {code("x", cls("c+++"))}},
      {"info longer than a short string", "``` a-language-name-longer-than-short\nx\n```",
       {code("x", cls("a-language-name-longer-than-short"))}},
      {"info class with CRLF lines", "``` hs\r\nx\r\n```\r\n", {code("x", cls("hs"))}},
      {"info class with a tab line", "``` hs\n\tx\n```", {code("\tx", cls("hs"))}},
      {"info class in a quote", "> ``` hs\n> x\n> ```", {quote({code("x", cls("hs"))})}},
      {"attributes in an item", "- ``` {#i .c k=v}\n  x\n  ```",
       {bullets({{code("x", ast::make_attr("i", {"c"}, {{"k", "v"}}))}})}, {Extension::FencedCodeAttributes}},
      {"attributes, fences side by side", "``` {#i .c k=v}\nx\n```\n~~~ {.d}\ny\n~~~",
       {code("x", ast::make_attr("i", {"c"}, {{"k", "v"}})), code("y", cls("d"))},
       {Extension::FencedCodeAttributes}},
      {"empty attributes", "``` {}\nx\n```", {code("x")}, {Extension::FencedCodeAttributes}},
      {"longer closing fence", "````\n```\n`````", {code("```")}},
      {"tilde fence with backtick info", "~~~ a`b\nx\n~~~", {code("x", cls("a`b"))}},
      {"backtick info with backtick is no fence", "``` a`b\nx", {para("``` a`b\nx")}},
      {"unclosed commonmark", "```\ncode", {code("code\n")}},
      {"unclosed markdown", "```\ncode", {para("```\ncode")}, kFences, true},
      {"closed markdown", "```\nx\n```", {code("x")}, kFences, true},
      {"markdown without extension", "```\nx\n```", {code_para({ast::Code{{}, "x"}})}, {}, true},
      {"two word info markdown", "``` a b\nx\n```\ny", {code_para({ast::Code{{}, "a b x"}, ast::SoftBreak{}, ast::Str{"y"}})}, kFences, true},
      {"suppressed fence ends at blank", "``` a b\nx\n\n```\ny\n```",
       {para("``` a b\nx"), code("y")}, kFences, true},
      {"fence in quote closed outside", ">```\n> x\n```", {quote({code_para({ast::Code{{}, "x"}})})}, kFences, true},
      {"fence in list across blank", "- ```\n  x\n\n  ```", {bullets({{code("x\n")}})}, kFences, true},
      {"second fence of an item reuses the look-ahead", "- ````x\n  a\n\n  ```\n  b\n  ```",
       {bullets({{para("````x\na"), code("b")}})}, kFences, true},
      {"each item looks ahead on its own", "- ```x\n- ```\n  y\n  ```",
       {bullets({{plain("```x")}, {code("y")}})}, kFences, true},
      {"later longer candidate closes", "```\nx\n```` \n", {code("x")}, kFences, true},
      {"short candidate does not close", "````\nx\n```", {para("````\nx\n```")}, kFences, true},
      {"candidate before the fence", "```\n```\nx\n~~~", {code("")  , para("x\n~~~")}, kFences, true},
      {"raw attribute", "```{=html}\n<b>\n```",
       {ast::RawBlock{ast::Format{"html"}, "<b>"}}, {Extension::RawAttribute}},
  });
}

// A code or HTML block at the top level keeps its text as a view of the
// document while its lines follow one another there; each row breaks the
// run somewhere else (or not at all), and the text must come out the same.
TEST(CommonmarkBlocks, CodeAndHtmlTextsAcrossLines) {
  auto html = [](std::string text) { return ast::Block{ast::RawBlock{ast::Format{"html"}, std::move(text)}}; };
  expect_cases({
      {"fence, lines side by side", "```\na\n\nb\n```\nc", {code("a\n\nb"), para("c")}},
      {"fence, last line without a line feed", "```\na\nb", {code("a\nb\n")}},
      {"fence, only a line without a line feed", "```\na", {code("a\n")}},
      {"empty fence", "```\n```", {code("")}},
      {"indented fence strips some lines", "  ```\n  a\n b\nc\n  ```", {code("a\nb\nc")}},
      {"fence with CRLF lines", "```\r\na\r\nb\r\n```\r\n", {code("a\nb")}},
      {"fence with a tab", "```\n\tx\ny\n```", {code("\tx\ny")}},
      {"fence in a quote", "> ```\n> a\n> b\n\nc", {quote({code("a\nb")}), para("c")}},
      {"fence in an item", "- ```\n  a\n  b\n  ```", {bullets({{code("a\nb")}})}},
      {"html, lines side by side", "<div>\na\n</div>\n\nb", {html("<div>\na\n</div>\n"), para("b")}},
      {"html, indented start", "  <div>\n a\n\nb", {html("  <div>\n a\n"), para("b")}},
      {"html, last line without a line feed", "<!-- a\nb -->", {html("<!-- a\nb -->\n")}},
      {"html, one line without a line feed", "<div>", {html("<div>\n")}},
      {"html left open gets a line feed more", "<pre>\nx\n", {html("<pre>\nx\n\n")}},
      {"html with CRLF lines", "<div>\r\nx\r\n", {html("<div>\nx\n")}},
      {"html with a tab", "<!--\n\tx -->\ny", {html("<!--\n\tx -->\n"), para("y")}},
      {"html in a quote", "> <div>\n> a\n\nb", {quote({html("<div>\na\n")}), para("b")}},
      {"html in an item", "- <div>\n  x\n", {bullets({{html("<div>\nx\n")}})}},
      {"html after a paragraph", "a\n<div>\nb\n", {para("a"), html("<div>\nb\n")}},
      {"raw attribute fence", "```{=html}\n<b>\n</b>\n```",
       {ast::RawBlock{ast::Format{"html"}, "<b>\n</b>"}}, {Extension::RawAttribute}},
      {"indented code, lines side by side", "    a\n      b\n\n    c\nd", {code("a\n  b\n\nc"), para("d")}},
      {"indented code, long and short lines",
       "    0123456789abcdefghij\n    x\n     y\n\n      0123456789abcdefghij\n",
       {code("0123456789abcdefghij\nx\n y\n\n  0123456789abcdefghij")}},
      {"indented code, last line without a line feed", "    a\n    b", {code("a\nb")}},
      {"indented code, blank lines of spaces inside and after",
       "    a\n  \n      \n    b\n   \n\nc", {code("a\n\n  \nb"), para("c")}},
      {"indented code, spaces ending its last line", "    a  ", {code("a  ")}},
      {"indented code deeper than four columns", "        a\n    b", {code("    a\nb")}},
      {"indented code with tabs", "\tx\n  \ty\n \tz\n    a\tb", {code("x\ny\nz\na\tb")}},
      {"indented code with CRLF lines", "    a\r\n    b\r\n", {code("a\nb")}},
      {"indented code in a quote", ">     a\n>     b", {quote({code("a\nb")})}},
      {"indented code in an item", "- a\n\n      b\n      c", {bullets({{para("a"), code("b\nc")}})}},
      {"indented code after a heading", "# h\n    a\n    b", {h(1, "h"), code("a\nb")}},
  });
  // Lines holding tabs are read as copies of their own, the others where the
  // document holds them: a block's view runs across copies of lines next to
  // each other, and its text is copied out where it passes from one to the
  // other.  Code and HTML keep the tabs past the indentation their blocks
  // take, so their text is copied out at such a line.  Each row is read as it stands (most of its lines hold tabs, so
  // the text is expanded whole) and after a paragraph of lines without tabs
  // (so that they are expanded one by one).
  const std::vector<Case> tabbed = {
      {"fence, a tab line between untabbed lines", "```\na\n\tb\nc\n```", {code("a\n\tb\nc")}},
      {"fence, tab lines next to each other", "```\n\ta\n\t\tb\nc\n```",
       {code("\ta\n\t\tb\nc")}},
      {"fence of tab lines only", "```\t\n\ta\n```\t", {code("\ta")}},
      {"fence, a tab line ends the text", "```\na\n\tb", {code("a\n\tb\n")}},
      {"fence, a tab after a two-byte character", "```\n\xC3\xA9\tx\n```", {code("\xC3\xA9\tx")}},
      {"fence in an item, tab lines", "- ```\n\ta\n\tb\n  ```", {bullets({{code("  a\n  b")}})}},
      {"fence in a quote, tab lines", ">\t```\n>\ta\n> ```", {quote({code(" a")})}},
      {"indented code, tab lines between untabbed", "    a\n\tb\n    c\n\t\td",
       {code("a\nb\nc\n\td")}},
      {"indented code, tab lines first and last", "\ta\n\tb\n    c\n\td\n\te",
       {code("a\nb\nc\nd\ne")}},
      {"indented code of tab lines, then text", "\ta\n\t\tb\nc", {code("a\n\tb"), para("c")}},
      {"indented code in an item, tab lines", "- a\n\n\t\tb\n\t\tc",
       {bullets({{para("a"), code("  b\n  c")}})}},
      {"html, tab lines next to each other", "<div>\n\ta\n\tb\n</div>",
       {html("<div>\n\ta\n\tb\n</div>\n")}},
      {"html opened on a tab line", "<div\tclass=x>\na\n\nb", {html("<div\tclass=x>\na\n"), para("b")}},
      {"html in a quote, tab lines", "> <div>\n>\ta\n", {quote({html("<div>\n  a\n")})}},
      {"tab lines in an item and a quote", "-\ta\n\tb\n\n>\tc\n>\td",
       {bullets({{plain("a\nb")}}), quote({para("c\nd")})}},
      {"atx heading on a tab line between others", "a\n#\tb\tc\nd", {para("a"), h(1, "b\tc"), para("d")}},
      {"blank lines in indented code of tab lines", "\ta\n\n  \n\tb\n\nc", {code("a\n\n\nb"), para("c")}},
  };
  expect_cases(tabbed);
  std::string lead_text;
  for (int i = 0; i < 40; ++i) lead_text += "x\n";
  const ast::Block lead = para(std::string_view(lead_text).substr(0, lead_text.size() - 1));
  std::deque<std::string> led_inputs;
  std::vector<Case> led;
  for (const Case& c : tabbed) {
    led_inputs.push_back(lead_text + "\n" + std::string(c.input));
    ast::Blocks expected;
    expected.push_back(lead);
    for (const ast::Block& b : c.expected) expected.push_back(b);
    led.push_back(Case{c.name, led_inputs.back(), std::move(expected), c.extensions, c.greedy});
  }
  expect_cases(led);
}

// An ATX heading whose text lies in the document hands it on as a view of
// it, wherever the heading stands; setext headings and paragraphs beside
// them keep copies.  Each row puts the text somewhere else, and it must
// come out the same.
TEST(CommonmarkBlocks, HeadingAndParagraphTextsAcrossLines) {
  const Extensions tasks{Extension::TaskLists};
  expect_cases({
      {"atx heading between paragraphs", "a\n# b c #\nd", {para("a"), h(1, "b c"), para("d")}},
      {"atx heading, last line without a line feed", "## x  ", {h(2, "x")}},
      {"atx heading with CRLF", "# x\r\ny\r\n", {h(1, "x"), para("y")}},
      {"atx heading with tabs", "#\tx\t#\t", {h(1, "x")}},
      {"empty atx heading", "#\n# #\n", {h(1, ""), h(1, "")}},
      {"atx heading in a quote", "> # x\n> y", {quote({h(1, "x"), para("y")})}},
      {"atx heading in an item with a tab", "-\t# x", {bullets({{h(1, "x")}})}},
      // A heading takes the rest of its line: the lines after it are read
      // afresh, whatever tabs the heading held.
      {"atx heading with tabs, then indented code", "# a\tb\tc\n    d", {h(1, "a\tb\tc"), code("d")}},
      {"atx heading with a tab in an item, then the item's line", "- # a\tb\n  c",
       {bullets({{h(1, "a\tb"), plain("c")}})}},
      {"atx heading with a tab in a quote, then no lazy line", "> # a\tb\nc",
       {quote({h(1, "a\tb")}), para("c")}},
      {"setext heading of one line", "a b \n===\nc", {h(1, "a b"), para("c")}},
      {"setext heading of two lines", "a\nb\n---", {h(2, "a\nb")}},
      {"setext heading with an indented line", "a\n  b\n---", {h(2, "a\nb")}},
      {"setext heading in a quote", "> a\n> b\n> ---", {quote({h(2, "a\nb")})}},
      {"setext heading after a definition", "[x]: /u\na\n===", {h(1, "a")}},
      {"paragraph, lines side by side", "a\nb c\n\nd", {para("a\nb c"), para("d")}},
      {"paragraph, last line without a line feed", "a\nb", {para("a\nb")}},
      {"paragraph with CRLF lines", "a\r\nb\r\n", {para("a\nb")}},
      {"paragraph with an indented line", "a\n   b", {para("a\nb")}},
      {"paragraph with a tab-indented line", "a\n\tb", {para("a\nb")}},
      {"paragraph with a hard break", "a  \nb", {para("a\rb")}},
      {"paragraph after definitions", "[x]: /u\n[y]: /v\na\nb", {para("a\nb")}},
      {"paragraph in a quote", "> a\n> b\n\nc", {quote({para("a\nb")}), para("c")}},
      {"lazy paragraph line in a quote", "> a\nb", {quote({para("a\nb")})}},
      {"paragraphs in items", "- a\n  b\n- c", {bullets({{plain("a\nb")}, {plain("c")}})}},
      // A paragraph's block takes the text the block pass gathered, less
      // the white space (Unicode's too) at both of its ends.
      {"paragraph led by a Unicode space", "\xE3\x80\x80" "a\nb", {para("a\nb")}},
      {"paragraph of Unicode spaces only", "\xE3\x80\x80\xC2\xA0\n\nb", {para("b")}},
      {"paragraph after a definition, Unicode spaces at its ends",
       "[x]: /u\n\xE3\x80\x80" "a\xE3\x80\x80\nb\xC2\xA0", {para("a\xE3\x80\x80\nb")}},
      {"Unicode-spaced paragraphs in loose items", "- \xE3\x80\x80" "a\n\n  \xE3\x80\x80\n- b",
       {bullets({{para("a")}, {para("b")}})}},
      {"task item keeps the view apart", "- [ ] a\n- b",
       {bullets({{plain("\xe2\x98\x90 a")}}), bullets({{plain("b")}})}, tasks},
  });
}

TEST(CommonmarkBlocks, ContainerContinuationAndLaziness) {
  expect_cases({
      {"lazy quote line", "> a\nb", {quote({para("a\nb")})}},
      {"blank ends quote", "> a\n\nb", {quote({para("a")}), para("b")}},
      {"nested quotes", "> > a\n> b", {quote({quote({para("a\nb")})})}},
      {"quote interrupts paragraph", "a\n> b", {para("a"), quote({para("b")})}},
      {"markdown blank_before_blockquote", "a\n> b", {para("a\n> b")},
       {Extension::BlankBeforeBlockquote}, true},
      {"lazy list line", "- a\nb", {bullets({{plain("a\nb")}})}},
      {"list item continues by indent", "- a\n\n  b", {bullets({{para("a"), para("b")}})}},
      {"empty item then text", "-\n\n  b", {bullets({{}}), para("b")}},
      {"lazy code is not lazy", "> ```\n> x\ny", {quote({code("x")}), para("y")}},
      {"indented code ends quote", ">     a\n    b", {quote({code("a")}), code("b")}},
  });
}

TEST(CommonmarkBlocks, ListsAndLooseness) {
  expect_cases({
      {"tight bullets", "- a\n- b", {bullets({{plain("a")}, {plain("b")}})}},
      {"loose bullets", "- a\n\n- b", {bullets({{para("a")}, {para("b")}})}},
      {"blank after last item stays tight", "1. a\n2. b\n\nc",
       {decimal(1, {{plain("a")}, {plain("b")}}), para("c")}},
      {"nested list decides for itself", "- a\n  - b\n\n  - c\n- d",
       {bullets({{plain("a"), bullets({{para("b")}, {para("c")}})}, {plain("d")}})}},
      {"other bullet starts new list", "- a\n+ b", {bullets({{plain("a")}}), bullets({{plain("b")}})}},
      // A line that is a thematic break opens no item, whatever its first mark.
      {"break between items", "- a\n- - -\n- b", {bullets({{plain("a")}}), hr(), bullets({{plain("b")}})}},
      {"marker then dashes is a break", "- ---", {hr()}},
      {"break in an item", "- a\n  ***", {bullets({{plain("a"), hr()}})}},
      {"break after an ordered item", "1. a\n---", {decimal(1, {{plain("a")}}), hr()}},
      {"break of tabbed dashes", "a\n\n-\t-\t-", {para("a"), hr()}},
      {"ordered start and paren", "3) a\n4) b",
       {ordered(3, S::Decimal, D::OneParen, {{plain("a")}, {plain("b")}})}},
      {"markdown fancy keeps style", "3) a", {ordered(1, S::Decimal, D::OneParen, {{plain("a")}})},
       {Extension::FancyLists}, true},
      {"commonmark 2. does not interrupt", "text\n2. x", {para("text\n2. x")}},
      {"commonmark 1. interrupts", "text\n1. x", {para("text"), decimal(1, {{plain("x")}})}},
      {"markdown no interrupt", "text\n- x", {para("text\n- x")}, {}, true},
      {"markdown lists_without_preceding_blankline", "text\n- x",
       {para("text"), bullets({{plain("x")}})}, {Extension::ListsWithoutPrecedingBlankline}, true},
      // A line opening with a letter opens nothing, except where letters
      // make markers: then a marker-like line still splits the paragraph.
      {"letter marker splits a paragraph", "text\na) x", {para("text"), para("a) x")},
       {Extension::ListsWithoutPrecedingBlankline}, true},
      {"letter line continues a paragraph", "text\na) x", {para("text\na) x")}, {}, true},
      {"indented letter lines open nothing", "   text\n  more", {para("text\nmore")}},
      {"letter line in an item", "- a\n  b\n      c", {bullets({{plain("a\nb\nc")}})}},
      // The indentation an underline may have counts from the item's content.
      {"underline three columns into an item", "- a\n     ---", {bullets({{h(2, "a")}})}},
      {"underline four columns into an item", "- a\n      ---", {bullets({{plain("a\n---")}})}},
      {"markdown ordered starts at one", "3. a\n\n4. b", {ordered(1, S::DefaultStyle, D::DefaultDelim, {{para("a")}, {para("b")}})}, {}, true},
      {"markdown startnum", "3. a", {ordered(3, S::DefaultStyle, D::DefaultDelim, {{plain("a")}})}, {Extension::Startnum}, true},
      {"markdown paren needs fancy", "1) a", {para("1) a")}, {}, true},
      {"five spaces after marker", "-     code", {bullets({{code("code")}})}},
      {"four spaces after marker", "-    a\n     b", {bullets({{plain("a\nb")}})}},
      {"nothing after marker", "-\n  a", {bullets({{plain("a")}})}},
      {"only a space after marker", "- \n  a", {bullets({{plain("a")}})}},
      // Indented code takes the blank lines inside it: only one it ends
      // with separates it from the next block.
      {"blank after indented code makes the item loose", "1.     a\n\n   b",
       {decimal(1, {{code("a"), para("b")}})}},
      {"blank inside indented code keeps the item tight", "-     a\n\n      b\n  c",
       {bullets({{code("a\n\nb"), plain("c")}})}},
      {"capital letter rule", "B. Russell", {para("B. Russell")}, {Extension::FancyLists}},
      {"capital letter two spaces", "B.  Russell",
       {ordered(2, S::UpperAlpha, D::Period, {{plain("Russell")}})}, {Extension::FancyLists}},
      {"i after bullet list is a letter", "- a\n\ni. x",
       {bullets({{plain("a")}}), ordered(9, S::LowerAlpha, D::Period, {{plain("x")}})}, {Extension::FancyLists}},
      {"i after paragraph is roman", "a\n\ni. x",
       {para("a"), ordered(1, S::LowerRoman, D::Period, {{plain("x")}})}, {Extension::FancyLists}},
      {"i continues alpha", "h. a\ni. b",
       {ordered(8, S::LowerAlpha, D::Period, {{plain("a")}, {plain("b")}})}, {Extension::FancyLists}},
      {"hash markers markdown", "#. a\n#. b",
       {ordered(1, S::DefaultStyle, D::DefaultDelim, {{plain("a")}, {plain("b")}})}, {Extension::SpaceInAtxHeader}, true},
      {"example numbering", "(@) a\n(@x) b\n(@x) c\n\npara\n\n(@) d",
       {ordered(1, S::Example, D::TwoParens, {{plain("a")}, {plain("b")}, {plain("c")}}), para("para"),
        ordered(3, S::Example, D::TwoParens, {{plain("d")}})},
       {Extension::ExampleLists}},
  });
}

TEST(CommonmarkBlocks, ColumnExactMarkersWithTabs) {
  expect_cases({
      {"tab after text", "a\tb", {para("a\tb")}},
      {"tab is indented code", "\tcode", {code("code")}},
      {"tab after two-byte character", "\xC3\xA9\tx", {para("\xC3\xA9\tx")}},
      {"tab after marker", "-\tfoo\n\n\tbar", {bullets({{para("foo"), para("bar")}})}},
      {"tab after quote marker", ">\t\tfoo", {quote({code("  foo")})}},
      {"bullet then tabbed code", "-\t\tfoo", {bullets({{code("  foo")}})}},
      {"spaces then tab after marker", "-   \tx", {bullets({{code("  x")}})}},
      {"tab after ordered marker", "10.\tx\n    y", {decimal(10, {{plain("x\ny")}})}},
  });
}

TEST(CommonmarkBlocks, DivsLineBlocksDefinitionsNotes) {
  Extensions divs{Extension::FencedDivs};
  expect_cases({
      {"div with class", "::: a\nx\n:::", {div(cls("a"), {para("x")})}, divs},
      {"div with attributes", "::: {#i .c k=v}\nx\n:::",
       {div(ast::make_attr("i", {"c"}, {{"k", "v"}}), {para("x")})}, divs},
      {"empty braces are a class", "::: {}\nx\n:::", {div(cls("{}"), {para("x")})}, divs},
      {"two words open nothing", "::: two words\n:::", {para("::: two words\n:::")}, divs},
      {"longer inner closes both", "::: a\n:::: b\n:::", {div(cls("a"), {div(cls("b"), {})})}, divs},
      {"shorter inner closes inner", ":::: a\n::: b\n::::\nx",
       {div(cls("a"), {div(cls("b"), {}), para("x")})}, divs},
      {"short fence closes nothing", ":::: a\n:::", {div(cls("a"), {para(":::")})}, divs},
      {"div in a quote", "> ::: a\n> x\n> :::\ny", {quote({div(cls("a"), {para("x")})}), para("y")}, divs},
  });
  expect_cases({
      {"line block", "| a\n|    b\n c", {line_block({"a", "\xC2\xA0\xC2\xA0\xC2\xA0" "b c"})},
       {Extension::LineBlocks}},
      {"compact definition", "term\n: def", {deflist({{"term", {{plain("def")}}}})},
       {Extension::DefinitionLists}},
      {"loose definition", "term\n\n: def", {deflist({{"term", {{para("def")}}}})},
       {Extension::DefinitionLists}},
      {"two terms one list", "a\n: x\n\nb\n: y",
       {deflist({{"a", {{plain("x")}}}, {"b", {{plain("y")}}}})}, {Extension::DefinitionLists}},
      // The term is unlinked from between its siblings: the paragraph before it
      // and the blocks after it keep their places.
      {"term between blocks", "p\n\nterm\n: def\n\nq",
       {para("p"), deflist({{"term", {{plain("def")}}}}), para("q")}, {Extension::DefinitionLists}},
      {"term after a list", "a\n: x\n\np\n\nb\n: y",
       {deflist({{"a", {{plain("x")}}}}), para("p"), deflist({{"b", {{plain("y")}}}})},
       {Extension::DefinitionLists}},
      {"colon without space", "term\n:def", {para("term\n:def")}, {Extension::DefinitionLists}},
      {"footnote body leaves the text", "a\n\n[^1]: note\n\nb", {para("a"), para("b")},
       {Extension::Footnotes}},
  });
}

TEST(CommonmarkBlocks, NormalisationAndEntry) {
  expect_cases({
      {"byte-order mark", "\xEF\xBB\xBF# A", {h(1, "A")}},
      {"inner byte-order mark stays", "a\xEF\xBB\xBF", {para("a\xEF\xBB\xBF")}},
      {"carriage returns", "a\r\nb\rc\r", {para("a\nb\nc")}},
      {"hard break", "foo  \nbar", {para("foo\rbar")}},
      {"soft break drops one space", "foo \n   bar", {para("foo\nbar")}},
  });
  // The lines the block pass reads, against those of `out`: the whole text
  // is copied only where it holds a CR, its line ends made line feeds; the
  // lines holding tabs are expanded one by one.
  struct Row {
    std::string_view in, out;
    bool copied;
  };
  const Row rows[] = {
      {"plain", "plain", false},
      {"\xEF\xBB\xBFx", "x", false},
      {"ab\t|", "ab  |", false},
      {"a\n\tb\r\n\t", "a\n    b\n    ", true},
      {"\xC3\xA9\t\x00"sv, "\xC3\xA9   \x00"sv, false},
      // The column after a run of more than eight bytes counts from its
      // last line feed.
      {"abcdefghijkl\nab\tc", "abcdefghijkl\nab  c", false},
      {"abcdefghijklmn\tc\r\nabcdefghijk\t", "abcdefghijklmn  c\nabcdefghijk ", true},
      // A tab in either half of a sixteen-byte step, and just past one.
      {"abcdefghijk\tx", "abcdefghijk x", false},
      {"abcdefghijklmnop\tx", "abcdefghijklmnop    x", false},
      {"abcdefghijklmnopqrstuvwxy\tz", "abcdefghijklmnopqrstuvwxy   z", false},
      {"abcdefghijklmnopqrstuvwxyz01234\r\n", "abcdefghijklmnopqrstuvwxyz01234\n", true},
      // Line feeds in the step of the tab count, those after it in the
      // step do not; a column carried over whole steps; a two-byte
      // character in the step after a line feed.
      {"ab\ncd\nefgh\tijklmnopqrstu", "ab\ncd\nefgh    ijklmnopqrstu", false},
      {"ab\rcd\nefgh\tijklmnopqrstu", "ab\ncd\nefgh    ijklmnopqrstu", true},
      {"abcde\tfghij\nklmnopqrstuvwxyz\tA", "abcde   fghij\nklmnopqrstuvwxyz    A", false},
      {"abc\ndefghijklmnopqrstuvwxyz0123\tx", "abc\ndefghijklmnopqrstuvwxyz0123 x", false},
      {"abc\r\ndefghijklmnopqrstuvwxyz0123\tx", "abc\ndefghijklmnopqrstuvwxyz0123 x", true},
      {"abcdefghijklmnopqrstuvwxyz0123456789\tx", "abcdefghijklmnopqrstuvwxyz0123456789    x",
       false},
      {"abcdefgh\nij\xC3\xA9\tklmnopqrstuv\tw", "abcdefgh\nij\xC3\xA9 klmnopqrstuv    w", false},
      {"abcdefgh\r\nij\xC3\xA9\tklmnopqrstuv\tw", "abcdefgh\nij\xC3\xA9 klmnopqrstuv    w", true},
      // Denser in tabs than the room first made: more rounds.
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tx",
       "                                                                                x", false},
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tx\r",
       "                                                                                x\n", true},
      // Line by line: tab lines at the start and the end, between untabbed
      // lines and next to each other; a text of tab lines only; a tab in
      // the last of sixty-four bytes and the first of the next; a line
      // feed ending such a step.
      // (The text expanded whole: most of its lines hold tabs.)
      {"\ta\nb\n\tc\n\td\ne\n\tf", "    a\nb\n    c\n    d\ne\n    f", false},
      {"\t\n\t\t\nx\t\n", "    \n        \nx   \n", false},
      // (One line at a time: most hold none.)  Blank lines after a tab line
      // are copied with it.
      {"\ta\nb\nc\nd\ne\nf\n\tg\n\th\ni\nj\nk\nl\n\tm",
       "    a\nb\nc\nd\ne\nf\n    g\n    h\ni\nj\nk\nl\n    m", false},
      {"a\nb\nc\nd\ne\n\ta\n\n  \n\tb\n\nc\n", "a\nb\nc\nd\ne\n    a\n\n  \n    b\n\nc\n", false},
      {"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0\t\tb\nc\nd\ne\nf\ng",
       "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0     b\nc\nd\ne\nf\ng", false},
      {"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxy\t\nab\tc\nd\ne\nf\ng",
       "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxy   \nab  c\nd\ne\nf\ng", false},
  };
  auto strings = [](const auto& lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
  };
  // The lines as the block pass reads them, with the length it reports; and
  // for the lines expanded apart, how they lie in their buffer: each
  // followed by a line feed, and just after the line before it only where
  // that one was expanded too.
  auto check = [&](std::string_view in, std::string_view expected, std::optional<bool> copied) {
    const auto n = velto_readers::commonmark::normalize(in);
    if (copied) {
      EXPECT_EQ(std::holds_alternative<std::string>(n.text), *copied) << in;
    }
    EXPECT_EQ(n.tabs, in.find('\t') != in.npos) << in;
    if (std::holds_alternative<std::string>(n.text)) {
      EXPECT_EQ(n.view().find('\r'), std::string_view::npos) << in;
    }
    std::string expanded;
    std::size_t length = n.view().size();
    const scan::LineList lines = n.tabs ? scan::split_lines(n.view(), expanded, length)
                                        : scan::split_document_lines(n.view());
    EXPECT_EQ(strings(lines), strings(scan::split_lines(expected))) << in;
    EXPECT_EQ(length, expected.size()) << in;
    auto apart = [&](std::string_view line) {
      return line.data() >= expanded.data() && line.data() < expanded.data() + expanded.size();
    };
    std::map<const char*, std::size_t> ends;  // where a line and its line feed end
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ends.emplace(lines[i].data() + lines[i].size() + 1, i);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (apart(lines[i])) EXPECT_EQ(lines[i].data()[lines[i].size()], '\n') << in;
      const auto before = ends.find(lines[i].data());
      const bool after_previous = i > 0 && before != ends.end() && before->second == i - 1;
      EXPECT_TRUE(before == ends.end() || after_previous) << in << " line " << i;
      if (i > 0) EXPECT_EQ(after_previous, apart(lines[i - 1]) == apart(lines[i])) << in << " line " << i;
    }
  };
  for (const Row& r : rows) check(r.in, r.out, r.copied);
  // Against the rule one character at a time, on texts mixing runs of
  // every length with tabs, CRs, line feeds and two-byte characters, and
  // the same texts without their CRs.
  const std::string_view pieces[] = {"a", "abcdefghij", "\t", "\t\t", "\r", "\r\n", "\n",
                                     "\xC3\xA9", " "};
  auto by_the_rule = [](std::string_view in) {
    std::string expected;
    std::size_t column = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      if (in[i] == '\t') {
        expected.append(4 - column % 4, ' ');
        column += 4 - column % 4;
      } else if (in[i] == '\r' || in[i] == '\n') {
        expected += '\n';
        column = 0;
        if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
      } else {
        expected += in[i];
        column += (static_cast<unsigned char>(in[i]) & 0xC0) != 0x80;
      }
    }
    return expected;
  };
  std::uint32_t seed = 7;
  for (int text = 0; text < 300; ++text) {
    std::string in;
    for (int k = static_cast<int>(seed % 40); k >= 0; --k) {
      seed = seed * 1103515245u + 12345u;
      in += pieces[(seed >> 16) % std::size(pieces)];
    }
    check(in, by_the_rule(in), std::nullopt);
    std::string no_cr = in;
    std::erase(no_cr, '\r');
    check(no_cr, by_the_rule(no_cr), no_cr.find('\t') != no_cr.npos ? std::optional(false) : std::nullopt);
  }
  velto_core::ReaderOptions options;
  auto doc = velto_readers::commonmark::CommonmarkReader{}.read("", options);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->api_version, ast::ApiVersion::default_version());
  EXPECT_TRUE(doc->meta.empty());
}

TEST(CommonmarkBlocks, ReferenceDefinitionsLeaveParagraphs) {
  expect_cases({
      {"only definitions", "[a]: /x\n[a]: /y", {}},
      {"definition then text", "[a]: /x 'T'\ntext", {para("text")}},
      {"abbreviation dropped", "*[HTML]: Hyper Text\nmore", {para("more")}, {Extension::Abbreviations}},
      {"abbreviation kept when indented", " *[HTML]: x\nmore", {para("*[HTML]: x\nmore")},
       {Extension::Abbreviations}},
      {"abbreviation kept without extension", "*[HTML]: x", {para("*[HTML]: x")}},
  });
}

}  // namespace
