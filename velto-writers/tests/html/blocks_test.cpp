/*
 * Pins down the exact markup rendered for block elements: headings, lists, figures, code blocks
 * and tables, in several HTML flavours. Each test builds a small syntax tree with the local
 * builders and those of the support header, passes it through render or render_with_flavor, and
 * compares the string or a telling part of it. Attribute order, blank lines and escaping are
 * therefore part of the contract. Tests of numbered or highlighted code also hand in a
 * highlighter; without one, code blocks take a plain form.
 */
#include <gtest/gtest.h>

#include "velto-highlight/tests/defs.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::html {
namespace {

using namespace testing;

// The level is passed on unchecked, so the cases below can hand the renderer levels outside 1 to
// 6.
ast::Block header(std::int64_t level, ast::Attr attr, std::string_view text) {
  return ast::Header{level, std::move(attr), words(text)};
}

// The outer vector holds the list items, and each item is itself a list of blocks.
ast::Block bullets(std::vector<ast::Blocks> items) { return ast::BulletList{std::move(items)}; }

// A heading whose attribute box was written through and left empty: it
// holds an allocation but no attribute.
ast::Block header_with_empty_box(std::int64_t level, std::string_view text) {
  ast::Header h{level, {}, words(text)};
  // Clearing an empty string changes no value; what matters is the mutable access through attr,
  // which sets this heading apart from one built with an untouched box.
  h.attr->identifier.clear();
  return h;
}

// Heading levels are clamped, so 9 gives h6 and 0 gives h1, and a heading's id comes after its
// other attributes. Xhtml1 headings lose the pair k but keep lang. The class "section" turns a div
// into a section element under Epub3 and is then dropped from the class list, while Epub2 keeps it
// as a plain class. Raw formats match by case: "HTML" renders nothing. Empty containers keep a
// blank line between their tags.
TEST(HtmlBlocks, SimpleBlocks) {
  struct Case {
    ast::Block block;
    HtmlFlavor flavor;
    std::string expected;
  } cases[] = {
      {ast::BlockQuote{}, HtmlFlavor::Html5, "<blockquote>\n\n</blockquote>"},
      {ast::Div{ast::Attr{"d", {"c"}, {}}, {}}, HtmlFlavor::Html5,
       "<div id=\"d\" class=\"c\">\n\n</div>"},
      {ast::Div{ast::Attr{"", {"section", "x"}, {}}, blocks(para("a"))}, HtmlFlavor::Epub3,
       "<section class=\"x\">\n<p>a</p>\n</section>"},
      {ast::Div{ast::Attr{"", {"section"}, {}}, {}}, HtmlFlavor::Epub2,
       "<div class=\"section\">\n\n</div>"},
      {ast::LineBlock{{words("a b"), words("c")}}, HtmlFlavor::Html5,
       "<div class=\"line-block\">a b<br />\nc</div>"},
      {ast::HorizontalRule{}, HtmlFlavor::Xhtml1, "<hr />"},
      {ast::RawBlock{{"HTML"}, "<x>"}, HtmlFlavor::Html5, ""},
      {ast::RawBlock{{"html4"}, "<x>"}, HtmlFlavor::Epub2, "<x>"},
      {header(9, ast::Attr{"h", {"c"}, {{"k", "v"}}}, "T"), HtmlFlavor::Html5,
       "<h6 class=\"c\" data-k=\"v\" id=\"h\">T</h6>"},
      {header(0, ast::Attr{"h", {}, {{"k", "v"}, {"lang", "en"}}}, "T"), HtmlFlavor::Xhtml1,
       "<h1 lang=\"en\" id=\"h\">T</h1>"},
      {header(2, {}, "T u"), HtmlFlavor::Html5, "<h2>T u</h2>"},
      {header(7, {}, "T"), HtmlFlavor::Xhtml1, "<h6>T</h6>"},
      {header_with_empty_box(3, "T"), HtmlFlavor::Html5, "<h3>T</h3>"},
      {header_with_empty_box(3, "T"), HtmlFlavor::Xhtml1, "<h3>T</h3>"},
      {header(2, ast::Attr{"", {}, {{"k", "v"}}}, "T"), HtmlFlavor::Xhtml1, "<h2>T</h2>"},
      {ast::DefinitionList{{ast::DefinitionItem{words("t"), {blocks(plain("d1")), {}}}}},
       HtmlFlavor::Html5, "<dl>\n<dt>t</dt>\n<dd>\nd1\n</dd>\n<dd>\n\n</dd>\n</dl>"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(blocks(c.block), c.flavor), c.expected);
}

TEST(HtmlBlocks, ListsAndTaskItems) {
  // Builds the shape that is read as a task item: the box character as a string of its own, then a
  // space, then the text.
  auto boxed = [](std::string_view box, std::string_view text) {
    ast::Inlines content = inlines(ast::Str{std::string(box)}, ast::Space{});
    for (auto& i : words(text)) content.push_back(i);
    return content;
  };
  // U+2610 is the empty box and U+2612 the crossed one, which adds the checked attribute. Every
  // item starts with a box, so the list gets the task-list class. In a paragraph the label goes
  // inside the p element, and the blocks after it render as usual.
  ast::Block tasks = bullets({blocks(ast::Plain{boxed("\u2610", "a")}),
                              blocks(ast::Para{boxed("\u2612", "b")}, para("more"))});
  EXPECT_EQ(render(blocks(tasks)),
            "<ul class=\"task-list\">\n"
            "<li><label><input type=\"checkbox\" />a</label></li>\n"
            "<li><p><label><input type=\"checkbox\" checked=\"\" />b</label></p>\n"
            "<p>more</p></li>\n</ul>");
  // One item without a box is enough to take the class off the list, yet the boxed item still gets
  // its checkbox.
  ast::Block mixed = bullets({blocks(ast::Plain{boxed("\u2610", "a")}), blocks(plain("b"))});
  EXPECT_EQ(render(blocks(mixed)),
            "<ul>\n<li><label><input type=\"checkbox\" />a</label></li>\n<li>b</li>\n</ul>");

  // The shapes an item takes, tight and loose, empty blocks included.
  struct Item {
    ast::Blocks item;
    std::string expected;
  } items[] = {
      {{}, "<li></li>"},
      {blocks(ast::Plain{}), "<li></li>"},
      {blocks(plain("a")), "<li>a</li>"},
      {blocks(plain("a"), plain("b")), "<li>a\nb</li>"},
      {blocks(ast::Plain{}, plain("b")), "<li>b</li>"},
      {blocks(para("a")), "<li><p>a</p></li>"},
  };
  // An empty Plain adds neither text nor a separator: before "b" it leaves just "b", whereas two
  // filled Plain blocks are joined by a line feed.
  for (const auto& c : items)
    EXPECT_EQ(render(blocks(bullets({c.item}))), "<ul>\n" + c.expected + "\n</ul>");

  // The single item is the same in every case, so the rows differ in the start tag alone.
  auto ordered = [](ast::ListAttributes la) {
    return ast::OrderedList{la, {blocks(plain("x"))}};
  };
  using S = ast::ListNumberStyle;
  struct Case {
    ast::ListAttributes la;
    HtmlFlavor flavor;
    std::string start_tag;
  } cases[] = {
      {{3, S::LowerRoman, {}}, HtmlFlavor::Html5, "<ol start=\"3\" type=\"i\">"},
      {{3, S::LowerRoman, {}}, HtmlFlavor::Xhtml1,
       "<ol start=\"3\" style=\"list-style-type: lower-roman\">"},
      {{1, S::Example, {}}, HtmlFlavor::Html5, "<ol class=\"example\" type=\"1\">"},
      {{-2, S::DefaultStyle, {}}, HtmlFlavor::Epub2, "<ol>"},
      {{1, S::UpperAlpha, {}}, HtmlFlavor::Epub2, "<ol style=\"list-style-type: upper-alpha\">"},
  };
  // A start of 3 is written out and a start of 1 is not; the Epub2 row that starts at -2 has no
  // start attribute either. Html5 names the number style in a type attribute, while Xhtml1 and
  // Epub2 use a list-style-type style. The Example style adds a class and counts as type 1 in
  // Html5.
  for (const auto& c : cases)
    EXPECT_EQ(render(blocks(ordered(c.la)), c.flavor), c.start_tag + "\n<li>x</li>\n</ol>");
}

TEST(HtmlBlocks, Figures) {
  auto image = [](std::string_view alt) {
    return ast::Image{ast::Attr{}, words(alt), ast::Target{"a.png", ""}};
  };
  // The caption repeats the image's alternative text word for word. Html5 then marks the
  // figcaption aria-hidden, which keeps a screen reader from reading the same words twice.
  ast::Figure implicit{ast::Attr{"f", {"wide"}, {}},
                       ast::Caption{std::nullopt, blocks(plain("the cat"))},
                       blocks(ast::Plain{inlines(image("the cat"))})};
  EXPECT_EQ(render(blocks(implicit)),
            "<figure id=\"f\" class=\"wide\">\n<img src=\"a.png\" alt=\"the cat\" />\n"
            "<figcaption aria-hidden=\"true\">the cat</figcaption>\n</figure>");
  // Xhtml1 has no figure element, so a div stands in: its class "float" goes before the figure's
  // own classes, the id follows them, and the caption carries no aria-hidden.
  EXPECT_EQ(render(blocks(implicit), HtmlFlavor::Xhtml1),
            "<div class=\"float wide\" id=\"f\">\n<img src=\"a.png\" alt=\"the cat\" />\n"
            "<div class=\"figcaption\">the cat</div>\n</div>");
  ast::Figure explicit_caption = implicit;
  explicit_caption.caption->blocks = blocks(para("other"));
  // The caption now differs from the alternative text. Searching for the bare tag also proves that
  // aria-hidden is gone.
  EXPECT_NE(render(blocks(explicit_caption)).find("<figcaption><p>other</p></figcaption>"),
            std::string::npos);
  // Without caption blocks there must be no empty figcaption, and an empty attribute leaves the
  // start tag bare.
  ast::Figure no_caption{ast::Attr{}, ast::Caption{}, blocks(para("p"))};
  EXPECT_EQ(render(blocks(no_caption)), "<figure>\n<p>p</p>\n</figure>");
}

// Only the start tag may break; the code keeps its own spaces and lines.
TEST(HtmlBlocks, PlainCodeBlocksAreEscapedAndNeverWrapped) {
  // At 10 columns the tag breaks before id, since 4 for "<pre", 1 for the space and 6 for the id
  // make 11. The code line is longer than that and still stays whole. Double quotes in a code
  // block are escaped, unlike those in inline code, and the final line feed is kept.
  ast::CodeBlock code{ast::Attr{"c", {"py"}, {}}, "if a < b and \"x\":\n    pass\n"};
  EXPECT_EQ(render_with_flavor(blocks(code), HtmlFlavor::Html5, velto_core::WrapMode::Auto, 10,
                               false, nullptr),
            "<pre\nid=\"c\"\nclass=\"py\"><code>if a &lt; b and &quot;x&quot;:\n    pass\n"
            "</code></pre>");
}

TEST(HtmlBlocks, NumberedCodeWithAHighlighter) {
  // This highlighter is given no definitions, and the class py brings no token markup below. The
  // numbering class alone is enough for the sourceCode form.
  auto hl = std::make_shared<velto_core::Highlighter>();
  ast::CodeBlock plain_code{ast::Attr{}, "x"};
  // Numbering from 5 sets the counter to 5 - 1 = 4 and names the lines cb2-5 and cb2-6. The block
  // is cb2 because the plain block before it is counted too, though it shows no id. The line feed
  // at the end of the code opens no third line.
  ast::CodeBlock numbered{ast::Attr{"", {"numberLines", "py"}, {{"startFrom", "5"}, {"k", "v"}}},
                          "a<b\nc\n"};
  std::string out = render(blocks(plain_code, numbered), HtmlFlavor::Html5, hl);
  EXPECT_EQ(out,
            "<pre><code>x</code></pre>\n"
            "<div class=\"sourceCode\" id=\"cb2\" data-startFrom=\"5\" data-k=\"v\"><pre class=\"sourceCode "
            "numberSource numberLines py\"><code class=\"sourceCode\" style=\"counter-reset: "
            "source-line 4;\">"
            "<span id=\"cb2-5\"><a href=\"#cb2-5\"></a>a&lt;b</span>\n"
            "<span id=\"cb2-6\"><a href=\"#cb2-6\"></a>c</span></code></pre></div>");
  // Without a highlighter the same block takes the plain form.
  EXPECT_TRUE(render(blocks(numbered)).starts_with("<pre class=\"numberLines py\" "));
  // An id of the block's own replaces the generated one, "number-lines" works as a second
  // spelling, and empty code yields no line span at all. With no startFrom there is no
  // counter-reset style.
  ast::CodeBlock empty{ast::Attr{"e", {"number-lines"}, {}}, ""};
  EXPECT_EQ(render(blocks(empty), HtmlFlavor::Xhtml1, hl),
            "<div class=\"sourceCode\" id=\"e\"><pre class=\"sourceCode numberSource "
            "number-lines\"><code class=\"sourceCode\"></code></pre></div>");
}

// A language "t" whose only rule marks the keyword "if".
std::shared_ptr<velto_core::Highlighter> keyword_highlighter() {
  // The list name kw merely ties the rule to its items. The class kw in the expected markup is the
  // one emit_token writes for the Keyword kind.
  std::string xml = test_defs::language(
      "T",
      "<list name=\"kw\"><item>if</item></list><contexts><context name=\"c\" "
      "attribute=\"Normal\"><keyword String=\"kw\" attribute=\"Keyword\"/></context>"
      "</contexts>");
  return std::make_shared<velto_core::Highlighter>(test_defs::registry({{"T", "t", xml}}));
}

TEST(HtmlBlocks, HighlightedCodeUsesTheFirstKnownClass) {
  auto hl = keyword_highlighter();
  // The class x names no known language, so t is chosen. The pre element keeps all three classes,
  // while the code element gets just the chosen one.
  ast::CodeBlock code{ast::Attr{"", {"x", "t", "y"}, {}}, "if a<b\nif\n"};
  EXPECT_EQ(render(blocks(code), HtmlFlavor::Html5, hl),
            "<div class=\"sourceCode\" id=\"cb1\"><pre class=\"sourceCode x t y\"><code "
            "class=\"sourceCode t\">"
            "<span id=\"cb1-1\"><a href=\"#cb1-1\" aria-hidden=\"true\" tabindex=\"-1\"></a>"
            "<span class=\"kw\">if</span> a&lt;b</span>\n"
            "<span id=\"cb1-2\"><a href=\"#cb1-2\" aria-hidden=\"true\" tabindex=\"-1\"></a>"
            "<span class=\"kw\">if</span></span></code></pre></div>");
  // Epub2 leaves aria-hidden out of the line anchors but keeps tabindex.
  EXPECT_NE(render(blocks(code), HtmlFlavor::Epub2, hl)
                .find("<a href=\"#cb1-1\" tabindex=\"-1\"></a>"),
            std::string::npos);
  // Inline code is highlighted too, but gets no wrapper and no line anchors. The class sourceCode
  // goes before the code's own classes, and the id follows the class attribute.
  ast::Inline inline_code = ast::Code{ast::Attr{"i", {"t", "z"}, {{"k", "v"}}}, "if 1"};
  EXPECT_EQ(render(blocks(ast::Plain{inlines(inline_code)}), HtmlFlavor::Html5, hl),
            "<code class=\"sourceCode t z\" id=\"i\" data-k=\"v\"><span class=\"kw\">if</span> "
            "1</code>");
}

// A block of more than a megabyte is written with room guessed from its
// first part; the markup is the same whether the rest is as dense as that
// part or far denser.
TEST(HtmlBlocks, LongHighlightedBlocksKeepEveryLine) {
  auto hl = keyword_highlighter();
  const struct {
    std::string_view first, first_html, rest, rest_html;
  } cases[] = {
      {"if a", "<span class=\"kw\">if</span> a", "if a", "<span class=\"kw\">if</span> a"},
      {"x", "x", "if <&>\"<&>\"<&>\"",
       "<span class=\"kw\">if</span> &lt;&amp;&gt;&quot;&lt;&amp;&gt;&quot;&lt;&amp;&gt;&quot;"},
  };
  for (const auto& c : cases) {
    constexpr std::size_t kLines = 300'000;
    std::string code, want =
        "<div class=\"sourceCode\" id=\"cb1\"><pre class=\"sourceCode t\"><code "
        "class=\"sourceCode t\">";
    for (std::size_t i = 1; i <= kLines; ++i) {
      // The first 75,000 of the 300,000 lines use one text and the others the second. In the
      // second case the lines grow from 1 to 15 characters, most of which need escaping, so a size
      // guessed from the start falls far short.
      const bool first = i <= kLines / 4;
      code += first ? c.first : c.rest;
      code += '\n';
      // Line feeds stand between the line spans, with none after the last, although the code
      // itself ends in one.
      if (i > 1) want += '\n';
      std::string n = std::to_string(i);
      want += "<span id=\"cb1-" + n + "\"><a href=\"#cb1-" + n +
              "\" aria-hidden=\"true\" tabindex=\"-1\"></a>";
      want += first ? c.first_html : c.rest_html;
      want += "</span>";
    }
    want += "</code></pre></div>";
    // Guards the premise of the test: the first case has 300,000 lines of 5 bytes, 1.5 million in
    // all, which is above the 1,048,576 required here.
    ASSERT_GT(code.size(), std::size_t{1} << 20);
    ast::CodeBlock block{ast::Attr{"", {"t"}, {}}, code};
    // Compares inside EXPECT_TRUE so that a failure prints the short name of the case and not two
    // strings of many megabytes.
    EXPECT_TRUE(render(blocks(block), HtmlFlavor::Html5, hl) == want) << c.rest;
  }
}

TEST(HtmlBlocks, EmitTokenWritesKindClasses) {
  using velto_highlight::token::TokenKind;
  std::string out;
  // emit_token appends, so the three calls build one string. Normal text gets no span but is still
  // escaped, double quotes included.
  emit_token(out, {TokenKind::Keyword, "if"});
  emit_token(out, {TokenKind::Normal, " \"<"});
  emit_token(out, {TokenKind::Other, "o"});
  EXPECT_EQ(out, "<span class=\"kw\">if</span> &quot;&lt;<span class=\"ot\">o</span>");
}

// The parameters are ordered by how often the tests set them, not as in ast::Cell, where the
// attribute and alignment come first. Here rows and cols are spans, so cell("a", 2) covers two
// rows.
ast::Cell cell(std::string_view text, std::int64_t rows = 1, std::int64_t cols = 1,
               ast::Alignment align = ast::Alignment::AlignDefault, ast::Attr attr = {}) {
  return ast::Cell{std::move(attr), align, rows, cols, blocks(plain(text))};
}

ast::Row row(std::vector<ast::Cell> cells) { return ast::Row{{}, std::move(cells)}; }

TEST(HtmlBlocks, TableWidthsAndSpans) {
  ast::Table t;
  t.col_specs = {{ast::Alignment::AlignLeft, {0.25}}, {ast::Alignment::AlignRight, {0.25}}};
  t.head.rows = {row({cell("h1"), cell("h2")})};
  ast::TableBody body;
  // Makes the first column of the body a row heading, hence the th around "a" in the expected
  // markup.
  body.row_head_columns = 1;
  // "a" spans both rows, so the second row lists only "c". The renderer must place it in the
  // second column: it takes that column's right alignment and is a td, not a th.
  body.body = {row({cell("a", 2), cell("b")}), row({cell("c")})};
  t.bodies.push_back(body);
  EXPECT_EQ(render(blocks(ast::TableBlock{t})),
            "<table style=\"width:50%;\">\n<colgroup>\n<col style=\"width: 25%\" />\n"
            "<col style=\"width: 25%\" />\n</colgroup>\n"
            "<thead>\n<tr>\n<th style=\"text-align: left;\">h1</th>\n"
            "<th style=\"text-align: right;\">h2</th>\n</tr>\n</thead>\n"
            "<tbody>\n<tr>\n<th rowspan=\"2\" style=\"text-align: left;\">a</th>\n"
            "<td style=\"text-align: right;\">b</td>\n</tr>\n"
            "<tr>\n<td style=\"text-align: right;\">c</td>\n</tr>\n</tbody>\n</table>");
  // Xhtml1 states column widths and cell alignment as attributes, while the table's own total
  // width stays a style.
  std::string html4 = render(blocks(ast::TableBlock{t}), HtmlFlavor::Xhtml1);
  EXPECT_TRUE(html4.starts_with("<table style=\"width:50%;\">\n<colgroup>\n<col width=\"25%\" />\n"
                                "<col width=\"25%\" />\n</colgroup>\n<thead>\n<tr>\n"
                                "<th align=\"left\">h1</th>"))
      << html4;
  // The widths now add up to 0.25 + 0.75 = 1, a full table, so the 50% style from before must give
  // way to a bare table tag.
  t.col_specs[1].width = {0.75};
  EXPECT_TRUE(render(blocks(ast::TableBlock{t})).starts_with("<table>\n<colgroup>"));
}

TEST(HtmlBlocks, CellStyleMergesWithAlignment) {
  ast::Table t;
  t.col_specs = {{ast::Alignment::AlignRight, {}}, {ast::Alignment::AlignDefault, {}}};
  ast::TableBody body;
  // "a" has no alignment of its own and takes the column's; its style is trimmed, closed with a
  // semicolon and put after text-align. "b" overrides its column and spans past the two declared
  // ones, so "z" has no column to inherit from and gets no style.
  body.body = {row({cell("a", 1, 1, ast::Alignment::AlignDefault,
                         ast::Attr{"i", {"c"}, {{"k", "1"}, {"style", " color: red "}}}),
                    cell("b", 1, 3, ast::Alignment::AlignCenter, ast::Attr{"", {}, {{"k", "2"}}}),
                    cell("z", 1, 1, ast::Alignment::AlignDefault, ast::Attr{"", {}, {{"k", "3"}}})})};
  t.bodies.push_back(body);
  std::string out = render(blocks(ast::TableBlock{t}));
  EXPECT_NE(out.find("<td id=\"i\" class=\"c\" data-k=\"1\" "
                     "style=\"text-align: right; color: red;\">a</td>\n"
                     "<td colspan=\"3\" style=\"text-align: center;\" data-k=\"2\">b</td>\n"
                     "<td data-k=\"3\">z</td>"),
            std::string::npos)
      << out;
  std::string html4 = render(blocks(ast::TableBlock{t}), HtmlFlavor::Xhtml1);
  // With the alignment in its own attribute there is nothing to merge, so the style keeps its
  // outer spaces, and k gets no data- prefix.
  EXPECT_NE(html4.find("<td id=\"i\" class=\"c\" align=\"right\" k=\"1\" style=\" color: red \">"),
            std::string::npos)
      << html4;
}

TEST(HtmlBlocks, TableEndsByFootAndBodies) {
  ast::Table t;
  t.caption.blocks = blocks(plain("cap"));
  // The same table grows step by step from here. With neither rows nor columns, a blank line still
  // stands before the closing tag.
  EXPECT_EQ(render(blocks(ast::TableBlock{t})), "<table>\n<caption>cap</caption>\n\n</table>");
  t.foot.rows = {row({cell("f")})};
  EXPECT_EQ(render(blocks(ast::TableBlock{t})),
            "<table>\n<caption>cap</caption>\n<tfoot>\n<tr>\n<td>f</td>\n</tr>\n</tfoot>\n\n"
            "</table>");
  // The third member holds the body's own heading rows, whose cells are th even with zero row
  // heading columns. A blank line parts them from the ordinary rows, and tfoot follows the closing
  // tbody tag with no line feed between.
  t.bodies.push_back(ast::TableBody{{}, 0, {row({cell("ih")})}, {row({cell("b")})}});
  EXPECT_EQ(render(blocks(ast::TableBlock{t})),
            "<table>\n<caption>cap</caption>\n<tbody>\n<tr>\n<th>ih</th>\n</tr>\n\n"
            "<tr>\n<td>b</td>\n</tr>\n</tbody><tfoot>\n<tr>\n<td>f</td>\n</tr>\n</tfoot>\n\n"
            "</table>");
}

}  // namespace
}  // namespace velto_writers::html
