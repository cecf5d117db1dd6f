/*
 * Tests the EPUB writer from its naming helpers up to whole books. The book tests build a small
 * AST document and options, pass them to `write_epub`, and read the resulting zip back into a
 * `Book`, whose entry order and text they compare. Most expectations search the package document,
 * `content.opf`, since the manifest and spine there have to agree with the stored files.
 * `DefaultLayout` fixes the basic entry order, and later tests count on positions in it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "velto-core/src/container/zip.hpp"
#include "velto-writers/src/epub/epub.hpp"
#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::epub {
namespace {

namespace ast = velto_ast::ast;
namespace zip = velto_core::container::zip;
using html::testing::blocks;
using html::testing::inlines;
using html::testing::para;
using html::testing::words;
using velto_core::Bytes;

// Pure helper functions, checked without writing a book. The extension is what follows the last
// dot of the last path component, in lower case, and both slashes separate components. So
// "a.d/file" has none, though its directory has a dot.
TEST(EpubNames, ExtensionsTypesAndPaths) {
  struct Ext {
    std::string_view name, ext;
  } exts[] = {{"a/b.PNG", "png"}, {"dir\\x.tar.gz", "gz"}, {"a.d/file", ""}, {"x.", ""}, {"", ""}};
  for (const Ext& c : exts) EXPECT_EQ(file_extension(c.name), c.ext) << c.name;

  // `image_media_type` takes a bare extension and tells case apart, so "PNG" is unknown to it,
  // while `font_media_type` takes a file name and ignores case. A caller with an image name should
  // go through `file_extension`, which lowers the case.
  EXPECT_EQ(image_media_type("jpeg"), "image/jpeg");
  EXPECT_EQ(image_media_type("svg"), "image/svg+xml");
  EXPECT_EQ(image_media_type("PNG"), "application/octet-stream");
  EXPECT_EQ(font_media_type("My_Font.TTF"), "font/ttf");
  EXPECT_EQ(font_media_type("f.woff2"), "font/woff2");
  EXPECT_EQ(font_media_type("f.eot"), "application/octet-stream");
  // Replacement works by character and not by byte: the space, the accented letter and the
  // exclamation mark each become one underscore, although the letter takes two bytes in UTF-8.
  EXPECT_EQ(safe_filename("My Font\u00e9!.ttf"), "My_Font__.ttf");

  for (std::string_view yes : {"C:\\x.png", "z:/y"}) EXPECT_TRUE(is_windows_drive_path(yes));
  for (std::string_view no : {"C:", "1:/x", "C:x", "http://x"}) EXPECT_FALSE(is_windows_drive_path(no));
  // An empty directory must add no slash, because a book without a subdirectory stores its files
  // at the root.
  EXPECT_EQ(join("", "a"), "a");
  EXPECT_EQ(join("EPUB", "a"), "EPUB/a");
}

TEST(EpubNames, TimestampText) {
  // The cases cover both sides of the epoch, the last second of a day, a leap day in a century
  // year, and the first and last moments of the four-digit years. The value -1 checks that
  // division rounds down, giving the day before and not a negative time.
  struct Case {
    std::int64_t seconds;
    std::string_view text;
  } cases[] = {{0, "1970-01-01T00:00:00Z"},      {1, "1970-01-01T00:00:01Z"},
               {86399, "1970-01-01T23:59:59Z"},  {-1, "1969-12-31T23:59:59Z"},
               {951782400, "2000-02-29T00:00:00Z"}, {-62135596800, "0001-01-01T00:00:00Z"},
               {253402300799, "9999-12-31T23:59:59Z"}};
  for (const Case& c : cases) EXPECT_EQ(timestamp_text(c.seconds), c.text) << c.seconds;
  // The extremes of the count must not overflow.
  EXPECT_FALSE(timestamp_text(std::numeric_limits<std::int64_t>::min()).empty());
  // Only the absence of a crash and of empty text is checked here, as such years have no agreed
  // form.
  EXPECT_FALSE(timestamp_text(std::numeric_limits<std::int64_t>::max()).empty());
}

// A written book read back from its zip. Entries stay in archive order, which the layout tests
// depend on.
struct Book {
  std::vector<zip::ZipEntry> entries;

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.name);
    return out;
  }
  // A missing entry gives a marker naming it, so a failed comparison tells which file was absent
  // and not just that the text was empty.
  std::string text(std::string_view name) const {
    for (const auto& e : entries)
      if (e.name == name) return std::string(e.data.begin(), e.data.end());
    return "<missing " + std::string(name) + ">";
  }
};

// `EXPECT_TRUE` records a failure but doesn't stop, so both results are checked again before use.
// A failed write or read gives an empty `Book`.
Book write(const ast::Document& doc, bool epub3, velto_core::WriterOptions options = {}) {
  auto bytes = write_epub(doc, epub3, options);
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return {};
  auto entries = zip::read(*bytes);
  EXPECT_TRUE(entries.has_value());
  return Book{entries ? *entries : std::vector<zip::ZipEntry>{}};
}

// An empty `id` stands for a heading without an identifier.
ast::Block header(std::int64_t level, std::string id, std::string_view text) {
  return ast::Header{level, ast::Attr{std::move(id), {}, {}}, words(text)};
}

// Two level 1 headings, which the writer splits into `ch001.xhtml` and `ch002.xhtml`.
ast::Document two_chapters() {
  ast::Document doc;
  doc.blocks = blocks(header(1, "one", "One"), para("a"), header(1, "two", "Two"), para("b"));
  return doc;
}

TEST(EpubWriter, DefaultLayout) {
  Book book = write(two_chapters(), true);
  // The order matters as well as the set: the EPUB container format wants `mimetype` to be the
  // first entry.
  EXPECT_EQ(book.names(),
            (std::vector<std::string>{"mimetype", "META-INF/container.xml",
                                      "META-INF/com.apple.ibooks.display-options.xml",
                                      "EPUB/content.opf", "EPUB/toc.ncx", "EPUB/nav.xhtml",
                                      "EPUB/text/title_page.xhtml", "EPUB/styles/stylesheet1.css",
                                      "EPUB/text/ch001.xhtml", "EPUB/text/ch002.xhtml"}));
  EXPECT_EQ(book.text("mimetype"), "application/epub+zip");
  EXPECT_EQ(book.text("META-INF/container.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
            "  <rootfiles>\n"
            "    <rootfile full-path=\"EPUB/content.opf\" "
            "media-type=\"application/oebps-package+xml\" />\n"
            "  </rootfiles>\n"
            "</container>\n");
  EXPECT_EQ(book.text("META-INF/com.apple.ibooks.display-options.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<display_options>\n"
            "  <platform name=\"*\">\n"
            "    <option name=\"specified-fonts\">true</option>\n"
            "  </platform>\n"
            "</display_options>\n");
  const std::string opf = book.text("EPUB/content.opf");
  // Neither the document nor the options give a date, so this fixed default is written and not the
  // current time. The comparison of two writes at the end of the test depends on that.
  EXPECT_NE(opf.find("<dc:date id=\"epub-date\">1970-01-01T00:00:01Z</dc:date>"), std::string::npos);
  // The document has no title, so its title page is in the spine but outside the linear reading
  // order.
  EXPECT_NE(opf.find("<itemref idref=\"title_page_xhtml\" linear=\"no\" />\n"
                     "    <itemref idref=\"ch001_xhtml\" />\n"
                     "    <itemref idref=\"ch002_xhtml\" />\n"),
            std::string::npos)
      << opf;
  EXPECT_NE(book.text("EPUB/text/ch002.xhtml").find("<title>ch002.xhtml</title>"), std::string::npos);
  // The link is relative to `nav.xhtml`, which lies beside the `text` directory, and it ends in
  // the heading's own identifier.
  EXPECT_NE(book.text("EPUB/nav.xhtml").find("href=\"text/ch002.xhtml#two\""), std::string::npos);
  // The same input gives the same bytes.
  EXPECT_EQ(write_epub(two_chapters(), true, {}), write_epub(two_chapters(), true, {}));
}

// Taking the blocks over writes the book that copying them writes: text
// before the first heading, nested and unidentified headings, numbered
// sections, a title with no blocks.
TEST(EpubWriter, TakingTheBlocksWritesTheSameBook) {
  ast::Document lead = two_chapters();
  lead.blocks.insert(lead.blocks.begin(), para("before"));
  ast::Document nested;
  // Two headings read "One" without an identifier, while a deeper one already carries "one". Both
  // ways of writing have to settle the identifiers alike.
  nested.blocks = blocks(header(1, "", "One"), para("a"), header(2, "", "Sub"), para("b"),
                         header(3, "one", "Deep"), para("c"), header(1, "", "One"));
  ast::Document titled;
  titled.meta.emplace("title", ast::MetaValue(ast::MetaInlines{words("My Book")}));
  struct Case {
    const char* name;
    ast::Document doc;
    bool number_sections;
  } cases[] = {{"two chapters", two_chapters(), false}, {"lead", lead, false},
               {"nested", nested, false},              {"nested, numbered", nested, true},
               {"title only", titled, false}};
  for (const Case& c : cases) {
    velto_core::WriterOptions options;
    options.number_sections = c.number_sections;
    // `write_epub_taking` works on the document it is given, so it gets a copy and `c.doc` stays
    // whole for the reference write below.
    ast::Document given = c.doc;
    auto taken = write_epub_taking(given, true, options);
    ASSERT_TRUE(taken.has_value()) << c.name;
    EXPECT_EQ(*taken, write_epub(c.doc, true, options)) << c.name;
    // Only the blocks may be taken. The metadata must be the same after the call, as a caller may
    // still read it.
    EXPECT_EQ(given.meta, c.doc.meta) << c.name;
  }
}

TEST(EpubWriter, Subdirectories) {
  // A trailing slash is dropped, and a name that is empty or made up of slashes puts the files at
  // the root of the archive.
  struct Case {
    std::string subdirectory;
    std::string opf_path;
  } cases[] = {{"OEBPS/", "OEBPS/content.opf"}, {"", "content.opf"}, {"//", "content.opf"}};
  for (const Case& c : cases) {
    velto_core::WriterOptions options;
    auto epub = std::make_shared<velto_core::EpubOptions>();
    epub->subdirectory = c.subdirectory;
    options.epub = epub;
    Book book = write(two_chapters(), true, options);
    // Index 3 is the package document, after `mimetype` and the two `META-INF` files, which don't
    // move with the subdirectory.
    EXPECT_EQ(book.names()[3], c.opf_path);
    EXPECT_NE(book.text("META-INF/container.xml").find("full-path=\"" + c.opf_path + "\""),
              std::string::npos);
  }
}

// Just the beginning of a PNG, with no pixel data. It is enough for the writer to recognise the
// type, and the tests also use it under names that don't say PNG.
Bytes png_bytes() {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
             0,    0,   0,   3,   0,    0,    0,    2};
  return b;
}

ast::Inline image(std::string url) {
  return ast::Image{ast::Attr{}, words("alt"), ast::Target{std::move(url), ""}};
}

TEST(EpubWriter, ImagesCoverAndFonts) {
  ast::Document doc;
  doc.meta["title"] = ast::MetaString{"T"};
  // The first five images use four media bag entries, with "a.png" used twice. The others aren't
  // in the bag: a relative path, a network address, an absolute path, a drive path, a data URL and
  // a fragment.
  doc.blocks = blocks(ast::Para{inlines(image("a.png"), image("b.jpg"), image("a.png"),
                                        image("photo"), image("raw"), image("pics/x.png"),
                                        image("http://h/x.png"), image("/abs.png"),
                                        image("C:\\x.png"), image("data:image/png;base64,AA"),
                                        image("#frag"))});
  auto media = std::make_shared<velto_core::media::MediaBag>();
  media->insert("a.png", "image/png", png_bytes());
  media->insert("b.jpg", "image/jpeg", {0xFF, 0xD8, 0xFF});
  media->insert("photo", "image/png", png_bytes());
  // With neither a type nor an extension to go by, this becomes `file3.bin` with the general
  // binary type.
  media->insert("raw", "", {1, 2});
  auto epub = std::make_shared<velto_core::EpubOptions>();
  // A PNG named as a JPEG is declared as what it is.
  epub->cover_image = {"cover.jpg", png_bytes()};
  // The directory is dropped and the space replaced, giving `fonts/My_Font.TTF`. The extension
  // keeps its case in the name, yet the type is still found.
  epub->assets.push_back({"dir\\My Font.TTF", {7}});
  velto_core::WriterOptions options;
  options.media = media;
  options.epub = epub;

  Book book = write(doc, true, options);
  std::vector<std::string> names = book.names();
  // Skips the eight entries that `DefaultLayout` lists before its chapters, from `mimetype` to the
  // stylesheet.
  const std::vector<std::string> tail(names.begin() + 8, names.end());
  // Numbers follow first use, and the repeated "a.png" keeps `file0.png`. "photo" has the same
  // bytes but gets a file of its own, so files are shared by path and not by content. The cover is
  // numbered after the images in the text.
  EXPECT_EQ(tail, (std::vector<std::string>{"EPUB/media/file0.png", "EPUB/media/file1.jpg",
                                            "EPUB/media/file2.png", "EPUB/media/file3.bin",
                                            "EPUB/media/file4.png", "EPUB/text/cover.xhtml",
                                            "EPUB/text/ch001.xhtml", "EPUB/fonts/My_Font.TTF"}));
  const std::string opf = book.text("EPUB/content.opf");
  // Manifest ids are the file names with the dot turned into an underscore, and the cover metadata
  // has to name the same id as the cover's item. The document has a title, so the title page is
  // linear here.
  for (std::string_view item :
       {"<item properties=\"cover-image\" id=\"file4_png\" href=\"media/file4.png\" "
        "media-type=\"image/png\" />",
        "<item id=\"file1_jpg\" href=\"media/file1.jpg\" media-type=\"image/jpeg\" />",
        "<item id=\"file3_bin\" href=\"media/file3.bin\" media-type=\"application/octet-stream\" />",
        "<item id=\"My_Font_TTF\" href=\"fonts/My_Font.TTF\" media-type=\"font/ttf\" />",
        "<item id=\"cover_xhtml\" href=\"text/cover.xhtml\" media-type=\"application/xhtml+xml\" "
        "properties=\"svg\" />",
        "<meta name=\"cover\" content=\"file4_png\" />",
        "<spine toc=\"ncx\">\n    <itemref idref=\"cover_xhtml\" />\n"
        "    <itemref idref=\"title_page_xhtml\" linear=\"yes\" />"})
    EXPECT_NE(opf.find(item), std::string::npos) << item << "\n" << opf;

  // Chapters lie in `EPUB/text`, so stored media are reached through `../media`. Data URLs and
  // fragments stay as they were.
  const std::string ch = book.text("EPUB/text/ch001.xhtml");
  for (std::string_view src :
       {"src=\"../media/file0.png\"", "src=\"../media/file1.jpg\"", "src=\"../media/file2.png\"",
        "src=\"../media/file3.bin\"", "src=\"data:image/png;base64,AA\"", "src=\"#frag\"",
        "href=\"http://h/x.png\""})
    EXPECT_NE(ch.find(src), std::string::npos) << src << "\n" << ch;
  // Files the book does not hold are shown by their descriptions, and one
  // from the network is linked to.
  for (std::string_view src : {"pics/x.png", "src=\"http://h/x.png\"", "abs.png", "C:"})
    EXPECT_EQ(ch.find(src), std::string::npos) << src << "\n" << ch;
  EXPECT_NE(book.text("EPUB/text/cover.xhtml").find("../media/file4.png"), std::string::npos);

  // EPUB 2 drops the manifest properties of the cover image.
  Book two = write(doc, false, options);
  // For EPUB 3 the `properties` attribute comes before the `id`, so finding the item with `id`
  // first shows that it's gone.
  EXPECT_NE(two.text("EPUB/content.opf")
                .find("<item id=\"file4_png\" href=\"media/file4.png\" media-type=\"image/png\" />"),
            std::string::npos);
}

TEST(EpubWriter, CoverTypeKeepsNameWithoutKnownSignature) {
  auto epub = std::make_shared<velto_core::EpubOptions>();
  // These bytes match no signature the writer knows, so the type comes from the name. Compare the
  // "cover.jpg" above, where the content overrides the name. With no other images the cover is
  // `file0`.
  epub->cover_image = {"c.svg", {'<', 's', 'v', 'g', '/', '>'}};
  velto_core::WriterOptions options;
  options.epub = epub;
  Book book = write(ast::Document{}, true, options);
  EXPECT_NE(book.text("EPUB/content.opf").find("href=\"media/file0.svg\" media-type=\"image/svg+xml\""),
            std::string::npos);
}

TEST(EpubWriter, TitlePageSpineEntry) {
  // The title page is linear when there is a title, or when nothing else is in the spine, as
  // otherwise no entry would be linear. Without a title, a chapter or the contents page after it
  // is enough to make it "no".
  struct Case {
    bool title;
    bool chapters;
    bool toc;
    bool epub3;
    std::string_view spine;
  } cases[] = {
      {false, true, false, true, "<itemref idref=\"title_page_xhtml\" linear=\"no\" />\n    <itemref idref=\"ch001_xhtml\" />"},
      {false, false, false, true, "<itemref idref=\"title_page_xhtml\" linear=\"yes\" />\n  </spine>"},
      {false, false, true, false, "<itemref idref=\"title_page_xhtml\" linear=\"no\" />\n    <itemref idref=\"nav\" />"},
      {true, true, true, true, "<itemref idref=\"title_page_xhtml\" linear=\"yes\" />\n    <itemref idref=\"nav\" />"},
  };
  for (const Case& c : cases) {
    ast::Document doc;
    if (c.title) doc.meta["title"] = ast::MetaString{"T"};
    // A single paragraph without a heading is enough to produce `ch001.xhtml`.
    if (c.chapters) doc.blocks = blocks(para("x"));
    velto_core::WriterOptions options;
    options.toc = c.toc;
    const std::string opf = write(doc, c.epub3, options).text("EPUB/content.opf");
    EXPECT_NE(opf.find(c.spine), std::string::npos) << opf;
    // nav.xhtml is stored and listed for EPUB 2 too.
    EXPECT_NE(opf.find("<item id=\"nav\" href=\"nav.xhtml\""), std::string::npos);
  }
}

}  // namespace
}  // namespace velto_writers::epub
