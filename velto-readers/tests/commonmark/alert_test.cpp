// Alerts: block quotes that open with a marker line.
#include <gtest/gtest.h>

#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {

using namespace cm_test;

// Builds the expected tree of an alert: a div classed with the kind, whose first child is a
// "title" div holding one paragraph, then the body blocks. With an empty `rest` the title div is
// the only child.
ast::Block alert(std::string kind, std::string_view title, ast::Blocks rest) {
  ast::Blocks content;
  content.push_back(div(cls("title"), {para(title)}));
  for (auto& b : rest) content.push_back(std::move(b));
  return div(cls(std::move(kind)), std::move(content));
}

// A marker counts only when it is alone on the quote's first line, trailing spaces aside;
// otherwise the quote stays and the marker is kept as text. Letter case is free unless the row's
// last field, greedy, is true: then `[!Note]` is no marker.
TEST(CommonmarkAlert, Markers) {
  Extensions al{Extension::Alerts};
  expect_cases({
      {"note", "> [!NOTE]\n> body", {alert("note", "Note", {para("body")})}, al},
      {"any case", "> [!tip]  \n> a\n> b", {alert("tip", "Tip", {para("a\nb")})}, al},
      {"important", "> [!Important]", {alert("important", "Important", {})}, al},
      {"warning then a list", "> [!WARNING]\n> w\n>\n> - x",
       {alert("warning", "Warning", {para("w"), bullets({{plain("x")}})})}, al},
      {"caution then code", "> [!CAUTION]\n>\n>     code",
       {alert("caution", "Caution", {code("code")})}, al},
      {"greedy: capitals only", "> [!NOTE]", {alert("note", "Note", {})}, al, true},
      {"greedy: mixed case is a quote", "> [!Note]", {quote({para("[!Note]")})}, al, true},
      {"text after the marker", "> [!NOTE] x", {quote({para("[!NOTE] x")})}, al},
      {"unknown marker", "> [!INFO]", {quote({para("[!INFO]")})}, al},
      {"empty marker", "> [!]", {quote({para("[!]")})}, al},
      {"first block not a paragraph", "> - a\n>\n> [!NOTE]",
       {quote({bullets({{plain("a")}}), para("[!NOTE]")})}, al},
      {"extension off", "> [!NOTE]", {quote({para("[!NOTE]")})}},
  });
}

// The title replaces the marker paragraph, while the section's tags and the text between them must
// stay in order after it.
TEST(CommonmarkAlert, LaterHtmlContainersKeepTheirContent) {
  Extensions ext{Extension::Alerts, Extension::MarkdownInHtmlBlocks};
  // Each tag is a raw block of its own, without a line feed at its end.
  ast::Block raw_open = ast::RawBlock{ast::Format{"html"}, "<section>"};
  ast::Block raw_close = ast::RawBlock{ast::Format{"html"}, "</section>"};
  expect_cases({
      {"html element after the marker paragraph", "> [!NOTE]\n>\n> <section>\n> inside\n> </section>",
       {alert("note", "Note", {raw_open, plain("inside"), raw_close})}, ext},
  });
}

}  // namespace
