/*
 * Checks the XML that the ODT body writer produces for blocks and inlines. A test builds a small
 * `ast` tree, renders it through `body_of` or `body_of_inlines`, or through a `Builder` of its own
 * where it also needs the counters and the collected styles, and compares the result with literal
 * text. Rendering is stateful: the first-paragraph flag, the note and object numbers and the
 * automatic styles carry over from one block to the next, so the order of the blocks matters. The
 * last test feeds in trees a million levels deep.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/odt/builder.hpp"
#include "velto-writers/tests/odt/support.hpp"

namespace velto_writers::odt {
namespace {

using namespace testing;

// ODF style names write a blank as `_20_`, its hexadecimal code, so this opens a paragraph in the
// style "Text body". The same encoding runs through the expected strings below.
constexpr std::string_view kBody = R"(<text:p text:style-name="Text_20_body">)";
constexpr std::string_view kFirst = R"(<text:p text:style-name="First_20_paragraph">)";

ast::Inline math(std::string tex, bool display) {
  return ast::Math{display ? ast::MathType::DisplayMath : ast::MathType::InlineMath, std::move(tex)};
}

ast::Inline raw(std::string format, std::string text) { return ast::RawInline{{std::move(format)}, std::move(text)}; }

// The level is passed on unchecked, so a test can hand in 0 or 9 and reach the limits that the
// writer itself applies.
ast::Block header(std::int64_t level, std::string id, std::string_view text) {
  return ast::Header{level, attr(std::move(id)), words(text)};
}

// A heading, rule, raw block, quote or note content can set the flag, and the next body paragraph
// uses it up: after the heading, "a" is a first paragraph and "b" is a body one again. The note
// case fixes an order as well: the paragraph's style depends on what its own inlines did, so its
// opening tag can be chosen only after they are rendered.
TEST(OdtBlocks, FirstParagraphFollowsEveryOtherBlock) {
  struct Case {
    ast::Blocks doc;
    std::string expected;
  } cases[] = {
      // The first paragraph of a document without a title block is a body one.
      {blocks(para("a"), para("b")), std::string(kBody) + "a</text:p>" + std::string(kBody) + "b</text:p>"},
      {blocks(header(1, "", "H"), para("a"), para("b")),
       R"(<text:h text:style-name="Heading_20_1" text:outline-level="1">H</text:h>)" + std::string(kFirst) +
           "a</text:p>" + std::string(kBody) + "b</text:p>"},
      {blocks(ast::HorizontalRule{}, ast::LineBlock{{words("x"), words("y")}}),
       R"(<text:p text:style-name="Horizontal_20_Line" />)" + std::string(kFirst) +
           "x<text:line-break />y</text:p>"},
      // A raw block of another format vanishes but still counts as a block.
      {blocks(ast::RawBlock{{"html"}, "<hr>"}, para("a")), std::string(kFirst) + "a</text:p>"},
      {blocks(ast::RawBlock{{"ODT"}, "<text:p/>"}, para("a")), "<text:p/>" + std::string(kFirst) + "a</text:p>"},
      // A division changes nothing, a quote sets it before and after.
      {blocks(ast::Div{attr(""), blocks(para("a"))}, para("b")),
       std::string(kBody) + "a</text:p>" + std::string(kBody) + "b</text:p>"},
      {blocks(ast::BlockQuote{blocks(para("q"))}, para("b")),
       R"(<text:p text:style-name="Quotations">q</text:p>)" + std::string(kFirst) + "b</text:p>"},
      // A heading inside a note sets the flag that the enclosing paragraph
      // takes afterwards.
      {blocks(para("a"), ast::Para{inlines(str("n"), ast::Note{blocks(header(2, "", "h"))})}),
       std::string(kBody) + "a</text:p>" + std::string(kFirst) +
           R"(n<text:note text:id="ftn0" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:h text:style-name="Heading_20_2" text:outline-level="2">h</text:h></text:note-body></text:note></text:p>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(body_of(c.doc), c.expected);
}

TEST(OdtBlocks, EmptyParagraphsAndHandedDownStyles) {
  // The second paragraph is not empty in the tree, but the HTML raw inline writes nothing here,
  // which leaves a single blank. Both paragraphs therefore count as blank and are dropped by
  // default.
  ast::Blocks blank = blocks(ast::Para{}, ast::Para{inlines(ast::Space{}, raw("html", "<b>"))});
  EXPECT_EQ(body_of(blank), "");
  velto_core::WriterOptions keep;
  keep.extensions.set(velto_core::Extension::EmptyParagraphs);
  // With the extension on, both paragraphs stay, and the second keeps its one blank as content.
  EXPECT_EQ(body_of(blank, keep), std::string(kBody) + "</text:p>" + std::string(kBody) + " </text:p>");
  // A handed-down style writes even an empty paragraph.
  EXPECT_EQ(body_of(blocks(ast::BlockQuote{blocks(ast::Para{})})),
            R"(<text:p text:style-name="Quotations"></text:p>)");
  // The identifier becomes the name of a section around the content, while `custom-style` is
  // handed down and replaces the body style of the paragraph inside.
  EXPECT_EQ(body_of(blocks(ast::Div{attr("s1", {{"custom-style", "Note"}}), blocks(para("a"))})),
            R"(<text:section text:name="s1"><text:p text:style-name="Note">a</text:p></text:section>)");
  EXPECT_EQ(body_of(blocks(ast::BlockQuote{blocks(ast::Div{attr("", {{"custom-style", ""}}), blocks(para("a"))})})),
            R"(<text:p text:style-name="Quotations">a</text:p>)");
  // The style name and the outline level have different limits. Level 0 is raised to 1 in both,
  // but level 9 takes the style of level 6 and still writes outline level 9. The identifier is
  // escaped the same way in the start and end bookmarks, since the two are paired by name.
  EXPECT_EQ(body_of(blocks(header(0, "a&b", "x"), header(9, "", "y"))),
            R"(<text:h text:style-name="Heading_20_1" text:outline-level="1"><text:bookmark-start text:name="a&amp;b" />x<text:bookmark-end text:name="a&amp;b" /></text:h>)"
            R"(<text:h text:style-name="Heading_20_6" text:outline-level="9">y</text:h>)");
}

TEST(OdtBlocks, DisplayFormulasSplitTheParagraph) {
  // `{}` marks the place of the object number. Display formulas use the frame style `fr2` and are
  // anchored to the paragraph, unlike inline ones, which use `fr1` and are anchored as a
  // character.
  std::string frame2 = R"(<draw:frame draw:style-name="fr2" text:anchor-type="paragraph"><draw:object xlink:href="Formula-{}/" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad" /></draw:frame>)";
  // Works on a copy, so the template keeps its placeholder for the next call.
  auto frame = [&](int n) {
    std::string f = frame2;
    f.replace(f.find("{}"), 2, std::to_string(n));
    return f;
  };
  // Five paragraph parts are at play: text, a blank, two formulas side by side, a soft break and
  // text. The formulas share one paragraph, the blanks next to them vanish, and the text on either
  // side gets a paragraph of its own. The second frame is number 2 because each formula uses up
  // two object numbers.
  std::string split = body_of(blocks(ast::Para{inlines(str("a"), ast::Space{}, math("x", true), math("y", true),
                                                       ast::SoftBreak{}, str("b"))}));
  EXPECT_EQ(split, std::string(kBody) + "a</text:p>" + std::string(kBody) + frame(0) + frame(2) + "</text:p>" +
                       std::string(kBody) + "b</text:p>");
  // Only blanks surround this formula, so no text paragraph is written before or after it.
  EXPECT_EQ(body_of(blocks(ast::Para{inlines(ast::Space{}, math("x", true), ast::Space{})})),
            std::string(kBody) + frame(0) + "</text:p>");
  // Inside a quote the split paragraphs keep the quotation's style.
  EXPECT_EQ(body_of(blocks(header(1, "", "h"), ast::BlockQuote{blocks(ast::Para{inlines(math("x", true))})})),
            R"(<text:h text:style-name="Heading_20_1" text:outline-level="1">h</text:h>)"
            R"(<text:p text:style-name="Quotations">)" + frame(0) + "</text:p>");
  // A formula that does not parse is its TeX text and takes no number.
  EXPECT_EQ(body_of_inlines(inlines(math("\\frac{", false), math("<", false))),
            std::string("<text:p text:style-name=\"Text_20_body\">\\frac{") +
                R"(<draw:frame draw:style-name="fr1" text:anchor-type="as-char"><draw:object xlink:href="Formula-0/" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad" /></draw:frame></text:p>)");
}

// Each line of code becomes its own paragraph, and one final newline ends a line instead of
// starting another: "a\n\n" gives "a" and one empty paragraph, not two. Runs of blanks and tabs
// need elements of their own because ODF readers collapse plain white space.
TEST(OdtBlocks, CodeFiguresAndCaptions) {
  struct Case {
    std::string code, expected;
  } codes[] = {
      {"", R"(<text:p text:style-name="Preformatted_20_Text"></text:p>)"},
      {"a\n\n", R"(<text:p text:style-name="Preformatted_20_Text">a</text:p><text:p text:style-name="Preformatted_20_Text"></text:p>)"},
      {"x  y\n\tz <&>", R"(<text:p text:style-name="Preformatted_20_Text">x<text:s text:c="2" />y</text:p><text:p text:style-name="Preformatted_20_Text"><text:tab />z &lt;&amp;&gt;</text:p>)"},
  };
  for (const Case& c : codes) EXPECT_EQ(body_of(blocks(ast::CodeBlock{attr(""), c.code})), c.expected) << c.code;

  ast::Caption caption;
  // The caption is flattened into a single paragraph: the text inside the quote is joined to "one"
  // by a line break, and what follows "two" adds a second break with nothing after it.
  caption.blocks = blocks(para("one"), ast::BlockQuote{blocks(plain("two"), ast::HorizontalRule{})}, ast::Para{});
  // The figure's content comes before its caption, and its plain block takes the style handed down
  // by the figure. The figure also sets the first-paragraph flag for "after".
  EXPECT_EQ(body_of(blocks(ast::Figure{attr(""), caption, blocks(plain("body"))}, para("after"))),
            R"(<text:p text:style-name="FigureWithCaption">body</text:p>)"
            R"(<text:p text:style-name="FigureCaption">one<text:line-break />two<text:line-break /></text:p>)" +
                std::string(kFirst) + "after</text:p>");
}

// A blank between words stays a plain character, but a blank at the start of a string or a run of
// two or more becomes `text:s` with a count. Quotes are not escaped in text, and the control
// character U+0001, which XML 1.0 forbids, is dropped. Its literal is split in two because `\x01b`
// would be read as one longer hexadecimal escape.
TEST(OdtInlines, WhitespaceAndVerbatimText) {
  struct Case {
    ast::Inlines in;
    std::string expected;
  } cases[] = {
      {inlines(str("a"), ast::Space{}, ast::SoftBreak{}, str("b")), "a b"},
      {inlines(str("  x")), R"(<text:s text:c="2" />x)"},
      {inlines(str(" x")), R"(<text:s text:c="1" />x)"},
      {inlines(str("x y")), "x y"},
      {inlines(str("x  y")), R"(x<text:s text:c="2" />y)"},
      {inlines(str("a\tb \"'")), "a<text:tab />b \"'"},
      {inlines(str("a\x01" "b")), "ab"},
      {inlines(str("a"), ast::LineBreak{}, str("b")), "a<text:line-break />b"},
      {inlines(raw("opendocument", "<x/>"), raw("tex", "\\y")), "<x/>"},
      {inlines(ast::Quoted{ast::QuoteType::SingleQuote, words("q")}), "\u2018q\u2019"},
      {inlines(ast::Cite{{}, words("cited")}), "cited"},
  };
  // `body_of_inlines` puts the inlines in one body paragraph, so the table lists only what goes
  // between the tags.
  for (const Case& c : cases)
    EXPECT_EQ(body_of_inlines(c.in), std::string(kBody) + c.expected + "</text:p>") << c.expected;
  // A run of blanks alone is one blank.
  EXPECT_EQ(body_of(blocks(ast::BlockQuote{blocks(ast::Plain{inlines(ast::Space{}, ast::Space{})})})),
            R"(<text:p text:style-name="Quotations"> </text:p>)");
}

// Decorations act as a set: nesting order and repeats do not matter, so Emph in Strong and Strong
// in Emph share T1. Emphasis or strikeout alone uses a named style, while underline alone needs an
// automatic one. Subscript and superscript exclude each other, and the inner one wins, so T3 is
// "super".
TEST(OdtInlines, DecorationSetsAndAutomaticStyleNumbers) {
  Builder b({});
  Decos none;
  ast::Inlines in = inlines(
      wrap<ast::Emph>(inlines(wrap<ast::Emph>(words("e")))),                  // one named span
      wrap<ast::Emph>(inlines(wrap<ast::Strong>(words("es")))),               // T1
      wrap<ast::Strong>(inlines(wrap<ast::Emph>(words("se")))),               // T1 again
      wrap<ast::Underline>(words("u")),                                       // T2
      wrap<ast::Subscript>(inlines(wrap<ast::Superscript>(words("x")))),      // T3
      wrap<ast::Strong>(inlines(ast::Code{attr(""), "c"})),                   // code is not bold
      ast::Quoted{ast::QuoteType::DoubleQuote, inlines(wrap<ast::Strikeout>(words("s")))});
  // Walking the inlines directly writes no paragraph around them, and starting from an empty set
  // means that no decoration is inherited.
  b.walk(in, none);
  EXPECT_EQ(b.finished_body(),
            R"(<text:span text:style-name="Emphasis">e</text:span>)"
            R"(<text:span text:style-name="T1">es</text:span><text:span text:style-name="T1">se</text:span>)"
            R"(<text:span text:style-name="T2">u</text:span><text:span text:style-name="T3">x</text:span>)"
            R"(<text:span text:style-name="Source_20_Text">c</text:span>)"
            "\u201C" R"(<text:span text:style-name="Strikeout">s</text:span>)" "\u201D");
  std::string styles;
  // The styles come out in order of first use, and the position gives the name: the first entry is
  // T1. The spans in the body rely on the same numbering.
  push_text_styles(styles, b.text_styles);
  EXPECT_EQ(styles,
            R"(<style:style style:name="T1" style:family="text"><style:text-properties fo:font-style="italic" style:font-style-asian="italic" style:font-style-complex="italic" fo:font-weight="bold" style:font-weight-asian="bold" style:font-weight-complex="bold" /></style:style>)"
            R"(<style:style style:name="T2" style:family="text"><style:text-properties style:text-underline-color="font-color" style:text-underline-style="solid" style:text-underline-width="auto" /></style:style>)"
            R"(<style:style style:name="T3" style:family="text"><style:text-properties style:text-position="super 58%" /></style:style>)");
}

TEST(OdtInlines, LinksSpansNotes) {
  auto link = [](std::string url) {
    return ast::Link{attr(""), words("t"), ast::Target{std::move(url), "a\"b"}};
  };
  // The expected link is cut in two around the address, the only part that differs between the
  // three links. The quotation mark in the title must come out as `&quot;`, or it would end the
  // attribute.
  std::string a = R"(<text:a xlink:type="simple" xlink:href=")";
  std::string rest = R"(" office:name="a&quot;b"><text:span text:style-name="Definition">t</text:span></text:a>)";
  // Relative addresses in ODF are resolved from inside the package, so a file next to the document
  // needs "../" in front. A bare fragment stays as it is, since it points into the document
  // itself.
  EXPECT_EQ(body_of_inlines(inlines(link("#intro"), link("notes.odt"), link("a&b.odt"))),
            std::string(kBody) + a + "#intro" + rest + a + "../notes.odt" + rest + a + "../a&amp;b.odt" + rest +
                "</text:p>");
  // An identifier puts a bookmark pair around the span, and a custom style adds a `text:span` with
  // the escaped name. A class alone writes neither, so "y" stands bare.
  EXPECT_EQ(body_of_inlines(inlines(ast::Span{attr("s", {{"custom-style", "My<"}}), words("x")},
                                    ast::Span{attr("", {{"class", "c"}}), words("y")})),
            std::string(kBody) +
                R"(<text:bookmark-start text:name="s" /><text:span text:style-name="My&lt;">x</text:span><text:bookmark-end text:name="s" />y</text:p>)");
  // A note without blocks still gets one empty Footnote paragraph. The ids count from 0 and the
  // visible citations from 1.
  EXPECT_EQ(body_of_inlines(inlines(ast::Note{}, ast::Note{blocks(para("n"))})),
            std::string(kBody) +
                R"(<text:note text:id="ftn0" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p text:style-name="Footnote"></text:p></text:note-body></text:note>)"
                R"(<text:note text:id="ftn1" text:note-class="footnote"><text:note-citation>2</text:note-citation><text:note-body><text:p text:style-name="Footnote">n</text:p></text:note-body></text:note></text:p>)");
}

// The index is where "../" goes in, and no value means that the address is left alone. In
// "//host/p" it is 6, just after the host, and in "//[::1]/x" it is 7. A colon before any slash
// marks a scheme, so "a:b/c" has no index but "x/a:b" has. Blanks, braces, non-ASCII bytes and
// broken percent escapes also give none.
TEST(OdtInlines, ParentPrefixIndex) {
  struct Case {
    std::string_view url;
    std::optional<std::size_t> index;
  } cases[] = {
      {"chapter2.odt", 0}, {"img/a.png#top", 0}, {"../x", 0},  {"a%20b", 0},       {"//host/p", 6},
      {"//h", std::nullopt}, {"#sec", std::nullopt}, {"?q", std::nullopt},     {"", std::nullopt},
      {"http://x.org", std::nullopt},  {"mailto:a@b", std::nullopt}, {"a b", std::nullopt},
      {"caf\xc3\xa9", std::nullopt},   {"a%2", std::nullopt},       {"a%zz", std::nullopt},
      {"x{y}", std::nullopt},           {"a:b/c", std::nullopt},     {":x", std::nullopt},
      {"x/a:b", 0},                   {"[x]", std::nullopt},       {"//[::1]/x", 7},
  };
  for (const Case& c : cases) EXPECT_EQ(helpers::parent_prefix_index(c.url), c.index) << c.url;
}

TEST(OdtInlines, PicturesAndObjectNumbers) {
  auto image = [](std::string url, ast::Inlines alt = {}) {
    return ast::Image{attr(""), std::move(alt), ast::Target{std::move(url), ""}};
  };
  velto_core::WriterOptions options;
  auto bag = std::make_shared<velto_core::media::MediaBag>();
  bag->insert("in/bag.png", "", velto_core::Bytes{1, 2});
  // This name has no extension, so the ".jpg" expected below can come only from the MIME type.
  bag->insert("typed", "image/jpeg", velto_core::Bytes{3});
  options.media = bag;
  Builder b(options);
  Decos none;
  // Formulas and pictures draw from one counter, a formula taking two numbers and a picture one: x
  // is 0, the two bag pictures 2 and 3, y is 4, and the two data addresses 6 and 7. Reordering
  // this list changes the file names expected below.
  b.walk(inlines(math("x", false), image("in/bag.png"), image("typed"), math("y", true),
                 image("data:a/x\"y;base64,AAAA"), image("data:image/png;base64,AAAA"), image("missing", words("logo")),
                 image("missing")),
         none);
  std::string body = b.finished_body();
  // Frame names count the pictures alone, from 1, while file names use the shared object number.
  // The sample bytes give no picture size, so the frame falls back to 100pt square.
  EXPECT_NE(body.find(R"(<draw:frame draw:name="img1" svg:width="100.0pt" svg:height="100.0pt"><draw:image xlink:href="Pictures/2.png")"), std::string::npos);
  EXPECT_NE(body.find(R"(<draw:frame draw:name="img2" svg:width="100.0pt" svg:height="100.0pt"><draw:image xlink:href="Pictures/3.jpg")"), std::string::npos);
  EXPECT_NE(body.find(R"(xlink:href="Formula-4/")"), std::string::npos);
  // A MIME type that is not a plain extension gives "bin", never markup.
  EXPECT_NE(body.find(R"(<draw:frame draw:name="img3" svg:width="100.0pt" svg:height="100.0pt"><draw:image xlink:href="Pictures/6.bin")"), std::string::npos);
  EXPECT_NE(body.find(R"(<draw:frame draw:name="img4" svg:width="100.0pt" svg:height="100.0pt"><draw:image xlink:href="Pictures/7.png")"), std::string::npos);
  // A picture that cannot be found shows its alternative text in emphasis. The last one has no
  // such text, and since the body still ends with "logo", it wrote nothing.
  EXPECT_TRUE(body.ends_with(R"(<text:span text:style-name="Emphasis">logo</text:span>)")) << body;
  // The two missing pictures are not recorded. This must be an ASSERT because the lines below
  // index into the list.
  ASSERT_EQ(b.images.size(), 4u);
  EXPECT_EQ(b.images[0].mime, "image/png");
  EXPECT_EQ(b.images[0].data, (velto_core::Bytes{1, 2}));
  // The record keeps the MIME type as given, even though the file name had to fall back to "bin".
  EXPECT_EQ(b.images[2].mime, "a/x\"y");
  ASSERT_EQ(b.formulas.size(), 2u);
  EXPECT_EQ(b.formulas[0].number, 0u);
  EXPECT_TRUE(b.formulas[0].inline_formula);
  EXPECT_EQ(b.formulas[1].number, 4u);
  EXPECT_FALSE(b.formulas[1].inline_formula);
  // Two formulas at two numbers each and four stored pictures at one each make 8, so the missing
  // pictures took no number.
  EXPECT_EQ(b.object_count, 8u);

  struct Name {
    std::string_view ext, expected;
  } names[] = {{"png", "5.png"}, {"svg-x", "5.svg-x"}, {"", "5.bin"}, {"a/b", "5.bin"}, {"..", "5.bin"}, {"x\\y", "5.bin"}};
  // The extension becomes part of a path inside the package, so one with a slash, a backslash or
  // only dots is replaced by "bin". A hyphen is allowed, as in "svg-x".
  for (const Name& n : names) EXPECT_EQ(helpers::picture_name(5, n.ext), n.expected);
}

// Recursion at this depth would normally exhaust the call stack, so rendering has to keep its own
// stack. The trees are also destroyed when the test ends, which puts their destruction to the same
// test.
TEST(OdtBlocks, MillionDeepDocumentsRender) {
  constexpr int kDepth = 1000000;
  // Blocks: quotes and divisions.
  ast::Block blk = para("core");
  for (int i = 0; i < kDepth; ++i) {
    ast::Blocks inner;
    // Moved in with `push_back`, because an initializer list would copy the whole tree at every
    // level.
    inner.push_back(std::move(blk));
    if (i % 2 == 0)
      blk = ast::BlockQuote{std::move(inner)};
    else
      blk = ast::Div{attr(""), std::move(inner)};
  }
  // Inlines: emphasis and strong, each level with a word of its own.
  ast::Inline in = str("x");
  for (int i = 0; i < kDepth; ++i) {
    ast::Inlines inner;
    inner.push_back(str("w"));
    inner.push_back(std::move(in));
    if (i % 2 == 0)
      in = ast::Emph{std::move(inner)};
    else
      in = ast::Strong{std::move(inner)};
  }
  // Notes in notes.
  ast::Inline note = str("n");
  // Each round wraps the note so far in a paragraph and puts that in a new note, so there are
  // exactly `kDepth` notes, with "n" in the innermost one.
  for (int i = 0; i < kDepth; ++i) {
    ast::Inlines content;
    content.push_back(std::move(note));
    ast::Blocks bs;
    bs.push_back(ast::Para{std::move(content)});
    note = ast::Note{std::move(bs)};
  }
  ast::Blocks doc;
  doc.push_back(std::move(blk));
  doc.push_back(ast::Para{inlines(std::move(in))});
  doc.push_back(ast::Para{inlines(std::move(note))});
  Builder b({});
  for (const ast::Block& block : doc) b.render_block(block, std::nullopt);
  std::string body = b.finished_body();
  EXPECT_TRUE(body.starts_with(R"(<text:p text:style-name="Quotations">core</text:p>)"));
  EXPECT_EQ(b.note_count, static_cast<std::size_t>(kDepth));
  // The outermost level is Strong alone and uses its named style. Every level below it has both
  // decorations, and all of those share one automatic style.
  EXPECT_EQ(b.text_styles.size(), 1u);
  std::string_view inner = R"(<text:p text:style-name="Footnote">n</text:p>)";
  std::string_view close = "</text:note-body></text:note></text:p>";
  // After the innermost paragraph only closing tags may follow: each note closes its body, itself
  // and the paragraph that holds it. The exact length shows that none is missing or doubled.
  EXPECT_EQ(body.rfind(inner) + inner.size() + kDepth * close.size(), body.size());
  EXPECT_TRUE(body.ends_with(close));
}

}  // namespace
}  // namespace velto_writers::odt
