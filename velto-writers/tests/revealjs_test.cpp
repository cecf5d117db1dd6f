/*
 * Checks the slide markup that RevealjsWriter produces. Small JSON builders supply headers and
 * paragraphs, which deck wraps into a document, decodes and writes with wrapping off; the tests
 * compare the result whole or search it for fragments. A fixture or writer error comes back as
 * text in the same string, so it appears as a mismatch that carries its own message. The last test
 * makes its own document and calls the writer directly, since it checks line filling, which deck
 * switches off.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-writers/src/revealjs/revealjs.hpp"

namespace {

// The deck of the given JSON blocks, one line per break opportunity.
std::string deck(std::string_view blocks_json, velto_core::WriterOptions options = {}) {
  // The argument is the inside of the blocks array, objects joined by commas, so an empty string
  // gives a document without blocks.
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[)" +
                     std::string(blocks_json) + "]}";
  auto doc = velto_ast::codec::from_json(json);
  // A function that returns a value cannot use the ASSERT macros, so a failure is returned as text
  // before *doc is read.
  if (!doc) return "bad fixture: " + doc.error().message();
  options.wrap = velto_core::WrapMode::None;
  auto out = velto_writers::revealjs::RevealjsWriter().write(*doc, options);
  if (!out) return "error: " + out.error().message();
  return *out;
}

// Both strings are pasted in unescaped, so they must not hold quotes or backslashes.
std::string header(int level, std::string_view id, std::string_view text) {
  return R"({"t":"Header","c":[)" + std::to_string(level) + R"(,[")" + std::string(id) +
         R"(",[],[]],[{"t":"Str","c":")" + std::string(text) + R"("}]]})";
}
std::string para(std::string_view text) {
  return R"({"t":"Para","c":[{"t":"Str","c":")" + std::string(text) + R"("}]})";
}

// No slide level is passed in; it follows from the content. A heading directly followed by a
// paragraph sets it: 1 for A then x, but 2 for T, A, x, where T becomes a title slide and shares
// an outer section with its level-2 slides.
TEST(RevealjsDeck, Structure) {
  struct Case {
    std::string name;
    std::string blocks;
    std::string deck;
  };
  const Case cases[] = {
      {"empty document", "", "<section class=\"slide level6\">\n\n</section>"},
      {"level-1 slides",
       header(1, "a", "A") + "," + para("x") + "," + header(1, "b", "B") + "," + para("y"),
       "<section id=\"a\" class=\"slide level1\">\n<h1>A</h1>\n<p>x</p>\n</section>\n"
       "<section id=\"b\" class=\"slide level1\">\n<h1>B</h1>\n<p>y</p>\n</section>"},
      {"title slide and its group",
       header(1, "t", "T") + "," + header(2, "a", "A") + "," + para("x") + "," +
           header(2, "b", "B") + "," + para("y"),
       "<section>\n<section id=\"t\" class=\"title-slide slide level1\">\n<h1>T</h1>\n\n"
       "</section>\n<section id=\"a\" class=\"slide level2\">\n<h2>A</h2>\n<p>x</p>\n</section>\n"
       "<section id=\"b\" class=\"slide level2\">\n<h2>B</h2>\n<p>y</p>\n</section></section>"},
      {"a top heading followed by another opens no group",
       header(1, "a", "A") + "," + header(1, "b", "B") + "," + header(2, "c", "C") + "," +
           para("x"),
       "<section id=\"a\" class=\"title-slide slide level1\">\n<h1>A</h1>\n\n</section>\n\n"
       "<section>\n<section id=\"b\" class=\"title-slide slide level1\">\n<h1>B</h1>\n\n"
       "</section>\n<section id=\"c\" class=\"slide level2\">\n<h2>C</h2>\n<p>x</p>\n"
       "</section></section>"},
      {"two groups", header(1, "a", "A") + "," + header(2, "b", "B") + "," + para("x") + "," +
                         header(1, "c", "C") + "," + header(2, "d", "D") + "," + para("y"),
       "<section>\n<section id=\"a\" class=\"title-slide slide level1\">\n<h1>A</h1>\n\n"
       "</section>\n<section id=\"b\" class=\"slide level2\">\n<h2>B</h2>\n<p>x</p>\n"
       "</section></section>\n<section>\n<section id=\"c\" class=\"title-slide slide level1\">\n"
       "<h1>C</h1>\n\n</section>\n<section id=\"d\" class=\"slide level2\">\n<h2>D</h2>\n"
       "<p>y</p>\n</section></section>"},
      {"a rule starts an untitled slide",
       para("x") + R"(,{"t":"HorizontalRule"},)" + para("y"),
       "<section class=\"slide level6\">\n\n<p>x</p>\n</section>\n"
       "<section class=\"slide level6\">\n\n<p>y</p>\n</section>"},
      {"a titled slide without content",
       header(2, "a", "A") + "," + header(2, "b", "B") + "," + para("x"),
       "<section id=\"a\" class=\"slide level2\">\n<h2>A</h2>\n</section>\n"
       "<section id=\"b\" class=\"slide level2\">\n<h2>B</h2>\n<p>x</p>\n</section>"},
  };
  // The cases share one source line, so the name tells which of them failed.
  for (const Case& c : cases) EXPECT_EQ(deck(c.blocks), c.deck) << c.name;
}

// The identifier belongs to the section; classes and other attributes go
// on both the section (after the slide classes) and the heading.
TEST(RevealjsDeck, HeaderAttributes) {
  // The key k gains a data- prefix while style keeps its name.
  EXPECT_EQ(deck(R"({"t":"Header","c":[1,["a",["c",""],[["k","v"],["style","s"]]],)"
                 R"([{"t":"Str","c":"A"}]]},)" + para("x")),
            "<section id=\"a\" class=\"slide level1 c\" data-k=\"v\" style=\"s\">\n"
            "<h1 class=\"c\" data-k=\"v\" style=\"s\">A</h1>\n<p>x</p>\n</section>");
}

// Notes are numbered through the whole deck and listed after the last
// slide; images load lazily; math keeps its delimiters even under KaTeX.
TEST(RevealjsDeck, SlideContent) {
  // The same note goes on both slides, so fn2 can only come from numbering that carries on from
  // one slide to the next.
  const std::string note =
      R"({"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"n"}]}]})";
  const std::string blocks =
      header(1, "a", "A") + R"(,{"t":"Para","c":[{"t":"Image","c":[["",[],[]],[],["i.png",""]]},)" +
      note + R"(,{"t":"Math","c":[{"t":"InlineMath"},"x"]}]},)" + header(1, "b", "B") +
      R"(,{"t":"Para","c":[)" + note + "]}";
  velto_core::WriterOptions katex;
  katex.math = velto_core::MathMethod::katex("");
  const std::string out = deck(blocks, katex);
  EXPECT_NE(out.find("<img data-src=\"i.png\" />"), std::string::npos) << out;
  EXPECT_NE(out.find("href=\"#/fn1\""), std::string::npos) << out;
  EXPECT_NE(out.find("href=\"#/fn2\""), std::string::npos) << out;
  EXPECT_NE(out.find("\\(x\\)"), std::string::npos) << out;
  // This must be an ASSERT: npos is the largest size_t, so a missing footnote section would still
  // pass the greater-than check below.
  const std::size_t notes = out.find("</section>\n<section id=\"footnotes\"");
  ASSERT_NE(notes, std::string::npos) << out;
  EXPECT_GT(notes, out.find("<h1>B</h1>"));
  EXPECT_TRUE(out.ends_with("</li>\n</ol>\n</section>")) << out;
}

TEST(RevealjsDeck, FillsLinesAndNeverEndsWithLineFeed) {
  std::string words;
  for (int i = 0; i < 30; ++i) words += R"({"t":"Str","c":"word"},{"t":"Space"},)";
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"Para","c":[)" +
                     words + R"({"t":"Str","c":"end"}]}]})";
  auto doc = velto_ast::codec::from_json(json);
  ASSERT_TRUE(doc);
  velto_core::WriterOptions options;
  // Thirty-one words cannot fit in 20 columns, so the paragraph has to be broken; four words with
  // their three spaces take 19.
  options.columns = 20;
  auto out = velto_writers::revealjs::RevealjsWriter().write(*doc, options);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->ends_with('\n'));
  std::size_t start = 0;
  while (start < out->size()) {
    std::size_t end = out->find('\n', start);
    // The last line has no line feed, so its end is the end of the text; start then moves past the
    // size and the loop stops.
    if (end == std::string::npos) end = out->size();
    EXPECT_LE(end - start, 30u) << *out;  // the 30-byte section start tag is one word
    start = end + 1;
  }
}

}  // namespace
