/*
 * Checks lists in two places that must agree: the numId and level on each paragraph in the body,
 * and the definitions and instances in word/numbering.xml. Instance 1000 is present even without
 * lists and numbers the paragraphs that continue an item without a marker; real lists take
 * instances from 1001 up. Helpers build the expected paragraphs and boil the numbering part down
 * to a short plan, so most tests compare one line of text.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/docx/numbering.hpp"
#include "velto-writers/tests/docx/support.hpp"

namespace velto_writers::docx::testing {
namespace {

using velto_ast::ast::ListNumberDelim;
using velto_ast::ast::ListNumberStyle;

ast::Block ordered(std::int64_t start, ListNumberStyle style, ListNumberDelim delim,
                   std::vector<ast::Blocks> items) {
  return ast::OrderedList{ast::ListAttributes{start, style, delim}, std::move(items)};
}

// Builds one list paragraph. Without a style the pStyle element is left out, as for a loose
// paragraph in an item. The style comes before numPr because the schema fixes that order.
std::string numbered(std::optional<std::string_view> style, std::uint32_t instance, std::uint32_t level,
                     std::string_view runs) {
  std::string out = "<w:p><w:pPr>";
  if (style) out += "<w:pStyle w:val=\"" + std::string(*style) + "\" />";
  out += "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\" /><w:numId w:val=\"" +
         std::to_string(instance) + "\" /></w:numPr></w:pPr>" + std::string(runs) + "</w:p>";
  return out;
}

// The abstract ids and the (instance, abstract, start) triples of the part.
std::string plan_of(const std::string& part) {
  // Gives the definitions, a bar, and then the instances, as in "990 99411 | 1000:990
  // 1001:99411@1", where @1 is the number the list restarts at.
  std::string out;
  for (std::size_t at = part.find("<w:abstractNum w:abstractNumId=\""); at != std::string::npos;
       at = part.find("<w:abstractNum w:abstractNumId=\"", at + 1)) {
    // 32 is the length of the search text with its opening quote; the offsets 16, 23 and 24 below
    // are found the same way.
    const std::size_t start = at + 32;
    out += part.substr(start, part.find('"', start) - start) + " ";
  }
  out += "|";
  for (std::size_t at = part.find("<w:num w:numId=\""); at != std::string::npos;
       at = part.find("<w:num w:numId=\"", at + 1)) {
    const std::size_t start = at + 16;
    const std::size_t abs = part.find("w:abstractNumId w:val=\"", at) + 23;
    const std::size_t end = part.find("</w:num>", at);
    out += " " + part.substr(start, part.find('"', start) - start) + ":" + part.substr(abs, part.find('"', abs) - abs);
    // The search may run on into a later instance, so a hit counts only before the end of this
    // one. When nothing is found, npos is larger than any end and fails the same test.
    const std::size_t override_at = part.find("<w:startOverride w:val=\"", at);
    if (override_at < end) {
      const std::size_t v = override_at + 24;
      out += "@" + part.substr(v, part.find('"', v) - v);
    }
  }
  return out;
}

// Lists of the same kind share a definition but have an instance each, and the start override
// makes the second count from its own start. The last digit of an ordered definition's id is the
// start, held between 0 and 9: starts 12 and 15 both use 99419 and -2 uses 99830, while the
// override keeps the true number. Bullets need no override, and even a list without items gets its
// instance.
TEST(DocxLists, DefinitionsAndInstances) {
  const auto d = ListNumberStyle::Decimal;
  const auto period = ListNumberDelim::Period;
  struct Case {
    const char* what;
    ast::Blocks doc;
    std::string plan;
  } cases[] = {
      {"no lists", {}, "990 | 1000:990"},
      {"two decimal lists restart", blocks(ordered(1, d, period, {blocks(plain("a"))}), para("x"),
                                           ordered(1, d, period, {blocks(plain("b"))})),
       "990 99411 | 1000:990 1001:99411@1 1002:99411@1"},
      {"starts clamp into the last digit", blocks(ordered(12, d, period, {}), para("x"), ordered(15, d, period, {})),
       "990 99419 | 1000:990 1001:99419@12 1002:99419@15"},
      {"a negative start", blocks(ordered(-2, ListNumberStyle::UpperAlpha, ListNumberDelim::TwoParens, {})),
       "990 99830 | 1000:990 1001:99830@-2"},
      {"bullets share one definition", blocks(ast::BulletList{{blocks(plain("a"))}}, para("x"), ast::BulletList{}),
       "990 991 | 1000:990 1001:991 1002:991"},
  };
  for (Case& c : cases) EXPECT_EQ(plan_of(write_blocks(std::move(c.doc)).part("word/numbering.xml")), c.plan) << c.what;

  const std::string part =
      write_blocks(blocks(ordered(-2, ListNumberStyle::DefaultStyle, ListNumberDelim::OneParen, {})))
          .part("word/numbering.xml");
  // The default style changes with depth: decimal, then lower letters, then lower roman. The level
  // text names its own level, so the second one reads %2, and the start is repeated on each level.
  EXPECT_NE(part.find("<w:abstractNum w:abstractNumId=\"99220\"><w:nsid w:val=\"00A99220\" />"
                      "<w:multiLevelType w:val=\"multilevel\" /><w:lvl w:ilvl=\"0\"><w:start w:val=\"-2\" />"
                      "<w:numFmt w:val=\"decimal\" /><w:lvlText w:val=\"%1)\" /><w:lvlJc w:val=\"left\" />"
                      "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\" /></w:pPr></w:lvl><w:lvl w:ilvl=\"1\">"
                      "<w:start w:val=\"-2\" /><w:numFmt w:val=\"lowerLetter\" /><w:lvlText w:val=\"%2)\" />"),
            std::string::npos);
  EXPECT_NE(part.find("<w:lvl w:ilvl=\"2\"><w:start w:val=\"-2\" /><w:numFmt w:val=\"lowerRoman\" />"), std::string::npos);
  // The fourth level begins the cycle of three again.
  EXPECT_NE(part.find("<w:lvl w:ilvl=\"3\"><w:start w:val=\"-2\" /><w:numFmt w:val=\"decimal\" />"), std::string::npos);
  // The id is filled up with zeros in front to eight characters, so the short 990 gets four of
  // them and 99220 gets two.
  EXPECT_NE(part.find("<w:abstractNum w:abstractNumId=\"990\"><w:nsid w:val=\"0000A990\" />"), std::string::npos);
  // The indent grows by 720 a level, which makes 9 times 720 = 6480 at level 8. The bullet text is
  // a space: this is the definition behind instance 1000, so continued paragraphs line up without
  // showing a marker.
  EXPECT_NE(part.find("<w:lvl w:ilvl=\"8\"><w:numFmt w:val=\"bullet\" /><w:lvlText w:val=\" \" />"
                      "<w:lvlJc w:val=\"left\" /><w:pPr><w:ind w:left=\"6480\" w:hanging=\"360\" /></w:pPr></w:lvl>"),
            std::string::npos);
  const std::string bullets = write_blocks(blocks(ast::BulletList{})).part("word/numbering.xml");
  EXPECT_NE(bullets.find("<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\" /><w:lvlText w:val=\"o\" />"
                         "<w:lvlJc w:val=\"left\" /><w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\" /></w:pPr>"
                         "<w:rPr><w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\" "
                         "w:hint=\"default\" /></w:rPr></w:lvl>"),
            std::string::npos);
}

// The first paragraph written for an item takes the list's instance and later ones take 1000, both
// at the item's level. Plain text adds the Compact style, and a nested list gets the next instance
// one level deeper. A quote inside an item leaves the level alone.
TEST(DocxLists, ItemParagraphs) {
  // Two paragraphs: the marker, then the continuation at the same level.
  EXPECT_EQ(write_blocks(blocks(ast::BulletList{{blocks(para("a"), para("b")), blocks(plain("c"))}})).body(),
            numbered(std::nullopt, 1001, 0, run("a")) + numbered(std::nullopt, 1000, 0, run("b")) +
                numbered("Compact", 1001, 0, run("c")));
  // An item that opens with a list shows its marker on an empty paragraph.
  EXPECT_EQ(write_blocks(blocks(ordered(3, ListNumberStyle::Decimal, ListNumberDelim::Period,
                                        {blocks(ast::BulletList{{blocks(plain("n"))}}, plain("after"))})))
                .body(),
            numbered("Compact", 1001, 0, "") + numbered("Compact", 1002, 1, run("n")) +
                numbered("Compact", 1000, 0, run("after")));
  // Inside a quote items take the quote's style; code and headings number.
  EXPECT_EQ(write_blocks(blocks(ast::BlockQuote{blocks(ast::BulletList{
                {blocks(ast::CodeBlock{ast::make_attr(), "x"}, para("p"),
                        ast::BlockQuote{blocks(para("q"))})}})}))
                .body(),
            numbered("SourceCode", 1001, 0, styled_run("VerbatimChar", "x")) + numbered("BlockText", 1000, 0, run("p")) +
                numbered("BlockText", 1000, 0, run("q")));
  // An empty item writes nothing, unless empty paragraphs are kept.
  EXPECT_EQ(write_blocks(blocks(ast::BulletList{{blocks(ast::Plain{})}})).body(), "");
  velto_core::WriterOptions keep;
  keep.extensions = velto_core::Extensions{velto_core::Extension::EmptyParagraphs};
  // Once empty paragraphs are kept, the empty item has a paragraph to hang its marker on.
  EXPECT_EQ(write_blocks(blocks(ast::BulletList{{blocks(ast::Plain{})}}), keep).body(), numbered("Compact", 1001, 0, ""));
  // A custom-style division at the top styles the list's paragraphs.
  EXPECT_EQ(write_blocks(blocks(ast::Div{ast::make_attr("", {}, {{"custom-style", "Mine"}}),
                                         blocks(ast::BulletList{{blocks(para("a"))}})}))
                .body(),
            numbered("Mine", 1001, 0, run("a")));
}

// When each item opens with a box, the box becomes the marker and leaves the text. The list then
// needs one instance for each kind of box, here 1001 for the open one and 1002 for the crossed
// one, instead of one for the whole list.
TEST(DocxLists, TaskLists) {
  // The box has to be a word of its own followed by a space, as a reader would split the text.
  auto item = [](std::string box, std::string text) {
    return blocks(ast::Plain{inlines(ast::Str{std::move(box)}, ast::Space{}, ast::Str{std::move(text)})});
  };
  Package tasks = write_blocks(blocks(ast::BulletList{{item("\u2610", "todo"), item("\u2612", "done")}}));
  EXPECT_EQ(tasks.body(), numbered("Compact", 1001, 0, run("todo")) + numbered("Compact", 1002, 0, run("done")));
  // The two kinds of box have definitions of their own, 992 and 993, and neither instance has a
  // start override.
  EXPECT_EQ(plan_of(tasks.part("word/numbering.xml")), "990 992 993 | 1000:990 1001:992 1002:993");
  EXPECT_NE(tasks.part("word/numbering.xml").find("<w:lvlText w:val=\"\u2612\" />"), std::string::npos);
  // One item without a box makes it a bullet list, boxes kept.
  Package mixed = write_blocks(blocks(ast::BulletList{{item("\u2610", "todo"), blocks(plain("plain"))}}));
  // Both items share the one instance of an ordinary bullet list.
  EXPECT_EQ(mixed.body(), numbered("Compact", 1001, 0, run("\u2610 todo")) + numbered("Compact", 1001, 0, run("plain")));
  // A box alone leaves an empty paragraph, not written: the marker moves on.
  Package bare = write_blocks(blocks(ast::BulletList{
      {blocks(ast::Plain{inlines(ast::Str{"\u2612"}, ast::Space{})}, para("next"))}}));
  // The marker is not lost with the empty paragraph: next carries instance 1001, not 1000, and has
  // no Compact style because it is a Para.
  EXPECT_EQ(bare.body(), numbered(std::nullopt, 1001, 0, run("next")));
}

}  // namespace
}  // namespace velto_writers::docx::testing
