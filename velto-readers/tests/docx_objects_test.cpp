/*
 * These tests cover the docx reader from both ends: small helpers for pictures, table look, field
 * codes, symbol fonts and equation names are called directly, while whole documents go through
 * DocxReader. For the latter, a body string is wrapped in a minimal document, zipped in memory by
 * package_of and read back to blocks by read_body. The large cases build their markup with repeat,
 * so size and nesting depth are plain numbers in the test. They then check counts and depths in
 * the resulting tree rather than timing.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-core/src/container/zip.hpp"
#include "velto-readers/src/docx/docx.hpp"
#include "velto-readers/src/docx/helpers.hpp"
#include "velto-readers/src/docx/omml.hpp"
#include "velto-readers/src/docx/symbols.hpp"

namespace velto_readers::docx {
namespace {

namespace ast = velto_ast::ast;
namespace zip = velto_core::container::zip;

// Stores the body as the single part word/document.xml, so every test built on it reads without
// styles, relationships or numbering. The archive is moved into finish, which ends its use.
velto_core::Bytes package_of(const std::string& body) {
  zip::ZipArchive archive;
  std::string doc = "<w:document><w:body>" + body + "</w:body></w:document>";
  EXPECT_TRUE(archive.store("word/document.xml", velto_core::as_bytes(doc)).has_value());
  return std::move(archive).finish().value();
}

// A failed read is recorded as a test failure and yields no blocks. EXPECT is used because gtest's
// ASSERT macros need a function returning void, so callers check the block count with ASSERT
// before they index.
ast::Blocks read_body(const std::string& body) {
  auto out = DocxReader{}.read_media(package_of(body), velto_core::ReaderOptions{});
  EXPECT_TRUE(out.has_value());
  return out ? std::move(out->document.blocks) : ast::Blocks{};
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  // Reserving the full size first matters at these counts: a million 20-byte column elements make
  // 20,000,000 bytes, which would otherwise be copied again at each regrowth.
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DocxObjects, PictureHelpers) {
  using helpers::emu_to_inches;
  // An inch is 914,400 EMU, so 1,371,600 gives 1.5. Whole results keep one decimal place, as in
  // "1.0in".
  EXPECT_EQ(emu_to_inches(914400), "1.0in");
  EXPECT_EQ(emu_to_inches(457200), "0.5in");
  EXPECT_EQ(emu_to_inches(1371600), "1.5in");
  // The smallest step must print in plain decimal, since an exponent form would change the
  // expected string.
  EXPECT_EQ(emu_to_inches(1), "0.0000010936132983377078in");
  // The LL suffix makes the product 64-bit; 914,400,000,000,000 does not fit in a 32-bit int.
  EXPECT_EQ(emu_to_inches(914400LL * 1000000000), "1000000000.0in");

  using helpers::normalize_target;
  EXPECT_EQ(normalize_target("../media/a.PNG"), "media/a.PNG");
  EXPECT_EQ(normalize_target("word/media/b.emf"), "media/b.emf");
  // The prefixes go in a fixed order: leading "./", then "../", then a single "word/". That is why
  // the second "word/" stays here, and why the "./" uncovered in the next case is left alone.
  EXPECT_EQ(normalize_target("./././../../word/word/x"), "word/x");
  EXPECT_EQ(normalize_target("../.././x"), "./x");
  EXPECT_EQ(normalize_target("/word/media/c.png"), "media/c.png");
  EXPECT_EQ(normalize_target("/media/d.png"), "media/d.png");

  using helpers::mime_for;
  EXPECT_EQ(mime_for("media/a.PNG"), "image/png");
  EXPECT_EQ(mime_for("media/a.jpeg"), "image/jpeg");
  EXPECT_EQ(mime_for("media/b.EMF"), "image/x-emf");
  EXPECT_EQ(mime_for("media/b.wmf"), "image/x-wmf");
  // An extension without a special name is lower-cased and put after "image/", even when it is
  // empty as in "media/d."; a name with no dot at all falls back to the generic binary type.
  EXPECT_EQ(mime_for("media/c.Xyz"), "image/xyz");
  EXPECT_EQ(mime_for("media/d."), "image/");
  EXPECT_EQ(mime_for("media/noext"), "application/octet-stream");
}

// The first row counts as a header when either the 0x0020 bit of val or the firstRow attribute
// says so. 04A0 is 0400 + 0080 + 0020 and has the bit; 0480 lacks it.
TEST(DocxObjects, TableLook) {
  auto look = [](std::string xml) {
    return helpers::table_look_first_row(*xml::parse(velto_core::as_bytes(xml), 16));
  };
  EXPECT_TRUE(look(R"(<tblLook val="04A0"/>)"));
  // A firstRow of "0" does not cancel the bit, and blanks around the hex digits are ignored.
  EXPECT_TRUE(look(R"(<tblLook val=" 0020 " firstRow="0"/>)"));
  EXPECT_TRUE(look(R"(<tblLook val="+20"/>)"));
  EXPECT_FALSE(look(R"(<tblLook val="0480"/>)"));
  EXPECT_TRUE(look(R"(<tblLook val="0480" firstRow="on"/>)"));
  // 10020 contains the 0x0020 bit but exceeds 16 bits, so the value is rejected as a whole and not
  // masked.
  EXPECT_FALSE(look(R"(<tblLook val="10020"/>)"));
  EXPECT_TRUE(look(R"(<tblLook val="x" firstRow="1"/>)"));
  EXPECT_FALSE(look(R"(<tblLook firstRow="yes"/>)"));
  EXPECT_FALSE(look(R"(<tblLook/>)"));
}

TEST(DocxObjects, FieldTargets) {
  using helpers::field_link_target;
  // The \l switch supplies a fragment, joined to the file with "#"; with no file the target is the
  // fragment alone.
  EXPECT_EQ(field_link_target(R"( HYPERLINK "file.docx" \l "part 2")"), "file.docx#part 2");
  EXPECT_EQ(field_link_target(R"(HYPERLINK \l "a")"), "#a");
  EXPECT_EQ(field_link_target("HYPERLINK"), std::nullopt);
  EXPECT_EQ(field_link_target(""), std::nullopt);
  EXPECT_EQ(field_link_target(R"(HYPERLINK "a\"b")"), "a\"b");
  // A quote that never closes runs to the end of the instruction, so its text is kept.
  EXPECT_EQ(field_link_target(R"(HYPERLINK "unterminated)"), "unterminated");
  // Words starting with a backslash are skipped as switches, and the first ordinary word becomes
  // the target.
  EXPECT_EQ(field_link_target(R"(HYPERLINK \ \abc u)"), "u");
  EXPECT_EQ(field_link_target("PAGEREF _Toc1 \\h"), "#_Toc1");
  // A page reference becomes a link only when it carries \h.
  EXPECT_EQ(field_link_target("PAGEREF _Toc1"), std::nullopt);
  EXPECT_EQ(field_link_target("ref \\h"), std::nullopt);
  EXPECT_EQ(field_link_target("SEQ Figure \\h"), std::nullopt);
}

TEST(DocxObjects, SymbolTables) {
  using symbols::SymbolFont;
  EXPECT_EQ(symbols::SYMBOL_TABLE.size(), 95u);
  EXPECT_EQ(symbols::WINGDINGS_TABLE.size(), 95u);
  // Symbol keeps digits and most punctuation; Wingdings keeps only the space.
  std::size_t same = 0;
  std::size_t empty = 0;
  // Entry i stands for character 0x20 + i, so 95 entries span 0x20 to 0x7E. A zero entry means no
  // substitute: the Wingdings space is stored as 0, which also satisfies the inequality check
  // below.
  for (std::size_t i = 0; i < 95; ++i) {
    same += symbols::SYMBOL_TABLE[i] == i + 0x20 ? 1 : 0;
    empty += symbols::WINGDINGS_TABLE[i] == 0 ? 1 : 0;
    EXPECT_NE(symbols::WINGDINGS_TABLE[i], i + 0x20);
  }
  EXPECT_EQ(same, 32u);
  EXPECT_EQ(empty, 1u);
  EXPECT_EQ(symbols::substitute(SymbolFont::Symbol, "abg"), "\u03B1\u03B2\u03B3");
  EXPECT_EQ(symbols::substitute(SymbolFont::Symbol, " `W~"), "\u00A0\uF8E5\u2126\u223C");
  EXPECT_EQ(symbols::substitute(SymbolFont::Wingdings, " 1J~"), " \U0001F4C2\u263A\U0001F677");
  // Characters outside the table pass through, and U+F04A is not folded to its low byte 4A, the
  // letter J.
  EXPECT_EQ(symbols::substitute(SymbolFont::Wingdings, "\u00E9\uF04A"), "\u00E9\uF04A");
}

TEST(DocxObjects, FunctionNames) {
  EXPECT_EQ(omml::map_function(" sin\u3000"), "\\sin");
  EXPECT_EQ(omml::map_function("limsup"), "\\limsup");
  EXPECT_EQ(omml::map_function("Sin"), "Sin");
  // An empty delimiter becomes ".", the LaTeX form for an invisible one, while text longer than
  // one character is returned unchanged.
  EXPECT_EQ(omml::delimiter_token(""), ".");
  EXPECT_EQ(omml::delimiter_token("/"), "/");
  EXPECT_EQ(omml::delimiter_token("\u27E9"), "\\rangle");
  EXPECT_EQ(omml::delimiter_token("<>"), "<>");
}

// Hostile shapes stay linear: each finishes and gives the expected size.
TEST(DocxObjects, LargeTables) {
  const std::string cell = "<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>";
  {
    // A grid of a million columns and one cell.
    auto b = read_body("<w:tbl><w:tblGrid>" + repeat("<w:gridCol w:w=\"1\"/>", 1000000) + "</w:tblGrid><w:tr>" +
                       cell + "</w:tr></w:tbl>");
    ASSERT_EQ(b.size(), 1u);
    // The column count follows the grid, not the single cell present.
    EXPECT_EQ(std::get<ast::TableBlock>(b[0]).table->col_specs.size(), 1000000u);
  }
  {
    // A row of 100,000 cells.
    auto b = read_body("<w:tbl><w:tr>" + repeat(cell, 100000) + "</w:tr></w:tbl>");
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(std::get<ast::TableBlock>(b[0]).table->bodies[0].body[0].cells.size(), 100000u);
  }
  {
    // 100,000 rows continuing merges that restart in the first row; the
    // spans are clamped.
    const std::string merged = "<w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc>";
    auto b = read_body("<w:tbl><w:tblGrid><w:gridCol/><w:gridCol/></w:tblGrid><w:tr>" +
                       repeat("<w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p/></w:tc>", 2) + "</w:tr>" +
                       repeat("<w:tr>" + merged + merged + "</w:tr>", 100000) + "</w:tbl>");
    ASSERT_EQ(b.size(), 1u);
    const auto& rows = std::get<ast::TableBlock>(b[0]).table->bodies[0].body;
    ASSERT_EQ(rows.size(), 100001u);
    // Without the clamp the span would be 100,001 rows. Rows beyond it stay in the table, and
    // continuing cells produce no cells of their own, hence the empty row below.
    EXPECT_EQ(rows[0].cells.at(1).row_span, 1000);
    EXPECT_TRUE(rows[5].cells.empty());
  }
}

TEST(DocxObjects, DeepFieldsAndEquations) {
  {
    // Links from fields nested 10,000 deep.
    const std::string begin =
        "<w:r><w:fldChar w:fldCharType=\"begin\"/><w:instrText>HYPERLINK u</w:instrText>"
        "<w:fldChar w:fldCharType=\"separate\"/><w:t>a</w:t></w:r>";
    auto b = read_body("<w:p>" + repeat(begin, 10000) + repeat("<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>", 10000) +
                       "</w:p>");
    ASSERT_EQ(b.size(), 1u);
    // Each field shows "a" followed by the next field, so the nested link is the last inline at
    // its level. The walk follows it by pointer into b, without recursion, and stops at the
    // innermost level, which ends in text.
    const ast::Inlines* level = &std::get<ast::Para>(b[0]).content;
    std::size_t depth = 0;
    while (!level->empty()) {
      const auto* link = std::get_if<ast::Link>(&level->back());
      if (link == nullptr) break;
      ++depth;
      level = &link->content;
    }
    EXPECT_EQ(depth, 10000u);
  }
  {
    // Function names nested to the nesting limit, each with blanks around,
    // and a long run at the bottom.
    const std::size_t levels = 1400;
    // The length exposes repeated copying: if each of 1,400 levels copied the 2,000,000 characters
    // while trimming, that would be 2.8 billion characters.
    const std::string run(2000000, 'x');
    std::string xml = "<w:p><m:oMath>" + repeat("<m:func><m:fName><m:r><m:t> </m:t></m:r>", levels) +
                      "<m:r><m:t>" + run + "</m:t></m:r>" + repeat("</m:fName></m:func>", levels) +
                      "</m:oMath></w:p>";
    auto b = read_body(xml);
    ASSERT_EQ(b.size(), 1u);
    const auto& math = std::get<ast::Math>(std::get<ast::Para>(b[0]).content.at(0));
    // Every level trims the blanks around the name within it.
    EXPECT_EQ(math.text, run + " ");
    EXPECT_EQ(math.text.substr(0, 3), "xxx");
  }
}

}  // namespace
}  // namespace velto_readers::docx
