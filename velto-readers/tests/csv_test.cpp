/*
 * Follows delimited text through the steps that turn it into a document. One test cuts raw text
 * into records of string fields, the next turns a field into inlines, and the last two run the
 * complete CSV and TSV readers and inspect the single table they build. Input is given inline, so
 * no fixture files are needed.
 */
#include "velto-readers/src/csv.hpp"

#include <gtest/gtest.h>

#include "velto-readers/src/tsv.hpp"

namespace velto_readers::csv {
namespace {

namespace ast = velto_ast::ast;

TEST(Csv, SplitsRecords) {
  struct Case {
    const char* text;
    char delimiter;
    bool quoting;
    std::vector<Record> records;
  };
  // A quote opens a quoted field just at the field's start, so x"y" stays literal, and an unclosed
  // one runs to the end of the input. Blanks after a delimiter are skipped, but those before a
  // record's first field are kept. One final line end adds nothing; a second one adds a record
  // with one empty field.
  const Case cases[] = {
      {"", ',', true, {}},
      {"\xEF\xBB\xBF", ',', true, {}},
      {"a,b\n", ',', true, {{"a", "b"}}},
      {"a,b\n\n", ',', true, {{"a", "b"}, {""}}},
      {"a\n\nb", ',', true, {{"a"}, {""}, {"b"}}},
      {"a\rb\r\nc", ',', true, {{"a"}, {"b"}, {"c"}}},
      {"\"x, \"\"y\"\"\nz\",w", ',', true, {{"x, \"y\"\nz", "w"}}},
      {"a, \"q,r\"", ',', true, {{"a", "q,r"}}},
      {"a,\t b ,c", ',', true, {{"a", "b ", "c"}}},
      {" a,b", ',', true, {{" a", "b"}}},
      {"\"ab\"cd,e", ',', true, {{"abcd", "e"}}},
      {"x\"y\",z", ',', true, {{"x\"y\"", "z"}}},
      {"\"open,\nrest", ',', true, {{"open,\nrest"}}},
      {"a\t\tb", '\t', false, {{"a", "", "b"}}},
      {"a\t  \"b\"", '\t', false, {{"a", "\"b\""}}},
      {",", ',', true, {{"", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_records(c.text, c.delimiter, c.quoting), c.records) << c.text;
}

TEST(Csv, FieldInlines) {
  using I = ast::Inline;
  struct Case {
    const char* field;
    ast::Inlines inlines;
  };
  // A line break swallows the blanks around it and a trailing break is dropped, whereas blanks at
  // the ends of a field without breaks survive as one Space.
  const Case cases[] = {
      {"", {}},
      {"\n", {}},
      {"one two", {I(ast::Str{"one"}), I(ast::Space{}), I(ast::Str{"two"})}},
      {" lead", {I(ast::Space{}), I(ast::Str{"lead"})}},
      {"trail ", {I(ast::Str{"trail"}), I(ast::Space{})}},
      {"a \n\n b", {I(ast::Str{"a"}), I(ast::LineBreak{}), I(ast::LineBreak{}), I(ast::Str{"b"})}},
      {"a\r\nb\n", {I(ast::Str{"a"}), I(ast::LineBreak{}), I(ast::Str{"b"})}},
      {"  ", {I(ast::Space{})}},
      {"x\x01y", {I(ast::Str{"x\x01y"})}},
  };
  for (const Case& c : cases) EXPECT_EQ(field_inlines(c.field), c.inlines) << c.field;
}

const ast::Table& only_table(const ast::Document& doc) {
  // Throws if the document has no blocks or starts with something other than a table. The result
  // refers to the document's table, so callers keep the document in a variable while using it.
  return *std::get<ast::TableBlock>(doc.blocks.at(0)).table;
}

TEST(Csv, BuildsOneTable) {
  auto doc = CsvReader().read("h1,h2\na,b,extra\nc\n", velto_core::ReaderOptions{}).value();
  ASSERT_EQ(doc.blocks.size(), 1u);
  const ast::Table& t = only_table(doc);
  // The header sets the width, not the longest record: "a,b,extra" loses its third field and "c"
  // gains an empty second cell.
  EXPECT_EQ(t.col_specs.size(), 2u);
  EXPECT_EQ(t.col_specs[0], (ast::ColSpec{ast::Alignment::AlignDefault, ast::ColWidth{}}));
  ASSERT_EQ(t.head.rows.size(), 1u);
  ASSERT_EQ(t.bodies.size(), 1u);
  ASSERT_EQ(t.bodies[0].body.size(), 2u);
  for (const ast::Row& row : t.bodies[0].body) EXPECT_EQ(row.cells.size(), 2u);
  EXPECT_TRUE(t.bodies[0].body[1].cells[1].blocks.empty());
  EXPECT_TRUE(t.foot.rows.empty());
  EXPECT_FALSE(t.caption.short_caption.has_value());
  EXPECT_EQ(t.head.rows[0].cells[0].blocks.at(0),
            ast::Block(ast::Plain{{ast::Inline(ast::Str{"h1"})}}));
  EXPECT_EQ(doc.api_version, ast::ApiVersion::default_version());

  // A lone record becomes the header and leaves the body empty; empty input gives no table at all.
  auto single = CsvReader().read("only", velto_core::ReaderOptions{}).value();
  EXPECT_TRUE(only_table(single).bodies[0].body.empty());
  EXPECT_TRUE(CsvReader().read("", velto_core::ReaderOptions{}).value().blocks.empty());
}

// Without quoting, the quote marks are ordinary text, yet the blank after the tab is still skipped
// as in CSV.
TEST(Csv, TsvKeepsQuotesAndDropsLeadingSpaces) {
  auto doc = tsv::TsvReader().read("a\t \"b\"\n", velto_core::ReaderOptions{}).value();
  const auto& cells = only_table(doc).head.rows[0].cells;
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1].blocks.at(0), ast::Block(ast::Plain{{ast::Inline(ast::Str{"\"b\""})}}));
}

}  // namespace
}  // namespace velto_readers::csv
