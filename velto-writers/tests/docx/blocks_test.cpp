/*
 * Builds small documents in memory, renders them with write_blocks and compares the XML with
 * strings put together from the shared p, ppr and run helpers. Because many expected strings spell
 * out a whole body, a change in the writer's spacing or attribute order fails here too. The
 * paragraph tests follow one piece of state that passes from block to block: whether the next text
 * paragraph counts as a first one. The others pin where bookmarks open and close, how equations
 * split a paragraph, and how line feeds in code are written.
 */
#include <gtest/gtest.h>

#include "velto-core/src/media.hpp"
#include "velto-highlight/src/registry.hpp"
#include "velto-writers/src/docx/document.hpp"
#include "velto-writers/src/math/omml/omml.hpp"
#include "velto-writers/tests/docx/support.hpp"

namespace velto_writers::docx::testing {
namespace {

// The level goes in unchecked, so a test can hand the writer 0 or 12 and watch it clamp.
ast::Block heading(std::int64_t level, std::string id, std::string text) {
  return ast::Header{level, ast::make_attr(std::move(id)), words(text)};
}

ast::Block quote(ast::Blocks content) { return ast::BlockQuote{std::move(content)}; }

ast::Block div(ast::Attr attr, ast::Blocks content) { return ast::Div{std::move(attr), std::move(content)}; }

ast::Inline display(std::string tex) { return ast::Math{ast::MathType::DisplayMath, std::move(tex)}; }

// Lists the paragraph styles in document order, parted by single spaces. A paragraph without a
// pStyle element leaves no trace, which is how horizontal rules drop out of the result.
std::string styles_of(const std::string& body) {
  std::string out;
  for (std::size_t at = body.find("<w:pStyle w:val=\""); at != std::string::npos;
       at = body.find("<w:pStyle w:val=\"", at + 1)) {
    // 17 is the length of the search text including its opening quote; the name runs from there to
    // the next quote.
    const std::size_t start = at + 17;
    if (!out.empty()) out += ' ';
    out += body.substr(start, body.find('"', start) - start);
  }
  return out;
}

// A text paragraph takes FirstParagraph at the start of the document or after a block that resets
// the state, and BodyText after other text. In the quote case b comes out as FirstParagraph
// although a and q were written before it.
TEST(DocxBlocks, FirstParagraphState) {
  struct Case {
    const char* what;
    ast::Blocks doc;
    // In the clamp case levels 0, 5 and 12 give Heading1, Heading5 and Heading9. In the last case
    // "Block Text" loses its space, an empty custom style on the refs division leaves Bibliography
    // in force, and a custom style inside a quote replaces BlockText.
    std::string styles;
  } cases[] = {
      {"heading, para, para", blocks(heading(1, "", "h"), para("a"), para("b")),
       "Heading1 FirstParagraph BodyText"},
      {"a quote resets", blocks(heading(1, "", "h"), para("a"), quote(blocks(para("q"))), para("b")),
       "Heading1 FirstParagraph BlockText FirstParagraph"},
      {"line blocks count as text", blocks(ast::LineBlock{{words("l")}}, para("a")), "FirstParagraph BodyText"},
      {"code resets", blocks(para("a"), ast::CodeBlock{ast::make_attr(), "x"}, para("b")),
       "FirstParagraph SourceCode FirstParagraph"},
      {"raw blocks and empty paragraphs change nothing",
       blocks(para("a"), ast::RawBlock{{"openxml"}, "<w:p/>"}, ast::Para{}, para("b")), "FirstParagraph BodyText"},
      {"a division itself changes nothing", blocks(para("a"), div(ast::make_attr(), blocks(para("b"))), para("c")),
       "FirstParagraph BodyText BodyText"},
      {"definition lists and rules reset",
       blocks(para("a"), ast::DefinitionList{{ast::DefinitionItem{words("t"), {blocks(para("d"), plain("e"))}}}},
              para("b"), ast::HorizontalRule{}, para("c")),
       "FirstParagraph DefinitionTerm Definition Definition FirstParagraph FirstParagraph"},
      {"heading sizes clamp", blocks(heading(0, "", "a"), heading(5, "", "b"), heading(12, "", "c")),
       "Heading1 Heading5 Heading9"},
      {"custom styles and refs",
       blocks(div(ast::make_attr("", {}, {{"custom-style", "Block Text"}}), blocks(para("a"), plain("b"))),
              div(ast::make_attr("refs", {}, {{"custom-style", ""}}), blocks(para("r"))),
              quote(blocks(div(ast::make_attr("", {}, {{"custom-style", "Mine"}}), blocks(para("m")))))),
       "BlockText BlockText Bibliography Mine"},
  };
  // The document is moved out of its case, so a case can be rendered just once.
  for (Case& c : cases) EXPECT_EQ(styles_of(write_blocks(std::move(c.doc)).body()), c.styles) << c.what;

  velto_core::WriterOptions keep;
  keep.extensions = velto_core::Extensions{velto_core::Extension::EmptyParagraphs};
  // Once empty paragraphs are kept they also count as text: the first uses up FirstParagraph and
  // the second gets BodyText.
  EXPECT_EQ(write_blocks(blocks(ast::Para{}, ast::Para{}), keep).body(),
            "<w:p>" + ppr("FirstParagraph") + "</w:p><w:p>" + ppr("BodyText") + "</w:p>");
}

TEST(DocxBlocks, DisplayEquationsSplitParagraphs) {
  // Taking the OMML from the converter leaves this test to pin where an equation lands and in
  // which style, not the markup inside it. The result is dereferenced unchecked, so the formula
  // must be one that converts.
  const std::string omml = *velto_writers::math::omml::to_omml("x", true);
  auto eq = [&](std::string_view style) { return "<w:p>" + ppr(style) + omml + "</w:p>"; };
  // The space before the equation and the soft break after it show what becomes of them: they
  // vanish where the paragraph is split, and turn into runs of one space where it is not.
  ast::Inlines mixed = inlines(ast::Str{"a"}, ast::Space{}, display("x"), ast::SoftBreak{}, ast::Str{"b"});
  // At the top the running style goes on around the equation.
  EXPECT_EQ(write_blocks(blocks(heading(1, "", "h"), ast::Para{mixed})).body(),
            p("Heading1", run("h")) + p("FirstParagraph", run("a")) + eq("BodyText") + p("FirstParagraph", run("b")));
  // An equation at the start takes FirstParagraph itself, and c after it is a first paragraph too,
  // so an equation resets the state instead of counting as text.
  EXPECT_EQ(write_blocks(blocks(ast::Para{inlines(display("x"))}, para("c"))).body(),
            eq("FirstParagraph") + p("FirstParagraph", run("c")));
  // Nested, everything keeps the nested style.
  EXPECT_EQ(write_blocks(blocks(quote(blocks(ast::Para{mixed})))).body(),
            p("BlockText", run("a")) + eq("BlockText") + p("BlockText", run("b")));
  // A custom-style division keeps the equation inside its paragraph.
  const std::string inline_eq = write_blocks(blocks(div(ast::make_attr("", {}, {{"custom-style", "S"}}),
                                                        blocks(ast::Para{mixed}))))
                                    .body();
  EXPECT_EQ(inline_eq, p("S", run("a") + run(" ") + omml + run(" ") + run("b")));
  // Math that does not convert stays in the text.
  EXPECT_EQ(write_blocks(blocks(ast::Para{inlines(display("\\frac{"))})).body(),
            p("FirstParagraph", run("$$\\frac{$$")));
  // In a note's later blocks.
  ast::Inline note = ast::Note{blocks(para("n"), ast::Para{inlines(display("x"))})};
  Package pkg = write_blocks(blocks(ast::Para{inlines(note)}));
  // The equation is the note's last block, so its paragraph must stand right before the closing
  // tag, in the note's style and not in a body style.
  EXPECT_TRUE(pkg.notes().ends_with(eq("FootnoteText") + "</w:footnote>")) << pkg.notes();
}

// A heading's bookmark covers its section: it stays open until a heading of the same or a higher
// rank arrives, or the document ends. Ids count up in the order the bookmarks open.
TEST(DocxBlocks, HeadingBookmarks) {
  auto start = [](int id, std::string_view name) {
    return "<w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"" + std::string(name) + "\" />";
  };
  auto end = [](int id) { return "<w:bookmarkEnd w:id=\"" + std::to_string(id) + "\" />"; };
  // b at level 2 leaves a open. c at level 1 closes both, innermost first, so end 2 comes before
  // end 1, and then opens number 3.
  EXPECT_EQ(write_blocks(blocks(heading(1, "a", "A"), heading(2, "b", "B"), heading(1, "c", "C"))).body(),
            start(1, "a") + p("Heading1", run("A")) + start(2, "b") + p("Heading2", run("B")) + end(2) + end(1) +
                start(3, "c") + p("Heading1", run("C")) + end(3));
  // A heading without identifier still closes deeper ones; headings nested
  // in quotes and divisions of the flow write none.
  EXPECT_EQ(write_blocks(blocks(heading(3, "a", "A"), quote(blocks(heading(1, "q", "Q"))), heading(2, "", "B")))
                .body(),
            start(1, "a") + p("Heading3", run("A")) + p("Heading1", run("Q")) + end(1) + p("Heading2", run("B")));
  // Code blocks and divisions get bookmarks of their own.
  EXPECT_EQ(write_blocks(blocks(ast::CodeBlock{ast::make_attr("k"), "x"}, div(ast::make_attr("d"), blocks(para("p")))))
                .body(),
            start(1, "k") + p("SourceCode", styled_run("VerbatimChar", "x")) + end(1) + start(2, "d") +
                p("FirstParagraph", run("p")) + end(2));
}

// The cases keep a name that opens with a letter and has at most 40 characters. The others are
// replaced by a hash of the name, so equal names still give equal bookmarks.
TEST(DocxBlocks, CleanBookmarkName) {
  // X takes the place of the first of SHA-1's 40 hex digits, so the result starts with a letter
  // and is exactly 40 long.
  auto hashed = [](std::string_view name) { return "X" + velto_core::media::sha1::hex(name).substr(1); };
  const std::string forty(40, 'a');
  const std::string forty_one(41, 'a');
  // 40 characters but 41 bytes in UTF-8, so it is kept whole only if the length is counted in
  // characters.
  const std::string accented_forty = "\u00E9" + std::string(39, 'b');
  struct Case {
    std::string name, expected;
  } cases[] = {
      {"sec-1.2", "sec-1.2"},
      {forty, forty},
      {accented_forty, accented_forty},
      {"\u00AAx", "\u00AAx"},
      {"1abc", hashed("1abc")},
      {forty_one, hashed(forty_one)},
      {"_x", hashed("_x")},
      {"", hashed("")},
      {"\u00A9x", hashed("\u00A9x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(document::clean_bookmark_name(c.name), c.expected) << c.name;
    // Sizes here are in bytes. A result over 40 bytes passes if the input was over 40 bytes too,
    // which is what lets the accented name through.
    EXPECT_EQ(document::clean_bookmark_name(c.name).size() <= 40 || c.name.size() > 40, true);
  }
  EXPECT_EQ(hashed("1abc").size(), 40u);
  // The no-break space U+00A0 and the ideographic space U+3000 are dropped just like the plain
  // space.
  EXPECT_EQ(document::style_id("Block\u00A0Text \u3000X"), "BlockTextX");
}

// Without a highlighter each line feed becomes a break run between verbatim runs, and nothing is
// trimmed: "a\n" ends in a break and an empty run, and empty text still writes one empty run.
TEST(DocxBlocks, CodeLineFeeds) {
  auto code = [](std::string text, std::vector<std::string> classes = {}) {
    return write_blocks(blocks(ast::CodeBlock{ast::make_attr("", std::move(classes)), std::move(text)}));
  };
  const std::string br = "<w:r><w:br /></w:r>";
  auto v = [](std::string_view t) { return styled_run("VerbatimChar", t); };
  EXPECT_EQ(code("a\nb").body(), p("SourceCode", v("a") + br + v("b")));
  EXPECT_EQ(code("a\n").body(), p("SourceCode", v("a") + br + v("")));
  EXPECT_EQ(code("").body(), p("SourceCode", v("")));
  EXPECT_EQ(code("\u6F22").body(), p("SourceCode", v("\u6F22")));

  velto_core::WriterOptions options;
  options.highlight.highlighter = std::make_shared<velto_core::Highlighter>();
  auto lit = velto_highlight::registry::builtin_style("pygments");
  // Both layers of the lookup's result are checked, since the next line dereferences twice; the
  // assertion ends the test before that could go wrong.
  ASSERT_TRUE(lit && lit->has_value());
  options.highlight.theme = **lit;
  // The first known class names the language; the one final line feed is
  // dropped before highlighting.
  ast::Blocks doc = blocks(ast::CodeBlock{ast::make_attr("", {"nolanguage", "rust"}), "let\n"});
  Package pkg = write_blocks(std::move(doc), options);
  // The token style stands in place of VerbatimChar, and no break follows the word, unlike "a\n"
  // above.
  EXPECT_EQ(pkg.body(), p("SourceCode", styled_run("KeywordTok", "let")));
  // The theme's token styles close the styles part.
  const std::string styles = pkg.part("word/styles.xml");
  // Being based on VerbatimChar, the token style inherits its formatting, so a highlighted run
  // needs to name one style only.
  EXPECT_NE(styles.find("  <w:style w:type=\"character\" w:styleId=\"KeywordTok\">\n"
                        "    <w:name w:val=\"KeywordTok\"/>\n    <w:basedOn w:val=\"VerbatimChar\"/>\n"),
            std::string::npos);
  EXPECT_TRUE(styles.ends_with("  </w:style>\n</w:styles>\n"));
  // Inline code breaks its lines the same way.
  Package inline_code =
      write_blocks(blocks(ast::Para{inlines(ast::Code{ast::make_attr("", {"rust"}), "let\nlet"})}), options);
  EXPECT_EQ(inline_code.body(),
            p("FirstParagraph", styled_run("KeywordTok", "let") + br + styled_run("KeywordTok", "let")));
}

TEST(DocxBlocks, FixedShapes) {
  EXPECT_EQ(write_blocks(blocks(ast::HorizontalRule{})).body(),
            "<w:p><w:r><w:pict><v:rect style=\"width:0;height:1.5pt\" o:hralign=\"center\" o:hrstd=\"t\" "
            "o:hr=\"t\" /></w:pict></w:r></w:p>");
  const std::string br = "<w:r><w:br /></w:r>";
  // Breaks stand between lines, so three lines give two breaks, side by side here because the
  // middle line is empty.
  EXPECT_EQ(write_blocks(blocks(ast::LineBlock{{words("a"), {}, words("c")}})).body(),
            p("FirstParagraph", run("a") + br + br + run("c")));
  // A line block without lines still writes its paragraph, where an empty Para by default writes
  // none.
  EXPECT_EQ(write_blocks(blocks(ast::LineBlock{})).body(), p("FirstParagraph", ""));
  // Two tables never touch.
  ast::Block table = ast::TableBlock{};
  const std::string top = write_blocks(blocks(table, table, para("a"))).body();
  // Word joins tables that follow each other directly, so an empty paragraph has to part them.
  EXPECT_NE(top.find("</w:tbl><w:p /><w:tbl>"), std::string::npos) << top;
  // A text paragraph after a table parts it from what follows by itself, so no empty one is added
  // before it.
  EXPECT_TRUE(top.ends_with("</w:tbl>" + p("FirstParagraph", run("a")))) << top;
  EXPECT_NE(write_blocks(blocks(quote(blocks(table, table)))).body().find("</w:tbl><w:p /><w:tbl>"), std::string::npos);
}

}  // namespace
}  // namespace velto_writers::docx::testing
