/*
 * These tests check how the docx reader behaves with and without its worker thread, and the small
 * parsers it uses for numbers, heading names, symbol codes, part names and styles. The thread
 * cases read the same in-memory package three times with different RunHooks, so differences in
 * outcome come from the hooks alone. The helper cases call pure functions, with std::nullopt
 * expected for rejected text.
 */
#include "velto-readers/src/docx/docx.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "velto-core/src/container/zip.hpp"
#include "velto-readers/src/docx/helpers.hpp"

namespace velto_readers::docx {
namespace {

namespace ast = velto_ast::ast;
namespace zip = velto_core::container::zip;

velto_core::Bytes one_paragraph_package() {
  zip::ZipArchive archive;
  auto stored = archive.store(
      "word/document.xml",
      velto_core::as_bytes("<w:document><w:body><w:p><w:r><w:t>hello</w:t></w:r></w:p></w:body></w:document>"));
  EXPECT_TRUE(stored.has_value());
  return std::move(archive).finish().value();
}

TEST(Docx, WorkerOutcomes) {
  velto_core::Bytes bytes = one_paragraph_package();
  velto_core::ReaderOptions options;

  auto on_worker = read_media_with(bytes, options, RunHooks{});
  ASSERT_TRUE(on_worker.has_value());
  ASSERT_EQ(on_worker->document.blocks.size(), 1u);

  // With no worker thread the conversion runs on the calling thread.
  auto here = read_media_with(bytes, options, RunHooks{{}, true});
  ASSERT_TRUE(here.has_value());
  // Comparing whole documents shows that the fallback path converts exactly as the worker does.
  EXPECT_EQ(here->document, on_worker->document);

  // A worker that ends abnormally is a failure, not an empty document.
  auto failed = read_media_with(bytes, options, RunHooks{[] { throw std::runtime_error("x"); }, false});
  // The exception thrown by the hook must come back as an error value and not escape to the
  // caller; its own text "x" is replaced by a fixed message.
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "container error: worker thread failed");
}

TEST(Docx, Numbers) {
  using helpers::parse_int;
  EXPECT_EQ(parse_int(" 12 "), 12);
  EXPECT_EQ(parse_int("-0"), 0);
  EXPECT_EQ(parse_int("+7"), 7);
  // The lowest int is written as a subtraction because 2147483648 alone does not fit in an int
  // literal.
  EXPECT_EQ(parse_int("-2147483648"), -2147483647 - 1);
  // One past the largest int is refused and neither wrapped nor clamped.
  EXPECT_EQ(parse_int("2147483648"), std::nullopt);
  EXPECT_EQ(parse_int("99999999999999999999"), std::nullopt);
  EXPECT_EQ(parse_int("1.5"), std::nullopt);
  EXPECT_EQ(parse_int(""), std::nullopt);
  EXPECT_EQ(parse_int("-"), std::nullopt);

  using helpers::heading_level;
  EXPECT_EQ(heading_level("heading 1"), 1);
  EXPECT_EQ(heading_level("heading 9"), 9);
  // The number after the word is parsed as an integer, so extra blanks, leading zeros and a plus
  // sign are accepted, but the result must lie in 1 to 9 and at least one blank must separate the
  // two.
  EXPECT_EQ(heading_level("heading  03"), 3);
  EXPECT_EQ(heading_level("heading +2"), 2);
  EXPECT_EQ(heading_level("heading 0"), std::nullopt);
  EXPECT_EQ(heading_level("heading 10"), std::nullopt);
  EXPECT_EQ(heading_level("heading1"), std::nullopt);
  EXPECT_EQ(heading_level("heading"), std::nullopt);
  EXPECT_EQ(heading_level("heading 2 char"), std::nullopt);

  EXPECT_EQ(helpers::parse_sym_char("F0E0"), U'\uF0E0');
  // The text is hexadecimal and must name a valid code point: D800 is a surrogate, 110000 is one
  // past the Unicode maximum, and 1FFFFFFFF needs 33 bits.
  EXPECT_EQ(helpers::parse_sym_char("d800"), std::nullopt);
  EXPECT_EQ(helpers::parse_sym_char("110000"), std::nullopt);
  EXPECT_EQ(helpers::parse_sym_char("1FFFFFFFF"), std::nullopt);
}

TEST(Docx, PartNames) {
  struct Case {
    const char* target;
    const char* base;
    const char* part;
  };
  const Case cases[] = {
      {"styles.xml", "word/", "word/styles.xml"},
      {"./media/image1.png", "word/", "word/media/image1.png"},
      {"../customXml/item1.xml", "word/", "customXml/item1.xml"},
      {"word/document.xml", "", "word/document.xml"},
      {"/word/document.xml", "", "word/document.xml"},
      {"/word/media/image1.png", "word/", "word/media/image1.png"},
      {"word/styles.xml", "word/", "word/styles.xml"},
      {"http://x.org/a", "word/", "http://x.org/a"},
  };
  // Relative targets resolve against the base, while a leading slash means the package root. A
  // target already starting with the base is not given it twice, and a URL stays whole.
  for (const Case& c : cases) EXPECT_EQ(helpers::normalize_part(c.target, c.base), c.part) << c.target;
}

TEST(Docx, StyleClasses) {
  // Each blank becomes its own hyphen, so two blanks give two; the custom-style attribute keeps
  // the original spelling.
  EXPECT_EQ(helpers::style_class("My  Style"), "My--Style");
  EXPECT_EQ(helpers::custom_style_attr("My  Style"), ast::make_attr({}, {}, {{"custom-style", "My  Style"}}));
  EXPECT_TRUE(helpers::is_builtin_style(""));
  EXPECT_TRUE(helpers::is_builtin_style("footnote reference"));
  EXPECT_FALSE(helpers::is_builtin_style("caption"));
  // Trimming covers the no-break space as well as ordinary blanks.
  EXPECT_EQ(helpers::lower_name("  Heading 2\u00a0"), "heading 2");
}

}  // namespace
}  // namespace velto_readers::docx
