/*
 * Checks how inline content becomes runs: when neighbouring text merges, how nested formatting
 * turns into run properties, and how links, notes and bookmarks get their ids. The tests of plain
 * runs wrap the inlines in one paragraph and compare only what lies inside it. Those with links
 * and notes look at several parts of the same package, since an id in the body must match one in
 * the footnotes or relationships part.
 */
#include <gtest/gtest.h>

#include "velto-core/src/media.hpp"
#include "velto-writers/tests/docx/support.hpp"

namespace velto_writers::docx::testing {
namespace {

// Writes the inlines as the only paragraph of a document and returns its runs. Being first in the
// body, the paragraph has the FirstParagraph style, which is checked and then cut off.
std::string para_runs(ast::Inlines content) {
  Package pkg = write_blocks(blocks(ast::Para{std::move(content)}));
  std::string body = pkg.body();
  const std::string head = "<w:p>" + ppr("FirstParagraph");
  EXPECT_TRUE(body.starts_with(head)) << body;
  // The 6 is the length of the closing </w:p> tag, removed together with the head.
  return body.substr(head.size(), body.size() - head.size() - 6);
}

// Returns the variant type so that strings can stand next to other kinds of inline in one inlines
// call.
ast::Inline str(std::string text) { return ast::Str{std::move(text)}; }

// Expected on runs of ideographs, which is why these are kept apart from Latin text.
constexpr std::string_view kHint = "<w:rFonts w:hint=\"eastAsia\" />";

std::string hinted(std::string_view text) {
  return "<w:r><w:rPr>" + std::string(kHint) + "</w:rPr><w:t xml:space=\"preserve\">" +
         std::string(text) + "</w:t></w:r>";
}

TEST(DocxRuns, TextAndSpaceMerging) {
  // Each row holds the inlines and the exact runs they must give. Text and a space merge only
  // within a stretch of the same kind: "a", space, "b" is one run, but a soft break, a line break
  // or a change between ideographs and Latin starts a new one. Math that cannot be converted is
  // written as its source between dollar signs.
  struct Case {
    const char* what;
    ast::Inlines content;
    std::string expected;
  } cases[] = {
      {"words and a space join", inlines(str("a"), ast::Space{}, str("b")), run("a b")},
      {"adjacent strings join", inlines(str("a"), str("b")), run("ab")},
      {"a first space is its own run", inlines(ast::Space{}, str("a")), run(" ") + run("a")},
      {"a space before other inlines", inlines(str("a"), ast::Space{}, ast::Emph{words("b")}),
       run("a") + run(" ") + "<w:r><w:rPr><w:i /><w:iCs /></w:rPr><w:t xml:space=\"preserve\">b</w:t></w:r>"},
      {"a soft break is a run", inlines(str("a"), ast::SoftBreak{}, str("b")), run("a") + run(" ") + run("b")},
      {"ideographs apart from Latin", inlines(str("\u6F22"), str("x")), hinted("\u6F22") + run("x")},
      {"space joins the Latin text after ideographs", inlines(str("\u6F22"), ast::Space{}, str("x")),
       hinted("\u6F22") + run(" x")},
      {"space between ideographs", inlines(str("\u6F22"), ast::Space{}, str("\u5B57")),
       hinted("\u6F22") + run(" ") + hinted("\u5B57")},
      {"kana, hangul and CJK punctuation take no hint", inlines(str("\u3042\u30A2\uAC00\u3001")),
       run("\u3042\u30A2\uAC00\u3001")},
      {"the last range", inlines(str("\U00031349")), hinted("\U00031349")},
      {"quotes join their text", inlines(ast::Quoted{ast::QuoteType::DoubleQuote, words("a")}),
       run("\u201Ca\u201D")},
      {"single quotes", inlines(str("x"), ast::Quoted{ast::QuoteType::SingleQuote, words("a")}),
       run("x") + run("\u2018a\u2019")},
      {"a line break", inlines(str("a"), ast::LineBreak{}, str("b")), run("a") + "<w:r><w:br /></w:r>" + run("b")},
      {"raw openxml only", inlines(ast::RawInline{{"openxml"}, "<w:r/>"}, ast::RawInline{{"OpenXML"}, "<x/>"}),
       "<w:r/>"},
      {"math that does not convert", inlines(ast::Math{ast::MathType::InlineMath, "\\frac{"}),
       run("$\\frac{$")},
      {"an image writes its description", inlines(ast::Image{ast::make_attr(), words("alt"), ast::Target{"a.png", ""}}),
       run("alt")},
  };
  // The content is moved out of the row, so each case can be used once; the label names the row
  // that failed.
  for (Case& c : cases) EXPECT_EQ(para_runs(std::move(c.content)), c.expected) << c.what;
}

TEST(DocxRuns, PropertyOrder) {
  // Every property at once, written in its fixed order.
  ast::Inlines x = words("x");
  // Subscript is nested inside superscript, and as the innermost it decides the single vertAlign
  // value. The style name "My Style" becomes the id MyStyle, without its space.
  ast::Inline deep = ast::Span{ast::make_attr("", {}, {{"custom-style", "My Style"}}),
                               inlines(ast::Strong{inlines(ast::Emph{inlines(ast::SmallCaps{inlines(
                                   ast::Strikeout{inlines(ast::Underline{inlines(ast::Superscript{
                                       inlines(ast::Subscript{inlines(str("\u6F22"))})})})})})})})};
  EXPECT_EQ(para_runs(inlines(deep)),
            "<w:r><w:rPr><w:rStyle w:val=\"MyStyle\" />" + std::string(kHint) +
                "<w:b /><w:bCs /><w:i /><w:iCs /><w:smallCaps /><w:strike /><w:u w:val=\"single\" />"
                "<w:vertAlign w:val=\"subscript\" /></w:rPr><w:t xml:space=\"preserve\">\u6F22</w:t></w:r>");
  // Bold is written before italic, each followed by its variant for complex scripts.
  EXPECT_EQ(para_runs(inlines(ast::Strong{inlines(ast::Emph{x})})),
            "<w:r><w:rPr><w:b /><w:bCs /><w:i /><w:iCs /></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>");
  // Inline code takes its own style and hint, keeping the other formatting.
  EXPECT_EQ(para_runs(inlines(ast::Emph{inlines(ast::Code{ast::make_attr(), "\u6F22"})})),
            "<w:r><w:rPr><w:rStyle w:val=\"VerbatimChar\" />" + std::string(kHint) +
                "<w:i /><w:iCs /></w:rPr><w:t xml:space=\"preserve\">\u6F22</w:t></w:r>");
}

// Ids are handed out in reading order from 9, the first after the fixed relationships: note one 9,
// b 10, note two 11, a 12. The second link to b reuses 10, and "#sec" takes no id because it
// becomes an anchor inside the document.
TEST(DocxRuns, LinksAndNotesShareOneCounter) {
  auto link = [](std::string url) { return ast::Link{ast::make_attr(), words("l"), ast::Target{url, ""}}; };
  auto note = [](std::string text) { return ast::Note{blocks(para(text))}; };
  Package pkg = write_blocks(blocks(ast::Para{inlines(note("one"), link("http://b"), note("two"), link("http://a"),
                                                      link("http://b"), link("#sec"))}));
  const std::string ref = "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\" /></w:rPr><w:footnoteReference w:id=\"";
  const std::string link_run = styled_run("Hyperlink", "l");
  EXPECT_EQ(pkg.body(), "<w:p>" + ppr("FirstParagraph") + ref + "9\" /></w:r>" +
                            "<w:hyperlink r:id=\"rId10\">" + link_run + "</w:hyperlink>" + ref + "11\" /></w:r>" +
                            "<w:hyperlink r:id=\"rId12\">" + link_run + "</w:hyperlink>" +
                            "<w:hyperlink r:id=\"rId10\">" + link_run + "</w:hyperlink>" +
                            "<w:hyperlink w:anchor=\"sec\">" + link_run + "</w:hyperlink></w:p>");
  // The mark that opens the note's text; it uses footnoteRef, while the reference in the body uses
  // footnoteReference with an id.
  const std::string marker =
      "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\" /></w:rPr><w:footnoteRef /></w:r>";
  // The numbers have gaps, 9 and 11, because the links between the notes took 10 and 12.
  EXPECT_EQ(pkg.notes(), "<w:footnote w:id=\"9\"><w:p>" + ppr("FootnoteText") + marker + run(" ") + run("one") +
                             "</w:p></w:footnote><w:footnote w:id=\"11\"><w:p>" + ppr("FootnoteText") + marker +
                             run(" ") + run("two") + "</w:p></w:footnote>");
  // Both relationship parts list every link, in the URLs' order.
  const std::string rels = pkg.part("word/_rels/footnotes.xml.rels");
  EXPECT_LT(rels.find("rId12"), rels.find("rId10"));
  EXPECT_NE(pkg.part("word/_rels/document.xml.rels").find("Id=\"rId12\" Type=\"http://schemas.openxmlformats.org/"
                                                          "officeDocument/2006/relationships/hyperlink\" "
                                                          "Target=\"http://a\" TargetMode=\"External\""),
            std::string::npos);
}

// Covers a note that holds another note, one whose first block is not a paragraph, and one with no
// blocks.
TEST(DocxRuns, NotesInNotesAndNoteShapes) {
  ast::Inline inner = ast::Note{blocks(para("inner"))};
  ast::Blocks outer_blocks;
  outer_blocks.push_back(ast::CodeBlock{ast::make_attr(), "c"});
  outer_blocks.push_back(ast::Para{inlines(str("outer"), inner)});
  Package pkg = write_blocks(
      blocks(ast::Para{inlines(ast::Emph{inlines(ast::Note{std::move(outer_blocks)})}, ast::Note{})}));
  // The reference inside the emphasis keeps the italics next to its own style. The empty note
  // still gets a reference and an id.
  EXPECT_EQ(pkg.body(),
            "<w:p>" + ppr("FirstParagraph") +
                "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\" /><w:i /><w:iCs /></w:rPr>"
                "<w:footnoteReference w:id=\"9\" /></w:r>"
                "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\" /></w:rPr><w:footnoteReference w:id=\"10\" /></w:r>"
                "</w:p>");
  const std::string marker =
      "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\" /></w:rPr><w:footnoteRef /></w:r>";
  // The inner note gets 11, after both notes of the body, so the content of a note is numbered
  // only once the body is done. The outer note starts with a code block, so the marker stands in a
  // paragraph of its own; in the inner one it shares the first paragraph, followed by a space.
  EXPECT_EQ(pkg.notes(),
            "<w:footnote w:id=\"9\"><w:p>" + ppr("FootnoteText") + marker + "</w:p><w:p>" + ppr("SourceCode") +
                styled_run("VerbatimChar", "c") + "</w:p><w:p>" + ppr("FootnoteText") + run("outer") +
                "<w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\" /></w:rPr><w:footnoteReference w:id=\"11\" /></w:r>"
                "</w:p></w:footnote>"
                "<w:footnote w:id=\"10\"><w:p>" + ppr("FootnoteText") + marker + "</w:p></w:footnote>"
                "<w:footnote w:id=\"11\"><w:p>" + ppr("FootnoteText") + marker + run(" ") + run("inner") +
                "</w:p></w:footnote>");
}

TEST(DocxRuns, SpansAndBookmarks) {
  ast::Inline span = ast::Span{ast::make_attr("9lives", {"other"}, {}), words("s")};
  // An id starting with a digit is replaced by X and the SHA-1 of the id without its first hex
  // digit, 1 + 39 = 40 characters. The bookmark takes id 1, so it does not draw on the counter for
  // links and notes, and the class adds nothing.
  EXPECT_EQ(para_runs(inlines(span)),
            "<w:bookmarkStart w:id=\"1\" w:name=\"X" + velto_core::media::sha1::hex(std::string_view("9lives")).substr(1) +
                "\" />" + run("s") + "<w:bookmarkEnd w:id=\"1\" />");
}

}  // namespace
}  // namespace velto_writers::docx::testing
