/*
 * Checks how a table of contents is gathered from a sectioned document and written out twice, as
 * the NCX file and as the XHTML navigation page. Collecting turns nested section Divs into a tree
 * of TocEntry values, taking file names from an id-to-file map, and the two writers then walk such
 * a tree. Small builders supply metadata and a fixed entry tree shared by both writer tests, so
 * the two outputs can be compared for the same input. The last test covers copying, comparing and
 * destroying the entry tree itself at extreme depth.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/epub/navigation.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::epub::navigation {
namespace {

using html::testing::blocks;
using html::testing::inlines;
using html::testing::para;
using html::testing::words;

// Builds a section Div whose first block is its heading. The heading is level 1 whatever the
// classes say, so a test that depends on depth shows that the level comes from the "levelN" class
// and not from the Header.
ast::Block section(std::string id, std::vector<std::string> classes, ast::Inlines heading,
                   ast::Blocks rest = {}) {
  ast::Blocks content;
  // The id is copied here because the Div's own attributes take it by move afterwards; swapping
  // the two would leave one of them empty.
  content.push_back(ast::Header{1, ast::Attr{id, {}, {}}, std::move(heading)});
  for (ast::Block& b : rest) content.push_back(std::move(b));
  return ast::Div{ast::Attr{std::move(id), std::move(classes), {}}, std::move(content)};
}

// Flattens a tree into one string per entry, parents before children. Each return from the
// recursion puts one more space in front, so a grandchild such as c comes out as "  c@".
std::vector<std::string> ids(const std::vector<TocEntry>& entries) {
  std::vector<std::string> out;
  for (const TocEntry& e : entries) {
    out.push_back(e.id + "@" + e.file);
    for (const std::string& c : ids(e.children)) out.push_back(" " + c);
  }
  return out;
}

TEST(EpubNavigation, CollectLevelsAndDepth) {
  ast::Blocks doc = blocks(
      para("not a section"),
      section("a", {"section", "level1"}, words("A"),
              blocks(section("b", {"section", "level2"}, words("B"),
                             blocks(section("c", {"section", "level3"}, words("C")))),
                     section("d", {"section", "level02"}, words("D")),
                     section("e", {"section", "level-2"}, words("E")),
                     section("f", {"section", "level+2"}, words("F")),
                     section("g", {"section", "level99999999999999999999", "level4"}, words("G")),
                     ast::Div{ast::Attr{"plain", {}, {}},
                              blocks(section("hidden", {"section"}, words("H")))})));
  // Sections c to f are left out of the map on purpose: an id without a known file still yields an
  // entry, with an empty file name, hence "c@".
  IdFiles files{{"a", "ch001.xhtml"}, {"b", "ch002.xhtml"}};
  // At depth 3 the classes "level02" and "level+2" both pass, and g, which carries an overlong
  // number and "level4", does not. At depth 1 the sign matters: "level-2" counts as minus 2 and e
  // stays, while "level+2" counts as 2 and f goes along with b and d. Entry e moves up to no other
  // parent; it remains a child of a.
  EXPECT_EQ(ids(collect(doc, files, 3)),
            (std::vector<std::string>{"a@ch001.xhtml", " b@ch002.xhtml", "  c@", " d@", " e@",
                                      " f@"}));
  // Depth 1 drops level-2 sections together with their children.
  EXPECT_EQ(ids(collect(doc, files, 1)), (std::vector<std::string>{"a@ch001.xhtml", " e@"}));
  EXPECT_EQ(collect(doc, files, 3).front().label, words("A"));
}

// Sets the plain title text and leaves the formatted title unset. The identifier "urn:x" is the
// value expected later in the NCX "dtb:uid" entry.
metadata::BookMeta meta_titled(std::string title) {
  metadata::BookMeta meta;
  meta.title_text = std::move(title);
  meta.language = "en";
  meta.identifiers.push_back({"urn:x", std::nullopt});
  return meta;
}

std::vector<TocEntry> sample_entries() {
  // The label mixes the parts a writer must treat specially: a section number span, the space
  // after it, a link and a footnote.
  ast::Inlines numbered = inlines(
      ast::Span{ast::Attr{"", {"header-section-number"}, {}}, words("1")}, ast::Space{},
      ast::Link{ast::Attr{}, words("Go"), ast::Target{"#x", ""}},
      ast::Note{blocks(para("n"))});
  std::vector<TocEntry> entries;
  entries.push_back(TocEntry{"one", numbered, "ch001.xhtml",
                             {TocEntry{"two", words("a<b"), "ch001.xhtml", {}}}});
  // An entry with neither label nor file shows the fallbacks: the NCX text stays empty, the
  // navigation page prints UNTITLED, and both link to "text/#three".
  entries.push_back(TocEntry{"three", {}, "", {}});
  return entries;
}

// The first metadata argument names the book in docTitle, while the title page point has an empty
// label, as the second one has no title. Points are numbered in reading order across nesting
// levels: 0 for the title page, 1 for "one", 2 for its child "two", 3 for "three". The label
// becomes plain text, so the link shrinks to "Go" and the footnote vanishes.
TEST(EpubNavigation, Ncx) {
  EXPECT_EQ(toc_ncx(meta_titled("Book"), meta_titled(""), sample_entries(), "file0_png"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ncx version=\"2005-1\" xmlns=\"http://www.daisy.org/z3986/2005/ncx/\">\n"
            "  <head>\n"
            "    <meta name=\"dtb:uid\" content=\"urn:x\" />\n"
            "    <meta name=\"dtb:depth\" content=\"1\" />\n"
            "    <meta name=\"dtb:totalPageCount\" content=\"0\" />\n"
            "    <meta name=\"dtb:maxPageNumber\" content=\"0\" />\n"
            "    <meta name=\"cover\" content=\"file0_png\" />\n"
            "  </head>\n"
            "  <docTitle>\n"
            "    <text>Book</text>\n"
            "  </docTitle>\n"
            "  <navMap>\n"
            "    <navPoint id=\"navPoint-0\">\n"
            "      <navLabel>\n"
            "        <text></text>\n"
            "      </navLabel>\n"
            "      <content src=\"text/title_page.xhtml\" />\n"
            "    </navPoint>\n"
            "    <navPoint id=\"navPoint-1\">\n"
            "      <navLabel>\n"
            "        <text>1 Go</text>\n"
            "      </navLabel>\n"
            "      <content src=\"text/ch001.xhtml#one\" />\n"
            "      <navPoint id=\"navPoint-2\">\n"
            "        <navLabel>\n"
            "          <text>a&lt;b</text>\n"
            "        </navLabel>\n"
            "        <content src=\"text/ch001.xhtml#two\" />\n"
            "      </navPoint>\n"
            "    </navPoint>\n"
            "    <navPoint id=\"navPoint-3\">\n"
            "      <navLabel>\n"
            "        <text></text>\n"
            "      </navLabel>\n"
            "      <content src=\"text/#three\" />\n"
            "    </navPoint>\n"
            "  </navMap>\n"
            "</ncx>\n");
}

std::string body_of(const std::string& page) {
  auto start = page.find("<body");
  // Skips the rest of the body tag's line, so attributes on the tag don't matter. If no body tag
  // is found, npos plus 1 wraps to 0 and the text from the start of the page is returned, which
  // makes the mismatch readable in the failure output.
  start = page.find('\n', start) + 1;
  return page.substr(start, page.rfind("</body>") - start);
}

// The two titles go to different places: "B&k" heads the visible list, while the empty title of
// the second metadata leaves the page's title element at UNTITLED. Labels sit inside an anchor
// here, and anchors may not nest, so the link in the label is reduced to its text.
TEST(EpubNavigation, NavDocumentEpub3) {
  std::string page = nav_xhtml(true, meta_titled("B&k"), meta_titled(""), sample_entries(), true,
                               true, {"stylesheet1.css"}, std::nullopt);
  EXPECT_EQ(body_of(page),
            "<nav epub:type=\"toc\" role=\"doc-toc\" id=\"toc\"><h1 id=\"toc-title\">B&amp;k</h1>"
            "<ol class=\"toc\"><li id=\"toc-li-1\"><a href=\"text/ch001.xhtml#one\">"
            "<span class=\"section-header-number\">1</span>\u00a0Go</a>"
            "<ol class=\"toc\"><li id=\"toc-li-2\"><a href=\"text/ch001.xhtml#two\">a&lt;b</a></li>"
            "</ol></li><li id=\"toc-li-3\"><a href=\"text/#three\">UNTITLED</a></li></ol></nav>\n"
            "<nav epub:type=\"landmarks\" id=\"landmarks\" hidden=\"hidden\">\n"
            "  <ol>\n"
            "    <li>\n"
            "      <a href=\"text/title_page.xhtml\" epub:type=\"titlepage\">Title Page</a>\n"
            "    </li>\n"
            "    <li>\n"
            "      <a href=\"text/cover.xhtml\" epub:type=\"cover\">Cover</a>\n"
            "    </li>\n"
            "    <li>\n"
            "      <a href=\"#toc\" epub:type=\"toc\">Table of Contents</a>\n"
            "    </li>\n"
            "  </ol>\n"
            "</nav>\n");
  EXPECT_NE(page.find("<title>UNTITLED</title>"), std::string::npos) << page;
  // The stylesheet path has no "../" because it is relative to the navigation page, whose own
  // links into "text/" show that it lies above that folder.
  EXPECT_NE(page.find("href=\"styles/stylesheet1.css\""), std::string::npos) << page;
}

// With no entries the list still gets one item, pointing to the title page, since an ordered list
// in XHTML 1.1 needs at least one item. EPUB 2 output uses a plain div and has no landmarks. The
// NCX gets no numbered point after the title page, and no cover meta without a cover id.
TEST(EpubNavigation, NavDocumentWithoutEntriesEpub2) {
  std::string page =
      nav_xhtml(false, meta_titled(""), meta_titled(""), {}, false, false, {}, std::nullopt);
  EXPECT_EQ(body_of(page),
            "<div id=\"toc\"><h1 id=\"toc-title\">UNTITLED</h1><ol class=\"toc\">"
            "<li id=\"toc-li-1\"><a href=\"text/title_page.xhtml\">UNTITLED</a></li></ol></div>\n");
  std::string ncx = toc_ncx(meta_titled(""), meta_titled(""), {}, std::nullopt);
  EXPECT_EQ(ncx.find("navPoint-1"), std::string::npos);
  EXPECT_EQ(ncx.find("name=\"cover\""), std::string::npos);
}

// The document's own title wins, then the fallback, then UNTITLED; a fallback of "-" counts as
// none. The first metadata is titled "Merged" so that taking the title from the wrong argument
// would fail all four cases.
TEST(EpubNavigation, PageTitle) {
  struct Case {
    std::string doc_title;
    std::optional<std::string> fallback;
    std::string expected;
  } cases[] = {
      {"", std::nullopt, "UNTITLED"}, {"Doc", "Fb", "Doc"}, {"", "Fb", "Fb"}, {"", "-", "UNTITLED"}};
  for (const Case& c : cases) {
    std::string page = nav_xhtml(true, meta_titled("Merged"), meta_titled(c.doc_title), {}, false,
                                 false, {}, c.fallback);
    EXPECT_NE(page.find("<title>" + c.expected + "</title>"), std::string::npos) << page;
  }
}

// The rewrite has to reach inside Emph and Quoted. The number span's class is renamed in its place
// in the list, with the id "i", the class "a" and the key-value pair kept; the link is replaced by
// its content and the note is dropped.
TEST(EpubNavigation, LabelInlines) {
  // Only a Space right after a number span turns into a no-break space.
  ast::Inlines in = inlines(
      ast::Emph{inlines(ast::Span{ast::Attr{"i", {"a", "header-section-number"}, {{"k", "v"}}},
                                  words("2")},
                        ast::Space{}, ast::Str{"x"}, ast::Space{})},
      ast::Quoted{ast::QuoteType::SingleQuote,
                  inlines(ast::Link{ast::Attr{}, inlines(ast::Note{}, ast::Str{"q"}),
                                    ast::Target{"u", ""}})});
  ast::Inlines expected = inlines(
      ast::Emph{inlines(ast::Span{ast::Attr{"i", {"a", "section-header-number"}, {{"k", "v"}}},
                                  words("2")},
                        ast::Str{"\u00a0"}, ast::Str{"x"}, ast::Space{})},
      ast::Quoted{ast::QuoteType::SingleQuote, inlines(ast::Str{"q"})});
  EXPECT_EQ(nav_label_inlines(in), expected);
}

// A chain of a million entries, each the only child of the one before.
TocEntry chain(std::size_t depth, std::string leaf) {
  TocEntry entry{std::move(leaf), words("x"), "ch001.xhtml", {}};
  for (std::size_t i = 0; i < depth; ++i) {
    std::vector<TocEntry> children;
    // The child is moved into the vector with push_back because a braced vector initializer would
    // copy it, and copying the growing tree at each step would make the work quadratic.
    children.push_back(std::move(entry));
    // Wraps the tree built so far, so the leaf given at the start ends up innermost and the result
    // has depth + 1 entries.
    entry = TocEntry{"s" + std::to_string(i % 7), {}, "ch001.xhtml", std::move(children)};
  }
  return entry;
}

// A million nested entries would overflow a usual stack if copy, comparison or destruction called
// itself once per level.
TEST(EpubNavigation, DeepEntryTreesCopyCompareAndDropWithoutRecursion) {
  constexpr std::size_t kDeep = 1'000'000;
  const TocEntry a = chain(kDeep, "leaf");
  TocEntry copy = a;
  EXPECT_TRUE(copy == a);
  // This tree differs from the first in its innermost id alone, so the comparison must go all the
  // way down to find it. The temporary is destroyed at the end of the statement, which tests the
  // deep drop as well.
  EXPECT_FALSE(chain(kDeep, "other") == a);
  // One level less shifts the repeating ids too: the outermost entry is "s6" here and "s0" in the
  // full chain.
  EXPECT_FALSE(chain(kDeep - 1, "leaf") == a);

  const TocEntry* bottom = &copy;
  while (!bottom->children.empty()) bottom = &bottom->children.front();
  EXPECT_EQ(bottom->id, "leaf");
  // Assignment over a tree that is already a million deep has to release the old entries as well
  // as copy the new ones.
  copy = a;
  EXPECT_TRUE(copy == a);
}

}  // namespace
}  // namespace velto_writers::epub::navigation
