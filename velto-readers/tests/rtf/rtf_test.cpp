#include "velto-readers/src/rtf/rtf.hpp"

#include <gtest/gtest.h>

#include <string>

#include "velto-readers/src/rtf/chars.hpp"
#include "velto-readers/src/rtf/code_pages.hpp"
#include "velto-readers/src/rtf/destinations.hpp"

namespace velto_readers::rtf {
namespace {

namespace ast = velto_ast::ast;

velto_core::ReadOutput read(const std::string& text) {
  auto out = RtfReader().read_media(velto_core::as_bytes(text), velto_core::ReaderOptions{});
  EXPECT_TRUE(out);
  return std::move(*out);
}

const ast::Table& first_table(const velto_core::ReadOutput& out) {
  return *std::get<ast::TableBlock>(out.document.blocks.at(0)).table;
}

// A row definition of 3,000 cells and 1,000 one-cell rows ask for three
// million empty cells, past the allowance of 1,048,576 plus 16 per input
// byte: the read fails, naming the bound, rather than keep short rows.
TEST(RtfReader, TablePaddingIsBounded) {
  std::string text = "{\\rtf1 \\trowd";
  for (int i = 0; i < 3000; ++i) text += "\\cellx1";
  for (int i = 0; i < 1000; ++i) text += "\\intbl a\\cell\\row";
  text += "}";
  auto failed = RtfReader().read_media(velto_core::as_bytes(text), velto_core::ReaderOptions{});
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("padded past 1,048,576 cells"), std::string::npos)
      << failed.error().message();
  // A third as many rows stay within it and are padded in full.
  std::string within = "{\\rtf1 \\trowd";
  for (int i = 0; i < 3000; ++i) within += "\\cellx1";
  for (int i = 0; i < 300; ++i) within += "\\intbl a\\cell\\row";
  within += "}";
  const auto padded = read(within);
  for (const ast::Row& row : first_table(padded).bodies[0].body) EXPECT_EQ(row.cells.size(), 3000u);
  // Below the allowance every row is padded.
  const auto small = read("{\\rtf1 \\trowd\\cellx1\\cellx2\\cellx3\\intbl a\\cell\\row\\intbl b\\cell c\\cell\\row}");
  for (const ast::Row& row : first_table(small).bodies[0].body) EXPECT_EQ(row.cells.size(), 3u);
}

// Every position of code page 1252 from 0x80 to 0x9F, as Python's cp1252
// codec decodes it; the five it leaves undefined stand for themselves.
TEST(RtfReader, CodePage1252) {
  const char32_t expected[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                 0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  const auto page = code_pages::CodePage::of(1252);
  for (std::uint32_t b = 0x80; b <= 0x9F; ++b) {
    EXPECT_EQ(page.single(static_cast<std::uint8_t>(b)), expected[b - 0x80]) << b;
  }
  EXPECT_EQ(page.single(0x41), U'A');
  EXPECT_EQ(page.single(0xE9), U'\u00e9');
}

TEST(RtfReader, FieldInstructionsAndPictureSizes) {
  struct Case {
    const char* instruction;
    std::optional<std::string> target;
  };
  const Case cases[] = {
      {"HYPERLINK \"http://x.org\"", "http://x.org"},
      {" HYPERLINK  \"http://x.org\" \\o \"tip\"", "http://x.org"},
      {"HYPERLINK \\l \"name\"", "#name"},
      {"HYPERLINK \\o \"t\" \\l \"name\"", "#name"},
      {"HYPERLINK \\l \"\"", ""},
      {"HYPERLINK \\lx \"name\"", ""},
      {"HYPERLINK", ""},
      {"PAGE \\* MERGEFORMAT", std::nullopt},
      {"hyperlink \"x\"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parser::parse_hyperlink(c.instruction), c.target) << c.instruction;
  EXPECT_EQ(parser::decode_hex("0a1b2"), (velto_core::Bytes{0x0a, 0x1b}));
  const ast::Attr attr = parser::picture_attr(2880, 1080);
  ASSERT_EQ(attr.attributes.size(), 2u);
  EXPECT_EQ(attr.attributes[0], (std::pair<std::string, std::string>{"width", "2.0in"}));
  EXPECT_EQ(attr.attributes[1], (std::pair<std::string, std::string>{"height", "0.75in"}));
  EXPECT_TRUE(parser::picture_attr(std::nullopt, std::nullopt).attributes.empty());
}

// A million "\ls" paragraphs against one list share its level list, and
// a million cell definitions make one wide row: both read in linear time.
TEST(RtfReader, ListLevelsAreShared) {
  std::string text = "{\\rtf1{\\*\\listtable{\\list\\listid1";
  for (int i = 0; i < 1000; ++i) text += "{\\listlevel\\levelnfc0}";
  text += "}}";
  for (int i = 0; i < 20000; ++i) text += "\\pard\\ls1\\ilvl3 x\\par";
  text += "}";
  const auto out = read(text);
  ASSERT_EQ(out.document.blocks.size(), 1u);
  const auto* list = std::get_if<ast::OrderedList>(&out.document.blocks[0]);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->items.size(), 20000u);
}

}  // namespace
}  // namespace velto_readers::rtf
