/*
 * Checks the pieces that make up the XHTML pages of a publication: the outer page shell, the title
 * page and cover page bodies, the built-in stylesheet and the CSS for highlighted code. The body
 * functions return markup fragments, and the shell takes such a fragment as a string and places it
 * between the body tags. EPUB 2 and EPUB 3 differ in doctype, head entries and the use of
 * epub:type, so most outputs are compared as exact text for both.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "velto-highlight/src/style.hpp"
#include "velto-writers/src/epub/pages.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::epub::pages {
namespace {

namespace ast = velto_ast::ast;
using html::testing::inlines;
using html::testing::words;

// Language and title are plain text and get escaped, quotes included in the attributes, while the
// body is already markup and passes through unchanged. The "../" prefix goes before the stylesheet
// paths, and links keep the order of the list, which matters for the CSS cascade. The style
// element is written even when there is no inline CSS.
TEST(EpubPages, Epub3Shell) {
  std::string page = xhtml_page(true, "en\"&", "a<b", "../", PageKind::Body,
                                {"stylesheet1.css", "extra.css"}, "", "<p>x</p>");
  EXPECT_EQ(page,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE html>\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
            "xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"en&quot;&amp;\" "
            "xml:lang=\"en&quot;&amp;\">\n"
            "<head>\n"
            "  <meta charset=\"utf-8\" />\n"
            "  <meta name=\"generator\" content=\"velto\" />\n"
            "  <title>a&lt;b</title>\n"
            "  <style>\n"
            "  </style>\n"
            "  <link rel=\"stylesheet\" type=\"text/css\" href=\"../styles/stylesheet1.css\" />\n"
            "  <link rel=\"stylesheet\" type=\"text/css\" href=\"../styles/extra.css\" />\n"
            "</head>\n"
            "<body epub:type=\"bodymatter\">\n"
            "<p>x</p>\n"
            "</body>\n"
            "</html>\n");
}

// The inline CSS is inserted without indentation and brings its own line end. An empty body adds
// no blank line between the body tags.
TEST(EpubPages, Epub2ShellAndBodyTags) {
  std::string page = xhtml_page(false, "en", "T", "", PageKind::Front, {}, ".a{}\n", "");
  EXPECT_EQ(page,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
            "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\" xml:lang=\"en\">\n"
            "<head>\n"
            "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
            "  <meta http-equiv=\"Content-Style-Type\" content=\"text/css\" />\n"
            "  <meta name=\"generator\" content=\"velto\" />\n"
            "  <title>T</title>\n"
            "  <style type=\"text/css\">\n"
            ".a{}\n"
            "  </style>\n"
            "</head>\n"
            "<body>\n"
            "</body>\n"
            "</html>\n");

  // These four cases, with the EPUB 3 body page and the EPUB 2 front page compared in full above,
  // cover the six combinations of version and page kind. The cover is marked by an id in both
  // versions. The epub:type attribute is limited to EPUB 3, whose shell is the one that declares
  // the epub namespace.
  struct Case {
    bool epub3;
    PageKind kind;
    const char* tag;
  } cases[] = {{true, PageKind::Front, "<body epub:type=\"frontmatter\">\n"},
               {true, PageKind::Cover, "<body id=\"cover\">\n"},
               {false, PageKind::Body, "<body>\n"},
               {false, PageKind::Cover, "<body id=\"cover\">\n"}};
  for (const auto& c : cases) {
    std::string p = xhtml_page(c.epub3, "en", "T", "", c.kind, {}, "", "b");
    // The body "b" has no line end of its own, so the expected newline before the closing tag is
    // added by the shell.
    EXPECT_NE(p.find(std::string("</head>\n") + c.tag + "b\n</body>"), std::string::npos) << p;
  }
}

// The wrapper follows different rules per version: EPUB 3 puts the lines inside a section, whereas
// EPUB 2 returns them bare and falls back to an empty div when there is nothing to show.
TEST(EpubPages, TitlePage) {
  metadata::BookMeta empty;
  EXPECT_EQ(title_page_body(true, empty),
            "<section epub:type=\"titlepage\" class=\"titlepage\">\n</section>");
  EXPECT_EQ(title_page_body(false, empty), "<div class=\"titlepage\"></div>");

  metadata::BookMeta full;
  full.title = inlines(ast::Emph{words("T")});
  // Set but empty is not the same as unset: this still yields an empty subtitle paragraph, while
  // the metadata without a subtitle yields none.
  full.subtitle = ast::Inlines{};
  // The role has no effect here; the editor B is listed as an author just like A.
  full.creators = {metadata::Creator{words("A"), "A", "aut", {}},
                   metadata::Creator{words("B"), "B", "edt", {}}};
  // Contributors are not shown on the title page, so this name must not turn up in the expected
  // lines.
  full.contributors = {metadata::Creator{words("Hidden"), "Hidden", {}, {}}};
  // Publisher and date are plain strings that need escaping, unlike the title, whose inlines are
  // rendered to markup.
  full.publisher = "P&Q";
  full.date = "<2020>";
  full.rights = words("R");
  std::string lines =
      "  <h1 class=\"title\"><em>T</em></h1>\n"
      "  <p class=\"subtitle\"></p>\n"
      "  <p class=\"author\">A</p>\n"
      "  <p class=\"author\">B</p>\n"
      "  <p class=\"publisher\">P&amp;Q</p>\n"
      "  <p class=\"date\">&lt;2020&gt;</p>\n"
      "  <div class=\"rights\">R</div>";
  EXPECT_EQ(title_page_body(true, full),
            "<section epub:type=\"titlepage\" class=\"titlepage\">\n" + lines + "\n</section>");
  EXPECT_EQ(title_page_body(false, full), lines);
}

TEST(EpubPages, CoverPage) {
  EXPECT_EQ(cover_page_body("../media/file0.png", 600, 800),
            "<div id=\"cover-image\">\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "version=\"1.1\" width=\"100%\" height=\"100%\" viewBox=\"0 0 600 800\" "
            "preserveAspectRatio=\"xMidYMid\">\n"
            "<image width=\"600\" height=\"800\" xlink:href=\"../media/file0.png\" />\n"
            "</svg>\n"
            "</div>");
  // A size is used just when both numbers are nonzero. With 10 by 0 a viewBox would have no
  // height, so the image is scaled by percentages instead, as for 0 by 0.
  for (auto [w, h] : {std::pair{0u, 0u}, std::pair{10u, 0u}}) {
    EXPECT_EQ(cover_page_body("../c.jpg", w, h),
              "<div id=\"cover-image\">\n"
              "<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"100%\" "
              "height=\"100%\" preserveAspectRatio=\"xMidYMid meet\">\n"
              "<image width=\"100%\" height=\"100%\" preserveAspectRatio=\"xMidYMid meet\" "
              "xlink:href=\"../c.jpg\" />\n"
              "</svg>\n"
              "</div>");
  }
}

TEST(EpubPages, DefaultStylesheet) {
  // Length and line count pin the complete text without repeating it; an edit to the stylesheet
  // has to update both numbers.
  EXPECT_EQ(DEFAULT_STYLESHEET.size(), 3090u);
  EXPECT_EQ(std::count(DEFAULT_STYLESHEET.begin(), DEFAULT_STYLESHEET.end(), '\n'), 121);
  EXPECT_TRUE(DEFAULT_STYLESHEET.starts_with(
      "/* Built-in stylesheet for a generated publication. */\n\n"
      "@namespace epub \"http://www.idpf.org/2007/ops\";\n\nbody {\n"));
  EXPECT_TRUE(DEFAULT_STYLESHEET.ends_with(
      "span.header-section-number::after { content: \" \"; }\n"));
}

// CSS is produced when two conditions meet: a theme is set and the page has a highlighted code
// block. A default-constructed theme is enough for the first. The class "source" does not count as
// "sourceCode".
TEST(EpubPages, ChapterHighlightCss) {
  velto_core::WriterOptions with_theme;
  with_theme.highlight.theme = velto_highlight::style::Theme{};
  velto_core::WriterOptions without;
  const std::string code = "<div class=\"sourceCode\" id=\"c\">";
  std::string css = chapter_highlight_css(code, with_theme);
  EXPECT_FALSE(css.empty());
  // The page shell puts its closing style tag directly after the CSS, so the text must end its own
  // last line.
  EXPECT_TRUE(css.ends_with("\n"));
  EXPECT_EQ(chapter_highlight_css("<pre class=\"source\">", with_theme), "");
  EXPECT_EQ(chapter_highlight_css(code, without), "");
}

}  // namespace
}  // namespace velto_writers::epub::pages
