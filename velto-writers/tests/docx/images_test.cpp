/*
 * Makes tiny PNG files in memory, puts them into a media bag and checks how pictures that refer to
 * them are written. The header fields of each PNG give its natural size, which the size attributes
 * of the image then override or scale. Other tests follow one picture through the package, from
 * the drawing in the body to its relationship, media part and content type. A picture whose bytes
 * are not in the bag falls back to its description.
 */
#include <gtest/gtest.h>

#include "velto-core/src/media.hpp"
#include "velto-writers/tests/docx/support.hpp"

namespace velto_writers::docx::testing {
namespace {

using velto_core::Bytes;

// Writes the highest byte first, as PNG requires: 1000 becomes 00 00 03 E8.
void put_be(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The length counts the body only, not the four type bytes. The checksum is written as zero, so
// these files suit only a reader that does not verify it.
void chunk(Bytes& png, std::string_view type, const Bytes& body) {
  put_be(png, static_cast<std::uint32_t>(body.size()));
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), body.begin(), body.end());
  put_be(png, 0);
}

// The headers of a PNG of the given size, with a resolution in dots per
// metre when given.
Bytes png(std::uint32_t w, std::uint32_t h, std::optional<std::uint32_t> per_metre = std::nullopt) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be(ihdr, w);
  put_be(ihdr, h);
  // Five more bytes after the two sizes complete the 13 that IHDR must have.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  // The resolution is the same on both axes, and the closing 1 says that it is per metre. PNG
  // wants this chunk ahead of the image data.
  if (per_metre) {
    Bytes phys;
    put_be(phys, *per_metre);
    put_be(phys, *per_metre);
    phys.push_back(1);
    chunk(out, "pHYs", phys);
  }
  chunk(out, "IDAT", {1, 2, 3});
  chunk(out, "IEND", {});
  return out;
}

// The description is the same for each picture, so tests can look for "alt text" in the output.
ast::Inline image(std::string url, std::vector<std::pair<std::string, std::string>> attrs = {},
                  std::string title = "") {
  return ast::Image{ast::make_attr("", {}, std::move(attrs)), words("alt text"), ast::Target{std::move(url), std::move(title)}};
}

// The names are the keys that image URLs are looked up by; a URL left out of the list makes a
// missing picture.
velto_core::WriterOptions with_media(std::vector<std::pair<std::string, Bytes>> items) {
  auto bag = std::make_shared<velto_core::media::MediaBag>();
  for (auto& [name, data] : items) bag->insert(name, "image/png", std::move(data));
  velto_core::WriterOptions options;
  options.media = bag;
  return options;
}

// Returns the first extent element whole, or an empty string when no picture was drawn; the 2
// takes in the closing "/>".
std::string extent(const std::string& body) {
  const auto at = body.find("<wp:extent ");
  return at == std::string::npos ? "" : body.substr(at, body.find("/>", at) + 2 - at);
}

// Extents are in EMU, 914400 to the inch, so a pixel at 96 per inch is 9525. A percentage is taken
// of a text width of 5334000: 50 % gives 2667000. The narrow picture is only 100 pixels wide, so
// the same percentage stops at its natural 952500.
TEST(DocxImages, Extents) {
  // 3780 dots per metre times 0.0254 is about 96 dots per inch.
  const auto dpi96 = 3780;  // dots per metre
  auto options = with_media({{"wide.png", png(1000, 500, dpi96)}, {"narrow.png", png(100, 50, dpi96)},
                             {"plain.png", png(100, 50)}, {"tiny.png", png(2, 1)}});
  struct Case {
    const char* what;
    ast::Inline img;
    // With one side given, the other follows the picture's proportions: a width of 1.5 pixels is
    // 14287.5, written as 14288, and half of it, 7143.75, as 7144. With both given the proportions
    // may change, except beside a percentage, where the height of 1px is ignored. A width in an
    // unknown unit counts as not given.
    std::string expected;
  } cases[] = {
      {"inches", image("plain.png", {{"width", "1in"}, {"height", " 0.5in "}}), "cx=\"914400\" cy=\"457200\""},
      {"pixels, halves away from zero", image("tiny.png", {{"width", "1.5"}}), "cx=\"14288\" cy=\"7144\""},
      {"a percentage", image("wide.png", {{"width", " 50 %"}, {"height", "1px"}}), "cx=\"2667000\" cy=\"1333500\""},
      {"a percentage past the natural width", image("narrow.png", {{"width", "50%"}}), "cx=\"952500\" cy=\"476250\""},
      {"no resolution counts 72 per inch", image("plain.png"), "cx=\"1270000\" cy=\"635000\""},
      {"an unknown unit", image("plain.png", {{"width", "10em"}}), "cx=\"1270000\" cy=\"635000\""},
      {"only a height", image("plain.png", {{"height", "25px"}}), "cx=\"476250\" cy=\"238125\""},
      {"other units", image("plain.png", {{"width", "2.54cm"}, {"height", "72pt"}}), "cx=\"914400\" cy=\"914400\""},
  };
  for (Case& c : cases)
    EXPECT_EQ(extent(write_blocks(blocks(ast::Para{inlines(std::move(c.img))}), options).body()),
              "<wp:extent " + c.expected + " />")
        << c.what;
}

TEST(DocxImages, DrawingNumbersAndParts) {
  auto options = with_media({{"a.png", png(10, 10)}});
  ast::Inline link = ast::Link{ast::make_attr(), words("l"), ast::Target{"http://x", ""}};
  Package pkg = write_blocks(blocks(ast::Para{inlines(image("missing.png"), image("a.png", {}, "T"), link,
                                                      image("data:im/../x\";base64,AAAA"))}),
                             options);
  const std::string body = pkg.body();
  // The missing picture writes its description and takes no number.
  EXPECT_TRUE(body.starts_with("<w:p>" + ppr("FirstParagraph") + run("alt text") + "<w:r><w:drawing>")) << body;
  EXPECT_NE(body.find("<wp:docPr id=\"10\" name=\"Picture\" descr=\"alt text\" title=\"T\" />"), std::string::npos);
  EXPECT_NE(body.find("<pic:cNvPr id=\"11\" name=\"Picture\" descr=\"a.png\" />"), std::string::npos);
  EXPECT_NE(body.find("<a:blip r:embed=\"rId9\" />"), std::string::npos);
  EXPECT_NE(body.find("<w:hyperlink r:id=\"rId12\">"), std::string::npos);
  EXPECT_NE(body.find("<wp:docPr id=\"14\" name=\"Picture\" descr=\"alt text\" title=\"\" />"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& e : pkg.entries) names.push_back(e.name);
  // Media parts stand between the numbering and the styles; a made-up type
  // gives no extension of its own.
  const std::vector<std::string> middle = {"word/numbering.xml", "word/media/rId9.png", "word/media/rId13.bin",
                                           "word/styles.xml"};
  // The offset 7 counts on the seven parts that come first in the package; adding a part before
  // the numbering moves it.
  EXPECT_EQ(std::vector<std::string>(names.begin() + 7, names.begin() + 11), middle);
  // Four base64 characters hold three bytes, all zero here. The count is needed because a string
  // literal would end at the first zero.
  EXPECT_EQ(pkg.part("word/media/rId13.bin"), std::string(3, '\0'));
  const std::string types = pkg.part("[Content_Types].xml");
  // Each media part gets an override of its own at the end of the list. The odd type is kept as
  // given, with its quote escaped, although it did not shape the file name.
  EXPECT_TRUE(types.ends_with("<Override PartName=\"/word/media/rId9.png\" ContentType=\"image/png\" />"
                              "<Override PartName=\"/word/media/rId13.bin\" ContentType=\"im/../x&quot;\" /></Types>"))
      << types;
  const std::string image_rel =
      "<Relationship Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
      "Target=\"media/rId9.png\" />";
  EXPECT_NE(pkg.part("word/_rels/document.xml.rels").find("comments.xml\" />" + image_rel), std::string::npos);
  // The notes part has its own relationships, so the picture is listed there under the same id as
  // in the document's.
  EXPECT_NE(pkg.part("word/_rels/footnotes.xml.rels").find(image_rel), std::string::npos);
}

TEST(DocxImages, FiguresOfOnePicture) {
  auto options = with_media({{"a.png", png(10, 10)}});
  ast::Figure figure{ast::make_attr("f"), ast::Caption{std::nullopt, blocks(plain("Cap"))},
                     blocks(ast::Plain{inlines(image("a.png"))})};
  // The figure is copied, not moved, because it is rendered a second time below without media.
  const std::string body = write_blocks(blocks(ast::Figure(figure)), options).body();
  EXPECT_TRUE(body.starts_with("<w:bookmarkStart w:id=\"1\" w:name=\"f\" /><w:p>" + ppr("CaptionedFigure") +
                               "<w:r><w:drawing>"))
      << body;
  // The caption comes after the picture, and the figure's bookmark closes behind both.
  EXPECT_TRUE(body.ends_with("</w:drawing></w:r></w:p>" + p("ImageCaption", run("Cap")) + "<w:bookmarkEnd w:id=\"1\" />"));
  // Without its bytes the picture goes into a layout table as its text.
  const std::string missing = write_blocks(blocks(ast::Figure(figure))).body();
  EXPECT_NE(missing.find("<w:tblStyle w:val=\"FigureTable\" />"), std::string::npos);
  EXPECT_NE(missing.find(run("alt text")), std::string::npos);
}

}  // namespace
}  // namespace velto_writers::docx::testing
