// HTML blocks, HTML containers, raw HTML elements and raw TeX environments.
#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/html_block.hpp"
#include "velto-readers/src/commonmark/html_element.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {

using namespace cm_test;
namespace cm = velto_readers::commonmark;

ast::Block raw(std::string format, std::string text) {
  return ast::RawBlock{ast::Format{std::move(format)}, std::move(text)};
}

// The kinds are the seven HTML block starts of CommonMark. Kind 7, a complete tag alone on its
// line, must not interrupt a paragraph: "<span x=y>" is 7 with no paragraph open and nothing with
// one, while kind 6 names such as ul start a block in both cases. Tag names ignore case, and a
// name must match in full, so "<scripts>" falls from kind 1 to 7. After a block name, a slash
// counts only as part of "/>", hence no kind for "<div/x>".
TEST(CommonmarkHtml, BlockStartKinds) {
  struct Row {
    std::string_view line;
    bool paragraph_open;
    int kind;  // 0: none
  };
  const Row rows[] = {
      {"<!-- c", false, 2},        {"<?php", false, 3},           {"<![CDATA[x", false, 5},
      {"<!DOCTYPE html>", false, 4}, {"<!-x", false, 0},          {"<script", false, 1},
      {"<Script>x", false, 1},     {"<scripts>", false, 7},       {"<DIV class=a>", false, 6},
      {"</div >", false, 6},       {"<div/>", false, 6},          {"<divx>", false, 7},
      {"<span x=y>", false, 7},    {"<span x=y>", true, 0},       {"<span x=>", false, 0},
      {"<span x='y' z>  ", false, 7}, {"<span>text", false, 0},   {"</span>", false, 7},
      {"<", false, 0},             {"<!", false, 0},              {"<?", false, 3},
      {"<!--", false, 2},          {"<![CDAT", false, 0},         {"<![CDATA[", true, 5},
      {"<!a", true, 4},            {"<!-x", true, 0},             {"<!?", false, 0},
      // Block names: the first and last of the list, the longest, and names
      // that share their first eight bytes with one.
      {"<address>", false, 6},     {"<ul>", true, 6},             {"<BlockQuote>", true, 6},
      {"</figcaption >", true, 6}, {"<figcaptions>", false, 7},   {"<menuitem/>", true, 6},
      {"<menuitems>", false, 7},   {"<frameset>", true, 6},       {"<framesets>", false, 7},
      {"<h6>", true, 6},           {"<h7>", false, 7},            {"<d>", false, 7},
      {"<divs>", false, 7},        {"<tbody>", true, 6},          {"<tbod>", false, 7},
      {"<PRE>", false, 1},         {"<Textarea rows=2>", true, 1}, {"<div/", false, 0},
      {"<div/x>", false, 0},       {"<div\t", true, 6},
  };
  for (const Row& r : rows) {
    auto kind = cm::html_block::start_kind(r.line, r.paragraph_open, true);
    // No kind at all is compared as 0, which the table uses for none.
    EXPECT_EQ(kind.value_or(0), r.kind) << r.line;
  }
  // With the last argument false the div tag no longer starts a block, but a comment still does.
  EXPECT_FALSE(cm::html_block::start_kind("<div>", false, false));
  EXPECT_EQ(cm::html_block::start_kind("<!-- c", false, false).value_or(0), 2);
}

// Kinds 6 and 7 are not closed by anything on a line, not even their own closing tag. Kind 1 is
// closed by the end tag of one of its elements, in either case, and the search must go on after a
// candidate that fails: "</</textarea>" closes at its second "</". The tag needs its ">" and
// allows no space after the slash.
TEST(CommonmarkHtml, EndConditions) {
  struct Row {
    int kind;
    std::string_view line;
    bool closes;
  };
  const Row rows[] = {
      {1, "x</STYLE>", true},          {1, "</scrip>", false},
      {1, "</ScRiPt> after", true},    {1, "a</b></pre>", true},
      {1, "<</pre>", true},            {1, "</</textarea>", true},
      {1, "</ pre>", false},           {1, "</pre", false},
      {1, "</", false},                {1, "pre></", false},
      {2, "a --> b", true},            {3, "?>", true},
      {4, ">", true},                  {5, "]]>", true},
      {6, "</div>", false},            {7, "</span>", false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(cm::html_block::closes(static_cast<std::uint8_t>(r.kind), r.line), r.closes)
        << r.kind << " " << r.line;
  }
}

TEST(CommonmarkHtml, OpenTagsAndDepth) {
  auto tag = cm::html_element::parse_open_tag(
      "<DIV id=\"a\" class='b  c' Data-X=1 class=\"d\" hidden>rest");
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->name, "div");
  // Names are lower-cased and the class value is split at white space. When an attribute is
  // repeated the first one counts, so the class d is dropped, and hidden, which has no value, gets
  // an empty one.
  EXPECT_EQ(tag->attr, ast::make_attr("a", {"b", "c"}, {{"data-x", "1"}, {"hidden", ""}}));
  // The end is the offset just past the ">", so the word rest is not part of the tag.
  EXPECT_EQ(tag->end, std::string_view("<DIV id=\"a\" class='b  c' Data-X=1 class=\"d\" hidden>").size());
  EXPECT_FALSE(tag->self_closing);
  EXPECT_TRUE(cm::html_element::parse_open_tag("<p/>")->self_closing);
  // A span is well formed but is not one of the elements handled here, so it is refused like the
  // broken tags below it.
  EXPECT_FALSE(cm::html_element::parse_open_tag("<span>"));
  EXPECT_FALSE(cm::html_element::parse_open_tag("<div a=>"));
  EXPECT_FALSE(cm::html_element::parse_open_tag("<div\"a\">"));
  EXPECT_EQ(cm::html_element::parse_close_tag("</Div  >x").value_or(0), 8u);
  EXPECT_FALSE(cm::html_element::parse_close_tag("</span>"));

  // start is the number of div elements already open, and depth the number open after the text.
  // From 1, "<div>a</div>" goes to 2 and back to 1, so nothing is closed. "<div/></div>" does not
  // count the self-closing tag, drops to 0 and ends at offset 12. The tag of another element, such
  // as "</divx>", changes nothing.
  struct Row {
    std::string_view text;
    unsigned start;
    unsigned depth;
    bool closed;
    std::size_t end;
  };
  const Row rows[] = {
      {"a</div>b", 1, 0, true, 7},
      {"<div>a</div>", 1, 1, false, 0},
      {"<div>a</div></div>", 1, 0, true, 18},
      {"<div/></div>", 1, 0, true, 12},
      {"</divx></div >", 1, 0, true, 14},
      {"</div>", 3, 2, false, 0},
  };
  for (const Row& r : rows) {
    auto s = cm::html_element::scan_depth(r.text, "div", r.start);
    EXPECT_EQ(s.depth, r.depth) << r.text;
    EXPECT_EQ(s.closed, r.closed) << r.text;
    // The end offset is compared only when the element was closed.
    if (r.closed) EXPECT_EQ(s.end, r.end) << r.text;
  }
}

TEST(CommonmarkHtml, Blocks) {
  // The three sets give the same kind of element three results: a Div node, raw tags with Markdown
  // between them, or, in greedy mode, the whole element as one raw block.
  Extensions divs{Extension::NativeDivs};
  Extensions in_html{Extension::MarkdownInHtmlBlocks};
  Extensions greedy_raw{Extension::RawHtml};
  // Several rows turn on Para against Plain. Text that runs right up to a spliced tag becomes
  // Plain, and a blank line before the tag keeps it a Para. A native div differs: with its closing
  // tag on a line of its own the text stays Para, and with the tag directly behind the text it
  // turns Plain. Rows with text after a tag in a quote or an item check that this text does not
  // escape from its container.
  expect_cases({
      {"comment over lines", "<!-- a\nb -->\nafter", {raw("html", "<!-- a\nb -->\n"), para("after")}},
      {"unclosed kind 1 gets a line feed", "<pre>\nx", {raw("html", "<pre>\nx\n\n")}},
      {"kind 6 ends at a blank line", "  <DIV>\nx\n\nb", {raw("html", "  <DIV>\nx\n"), para("b")}},
      {"kind 6 interrupts a paragraph", "a\n<div>", {para("a"), raw("html", "<div>\n")}},
      {"the swallowed blank keeps a list tight",
       "- <div>\n\n- b", {bullets({{raw("html", "<div>\n")}, {plain("b")}})}},
      {"native div", "<div id=\"a\" class=\"b c\" data-x=\"1\">\nx\n</div>",
       {div(ast::make_attr("a", {"b", "c"}, {{"data-x", "1"}}), {para("x")})}, divs},
      {"text before the closing tag ends as Plain", "<div>\nx</div>", {div({}, {plain("x")})}, divs},
      // The text before the closing tag stays in the containers around it.
      {"closing tag in a quote", "> <div>\n> x</div>\n\ny", {quote({div({}, {plain("x")})}), para("y")},
       divs},
      {"closing tag in an item", "- <div>\n  x</div>\n- c",
       {bullets({{div({}, {plain("x")})}, {plain("c")}})}, divs},
      // So does the text after an opening tag or an element cut off a line.
      {"text after the opening tag in an item", "- a\n\n  <div>x</div>\n- c",
       {bullets({{para("a"), div({}, {plain("x")})}, {para("c")}})}, divs},
      {"text after the opening tag in a quote", "> <div>x\n> y</div>\nz",
       {quote({div({}, {plain("x\ny")})}), para("z")}, divs},
      {"text on the opening line", "<div>x\n\ny\n</div>\nz",
       {div({}, {para("x"), para("y")}), para("z")}, divs},
      {"nested divs", "<div>\n<div class=\"in\">\na\n</div>\nb\n</div>",
       {div({}, {div(cls("in"), {para("a")}), para("b")})}, divs},
      {"other elements splice their tags", "<section>\nx\n</section>",
       {raw("html", "<section>"), plain("x"), raw("html", "</section>")}, in_html},
      {"an element's paragraph before it is Plain", "a\n<section>\nx\n</section>",
       {plain("a"), raw("html", "<section>"), plain("x"), raw("html", "</section>")}, in_html},
      {"a blank line before the closing tag keeps Para", "<section>\nx\n\n</section>",
       {raw("html", "<section>"), para("x"), raw("html", "</section>")}, in_html},
      {"greedy: one line feed less", "<!-- c -->", {raw("html", "<!-- c -->")}, greedy_raw, true},
      {"greedy: element over lines", "<div>\nfoo\n</div>\nbar",
       {raw("html", "<div>\nfoo\n</div>"), para("bar")}, greedy_raw, true},
      {"greedy: element cut off its line", "<div>a</div> tail",
       {raw("html", "<div>a</div>"), para("tail")}, greedy_raw, true},
      {"greedy: element cut off its line in an item", "- a\n\n  <div>a</div> tail\n- c",
       {bullets({{para("a"), raw("html", "<div>a</div>"), para("tail")}, {para("c")}})},
       greedy_raw, true},
      {"greedy: unclosed element is its tag", "<div>\nfoo",
       {raw("html", "<div>"), para("foo")}, greedy_raw, true},
      {"greedy: an element after a paragraph", "a\n</div>",
       {plain("a"), raw("html", "</div>")}, {Extension::RawHtml, Extension::MarkdownAttribute}, true},
  });
}

TEST(CommonmarkHtml, ManyElementsOnOneLine) {
  std::string line;
  // This makes one line of 160000 characters. Each element is cut off and the rest is read again,
  // so work that grew with the length of the rest at each cut would show here as a very slow test.
  for (int i = 0; i < 20000; ++i) line += "<p>x</p>";
  ast::Blocks got = read(line, {Extension::RawHtml}, true);
  EXPECT_EQ(got.size(), 20000u);
}

TEST(CommonmarkHtml, RawTex) {
  Extensions tex{Extension::RawTex};
  // Inner environments of the same name are counted, so the block ends at the matching \end and
  // not at the first. A doubled backslash is an escaped backslash, so the "end{a}" behind it is
  // plain text. Inside a quote or an item, the marker or indentation is taken off each line before
  // the raw text is stored, and text after the end is read as a new paragraph in the same
  // container.
  expect_cases({
      {"environment", "\\begin{foo}\nx\n\\end{foo}", {raw("tex", "\\begin{foo}\nx\n\\end{foo}")}, tex},
      {"nested of the same name", "\\begin{a}\n\\begin{a}\n\\end{a}\n\\end{a}\nafter",
       {raw("tex", "\\begin{a}\n\\begin{a}\n\\end{a}\n\\end{a}"), para("after")}, tex},
      {"text after the end stays in its item", "- a\n\n  \\begin{x}\n  y\n  \\end{x} z\n- c",
       {bullets({{para("a"), raw("tex", "\\begin{x}\ny\n\\end{x}"), para("z")}, {para("c")}})}, tex},
      {"text after the end is read again", "\\begin {a}x\\end{a} tail",
       {raw("tex", "\\begin {a}x\\end{a}"), para("tail")}, tex},
      {"a doubled backslash does not end", "\\begin{a}\n\\\\end{a}\n\\end{a}",
       {raw("tex", "\\begin{a}\n\\\\end{a}\n\\end{a}")}, tex},
      {"inside a quote", "> \\begin{a}\n> x\n> \\end{a}", {quote({raw("tex", "\\begin{a}\nx\n\\end{a}")})}, tex},
  });
  // Math environments are the exception: even with RawTex on they must come out as one block that
  // is not raw.
  for (std::string_view env : {"equation*", "align", "displaymath"}) {
    std::string text = "\\begin{" + std::string(env) + "}\nx\n\\end{" + std::string(env) + "}";
    ast::Blocks got = read(text, tex);
    ASSERT_EQ(got.size(), 1u) << env;
    EXPECT_FALSE(std::holds_alternative<ast::RawBlock>(got[0].variant())) << env;
  }
  // Without its end the environment stays text.
  ast::Blocks open = read("\\begin{a}\nx", tex);
  ASSERT_EQ(open.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ast::Para>(open[0].variant()));
  // Without the extension, even a complete environment is just one paragraph.
  EXPECT_EQ(read("\\begin{a}\nx\n\\end{a}").size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ast::Para>(read("\\begin{a}\nx\n\\end{a}")[0].variant()));
}

}  // namespace

namespace {

TEST(CommonmarkHtml, HostileNestingStaysBounded) {
  Extensions all{Extension::NativeDivs, Extension::MarkdownInHtmlBlocks, Extension::RawTex,
                 Extension::RawHtml, Extension::Alerts};
  // 300 openings are well past the nesting limit of 128 checked at the end. The inputs nest on one
  // line, through a quote and a div on each line, and through TeX openings that never end; the
  // last one adds closing tags with nothing to close.
  std::string many_open;
  for (int i = 0; i < 300; ++i) many_open += "<div>";
  std::string many_lines;
  for (int i = 0; i < 300; ++i) many_lines += "> <div>\n";
  std::string tex;
  for (int i = 0; i < 300; ++i) tex += "\\begin{a}";
  for (std::string_view input : {std::string_view(many_open), std::string_view(many_lines),
                                 std::string_view(tex), std::string_view("</div>\n<div>\n</div></div>")}) {
    for (bool greedy : {false, true}) {
      velto_core::ReaderOptions options;
      options.extensions = all;
      options.greedy_paragraphs = greedy;
      // Only success is asked for here, in both modes; the shape of the result is checked below.
      EXPECT_TRUE(velto_readers::commonmark::CommonmarkReader{}.read(input, options));
    }
  }
  // Containers beyond the nesting limit stay text inside the innermost one.
  ast::Blocks got = read(many_open, {Extension::NativeDivs});
  std::size_t depth = 0;
  const ast::Blocks* level = &got;
  // Goes down while a level holds exactly one Div. The tags left over as text sit in the innermost
  // one, so the walk stops there.
  while (level->size() == 1 && std::holds_alternative<ast::Div>((*level)[0].variant())) {
    level = &std::get<ast::Div>((*level)[0].variant()).content;
    ++depth;
  }
  EXPECT_LE(depth, 128u);
  // The lower bound matters as well: a failed read gives depth 0, and flattened divs would pass
  // the upper bound alone.
  EXPECT_GE(depth, 100u);
}

}  // namespace
