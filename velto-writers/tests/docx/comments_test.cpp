/*
 * Renders paragraphs whose spans carry the classes comment-start, comment-end, insertion or
 * deletion, and checks both places a comment ends up in: the range marks in the body and the
 * entries in word/comments.xml. The two are tied together by id, so the tests compare the ids on
 * both sides. Comments inside other comments and inside notes get no entry, and their text stays
 * where it stood. Tracked changes are checked in the body alone.
 */
#include <gtest/gtest.h>

#include "velto-writers/tests/docx/support.hpp"

namespace velto_writers::docx::testing {
namespace {

ast::Inline span(std::vector<std::string> classes, std::vector<std::pair<std::string, std::string>> attrs,
                 ast::Inlines content = {}) {
  return ast::Span{ast::make_attr("", std::move(classes), std::move(attrs)), std::move(content)};
}

// Cuts away the root element, whose opening tag is expected to end with the drawing namespace; 23
// is the length of that marker. If the marker is not found the result is empty, which fails a
// comparison with real entries.
std::string comments_of(const Package& pkg) {
  const std::string text = pkg.part("word/comments.xml");
  const auto start = text.find("wordprocessingDrawing\">");
  if (start == std::string::npos) return "";
  return text.substr(start + 23, text.rfind("</w:comments>") - start - 23);
}

// An entry is one CommentText paragraph that opens with the annotation mark. The attributes are
// passed as written, because an entry carries only those its span gave.
std::string entry(std::string_view attrs, std::string_view runs) {
  return "<w:comment " + std::string(attrs) + "><w:p>" + ppr("CommentText") +
         "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\" /></w:rPr><w:annotationRef /></w:r>" + std::string(runs) +
         "</w:p></w:comment>";
}

// The first start keeps its id 5. The second asks for 5 again and gets 0, the one without an id
// gets 1, and "x" gets 2. An end is matched by the id as the document wrote it, so the end for "x"
// closes 2, while the end for "nothing" matches no start and writes nothing. A span with both
// classes is treated as a comment, not as an insertion.
TEST(DocxComments, MarksEntriesAndIds) {
  Package pkg = write_blocks(blocks(ast::Para{inlines(
      span({"comment-start"}, {{"id", "5"}, {"author", "Ann"}, {"initials", "A"}}, words("first")), ast::Str{"a"},
      ast::Strong{inlines(span({"comment-end"}, {{"id", "5"}}))},
      span({"comment-start"}, {{"id", "5"}, {"date", "2024"}}, {}),  // the id is taken: the next free one
      span({"comment-start"}, {}, {}),                              // no id: "0" is free
      span({"comment-start"}, {{"id", "x"}}, {}),                    // not a number
      span({"comment-end"}, {{"id", "x"}}), span({"comment-end"}, {{"id", "nothing"}}),
      span({"comment-start", "insertion"}, {{"id", "7"}}, words("wins")))}));
  // This end stands inside Strong, so its reference run is bold as well; the others stand outside
  // and have the style alone.
  const std::string ref = "<w:r><w:rPr><w:rStyle w:val=\"CommentReference\" /><w:b /><w:bCs /></w:rPr>"
                          "<w:commentReference w:id=\"5\" /></w:r>";
  // The starts no end met are ended at the end of their paragraph, the
  // latest first.
  auto end = [](std::string id) {
    return "<w:commentRangeEnd w:id=\"" + id + "\" /><w:r><w:rPr><w:rStyle w:val=\"CommentReference\" />"
           "</w:rPr><w:commentReference w:id=\"" + id + "\" /></w:r>";
  };
  // 5 and 2 were closed by ends of their own, which leaves 7, 1 and 0 for the end of the
  // paragraph.
  EXPECT_EQ(pkg.body(), "<w:p>" + ppr("FirstParagraph") + "<w:commentRangeStart w:id=\"5\" />" + run("a") +
                            "<w:commentRangeEnd w:id=\"5\" />" + ref + "<w:commentRangeStart w:id=\"0\" />" +
                            "<w:commentRangeStart w:id=\"1\" /><w:commentRangeStart w:id=\"2\" />" +
                            "<w:commentRangeEnd w:id=\"2\" /><w:r><w:rPr><w:rStyle w:val=\"CommentReference\" />"
                            "</w:rPr><w:commentReference w:id=\"2\" /></w:r>"
                            "<w:commentRangeStart w:id=\"7\" />" + end("7") + end("1") + end("0") + "</w:p>");
  // Entries follow the order of the starts, not of the ids. A start without content still gets an
  // entry, holding just the annotation mark.
  EXPECT_EQ(comments_of(pkg), entry("w:id=\"5\" w:author=\"Ann\" w:initials=\"A\"", run("first")) +
                                  entry("w:id=\"0\" w:date=\"2024\"", "") + entry("w:id=\"1\"", "") +
                                  entry("w:id=\"2\"", "") + entry("w:id=\"7\"", run("wins")));
  // The comments part has relationships of its own once it has comments.
  bool rels = false;
  for (const auto& e : pkg.entries) rels = rels || e.name == "word/_rels/comments.xml.rels";
  EXPECT_TRUE(rels);
  // The loop may run over a temporary because entries is a data member, and binding to a member
  // keeps the whole package alive until the loop ends.
  for (const auto& e : write_blocks(blocks(para("x"))).entries) EXPECT_NE(e.name, "word/_rels/comments.xml.rels");
}

TEST(DocxComments, CommentsInCommentsAndNotes) {
  ast::Inline inner = span({"comment-start"}, {{"id", "2"}}, words("inner"));
  ast::Inline note_comment = span({"comment-start"}, {{"id", "3"}}, words("in note"));
  Package pkg = write_blocks(blocks(ast::Para{inlines(span({"comment-start"}, {{"id", "1"}}, inlines(ast::Str{"outer"}, inner)),
                                                      ast::Note{blocks(ast::Para{inlines(note_comment)})})}));
  // A comment's range cannot begin in a comment: the inner comment's text
  // stays in the outer's.
  EXPECT_EQ(comments_of(pkg), entry("w:id=\"1\"", run("outer") + run("inner")));
  // In a note the comment's text is the note's.
  EXPECT_NE(pkg.notes().find(run(" ") + run("in note") + "</w:p>"), std::string::npos) << pkg.notes();
}

TEST(DocxComments, TrackedChanges) {
  const std::string body = write_blocks(blocks(ast::Para{inlines(
      span({"deletion"}, {{"author", "B"}, {"date", "2020-01-01"}}, inlines(ast::Str{"gone"}, ast::LineBreak{})),
      span({"insertion"}, {}, words("new")), span({"insertion"}, {{"author", ""}}, words("more")),
      span({"deletion"}, {}, inlines(ast::Emph{words("x")})))}))
                               .body();
  // Deletions and insertions count their ids separately, each from 1. A missing or empty author
  // becomes "unknown", while a missing date is left out. Deleted text goes into delText instead of
  // the usual text element; a line break and the run's formatting stay as they are.
  EXPECT_EQ(body, "<w:p>" + ppr("FirstParagraph") +
                      "<w:del w:id=\"1\" w:author=\"B\" w:date=\"2020-01-01\"><w:r><w:delText xml:space=\"preserve\">"
                      "gone</w:delText></w:r><w:r><w:br /></w:r></w:del>"
                      "<w:ins w:id=\"1\" w:author=\"unknown\">" + run("new") + "</w:ins>"
                      "<w:ins w:id=\"2\" w:author=\"unknown\">" + run("more") + "</w:ins>"
                      "<w:del w:id=\"2\" w:author=\"unknown\"><w:r><w:rPr><w:i /><w:iCs /></w:rPr>"
                      "<w:delText xml:space=\"preserve\">x</w:delText></w:r></w:del></w:p>");
}

}  // namespace
}  // namespace velto_writers::docx::testing
