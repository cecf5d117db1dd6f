/*
 * Checks HTML output from whole conversions down to single writer calls. Most tests pass a few
 * JSON blocks through a helper that wraps them in a document and converts it, then compare the
 * exact markup for the HTML names or for one changed option. Others ask the registered writers
 * about their properties, or call the metadata rendering directly, because it escapes text
 * differently from the body. The final test starts from Markdown instead, joining a reader to the
 * same writer.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/html/html.hpp"
#include "velto/src/convert.hpp"
#include "velto/src/registry.hpp"

namespace velto {
namespace {

namespace ast = velto_ast::ast;
using velto_core::as_bytes;

// Takes the blocks as comma-separated JSON objects without the enclosing brackets. Errors are
// returned as text, so a failed conversion appears in the comparison instead of ending the test.
std::string to_html(std::string_view to, std::string_view blocks_json,
                    velto_core::WriterOptions options = {}) {
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[)" +
                     std::string(blocks_json) + "]}";
  auto out = convert("json", to, as_bytes(json), {}, options);
  if (!out) return "error: " + out.error().message();
  return std::get<std::string>(*out);
}

TEST(HtmlConvert, JsonToEveryHtmlName) {
  const std::string_view doc =
      R"({"t":"Header","c":[2,["top",["c"],[["k","v"]]],[{"t":"Str","c":"Hi"}]]},)"
      R"({"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Note","c":[{"t":"Para","c":[{"t":"Str","c":"n"}]}]}]})";
  const std::string html5 =
      "<h2 class=\"c\" data-k=\"v\" id=\"top\">Hi</h2>\n"
      "<p>a<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\" role=\"doc-noteref\"><sup>1</sup>"
      "</a></p>\n<section id=\"footnotes\" class=\"footnotes footnotes-end-of-document\" "
      "role=\"doc-endnotes\">\n<hr />\n<ol>\n<li id=\"fn1\"><p>n<a href=\"#fnref1\" "
      "class=\"footnote-back\" role=\"doc-backlink\">\u21A9\uFE0E</a></p></li>\n</ol>\n</section>";
  // At the default width the long paragraph would be wrapped; 500 columns keep the expected
  // strings free of extra line breaks.
  velto_core::WriterOptions wide;
  wide.columns = 500;
  EXPECT_EQ(to_html("html", doc, wide), html5);
  EXPECT_EQ(to_html("html5", doc, wide), html5);
  // The same document without HTML5 features: the data-k attribute and the role attributes are
  // gone, and the notes sit in a div instead of a section.
  EXPECT_EQ(to_html("html4", doc, wide),
            "<h2 class=\"c\" id=\"top\">Hi</h2>\n"
            "<p>a<a href=\"#fn1\" class=\"footnote-ref\" id=\"fnref1\"><sup>1</sup></a></p>\n"
            "<div class=\"footnotes footnotes-end-of-document\">\n<hr />\n<ol>\n<li id=\"fn1\">"
            "<p>n<a href=\"#fnref1\" class=\"footnote-back\">\u21A9\uFE0E</a></p></li>\n</ol>\n"
            "</div>");
}

TEST(HtmlConvert, OptionsReachTheRenderer) {
  const std::string_view math = R"({"t":"Plain","c":[{"t":"Math","c":[{"t":"InlineMath"},"x"]}]})";
  velto_core::WriterOptions katex;
  // With KaTeX the span holds the bare TeX; the default method keeps the \( \) delimiters around
  // it.
  katex.math = velto_core::MathMethod::katex("");
  EXPECT_EQ(to_html("html5", math, katex), "<span class=\"math inline\">x</span>");
  EXPECT_EQ(to_html("html5", math), "<span class=\"math inline\">\\(x\\)</span>");

  std::string words;
  // Thirty words of four letters with spaces make 150 characters, enough to need wrapping at the
  // default width.
  for (int i = 0; i < 30; ++i) words += R"({"t":"Str","c":"word"},{"t":"Space"},)";
  words += R"({"t":"Str","c":"end"})";
  std::string para = R"({"t":"Para","c":[)" + words + "]}";
  // 72 columns by default; "none" keeps the paragraph on one line.
  std::string wrapped = to_html("html5", para);
  // The opening "<p>word" takes 7 characters and each further word 5 with its space, so 7 + 13 * 5
  // = 72. One more word would reach 77, so the break falls here.
  EXPECT_EQ(wrapped.find('\n'), 72u);  // "<p>word" and 13 more words
  velto_core::WriterOptions none;
  none.wrap = velto_core::WrapMode::None;
  EXPECT_EQ(to_html("html5", para, none).find('\n'), std::string::npos);
}

// The three names must give identical answers. Callers choose their path by these: here sections
// are numbered in the document, not by the template, and the template does not build the table of
// contents.
TEST(HtmlConvert, WriterAnswers) {
  for (std::string_view name : {"html", "html5", "html4"}) {
    auto w = registry::any_writer_for(name);
    ASSERT_TRUE(w.has_value()) << name;
    const velto_core::Writer* writer = w->text();
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->meta_var_style(), velto_core::MetaVarStyle::Html);
    EXPECT_FALSE(writer->meta_blocks_as_inlines());
    EXPECT_FALSE(writer->body_ends_with_newline());
    EXPECT_FALSE(writer->template_builds_toc());
    EXPECT_TRUE(writer->toc_link_anchors());
    EXPECT_FALSE(writer->template_numbers_sections());
    EXPECT_TRUE(writer->number_sections_in_document());
  }
}

// Page templates put metadata into attribute values, so a quote in an
// author's name must not end the attribute; the body keeps its quotes.
TEST(HtmlConvert, MetadataRenderingEscapesQuotes) {
  // Calls the writers directly to reach the metadata functions on their own, for inlines with one
  // class and for blocks with the other.
  velto_writers::html::HtmlWriter writer;
  ast::Inlines name;
  name.push_back(ast::Str{"Jo \"JJ\" <Smith>"});
  auto inl = writer.render_meta_inlines(name, {});
  ASSERT_TRUE(inl.has_value());
  EXPECT_EQ(*inl, "Jo &quot;JJ&quot; &lt;Smith&gt;");
  ast::Blocks blocks;
  blocks.push_back(ast::Para{name});
  auto blk = velto_writers::html::Html4Writer{}.render_meta_blocks(blocks, {});
  ASSERT_TRUE(blk.has_value());
  EXPECT_EQ(*blk, "<p>Jo &quot;JJ&quot; &lt;Smith&gt;</p>");
  // The same kind of quote in body text comes out unescaped.
  EXPECT_EQ(to_html("html5", R"({"t":"Plain","c":[{"t":"Str","c":"\"q\""}]})"), "\"q\"");
}

}  // namespace
}  // namespace velto

namespace velto {
namespace {

// Block structure only: the Markdown reader does not parse inlines yet.
TEST(HtmlConvert, MarkdownToHtml5) {
  // The text has characters that need escaping but no inline markup. The line break inside the
  // paragraph becomes a space because the joined line fits the default width.
  const std::string md =
      "# Hi there\n\nSome text & a<b\nover two lines.\n\n"
      "- one\n- two\n\n```\ncode & more\n```\n\n> quoted\n";
  auto out = convert("commonmark", "html5", as_bytes(md), {}, {});
  ASSERT_TRUE(out.has_value()) << out.error().message();
  EXPECT_EQ(std::get<std::string>(*out),
            "<h1>Hi there</h1>\n"
            "<p>Some text &amp; a&lt;b over two lines.</p>\n"
            "<ul>\n<li>one</li>\n<li>two</li>\n</ul>\n"
            "<pre><code>code &amp; more</code></pre>\n"
            "<blockquote>\n<p>quoted</p>\n</blockquote>");
}

}  // namespace
}  // namespace velto
