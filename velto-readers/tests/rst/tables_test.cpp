/*
 * Checks the table helpers of the reStructuredText reader: CSV records, simple-table columns, grid
 * cells and numeric options. Each is called directly on small literal input, without building a
 * document.
 */
#include "velto-readers/src/rst/tables.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto_readers::rst::tables {
namespace {

using Records = std::vector<std::vector<std::string>>;

TEST(RstCsv, Records) {
  struct Case {
    const char* text;
    Records records;
  };
  const Case cases[] = {
      {"a, b\nc,d", {{"a", "b"}, {"c", "d"}}},
      // Quotes: a comma and a doubled quote inside, text after the close dropped.
      {"\"x, \"\"y\"\"\" tail, z", {{"x, \"y\"", "z"}}},
      {"\"open\nline", {{"open\nline"}}},
      // Blank lines go; a lone comma is two empty fields.
      {"a\n\n  \nb\n,\nc", {{"a"}, {"b"}, {"", ""}, {"c"}}},
      {"b\n,", {{"b"}}},
      // A comma ending the text adds no field; one before a line feed does.
      {"a,", {{"a"}}},
      {"a,\nb", {{"a", ""}, {"b"}}},
      {"a,  ", {{"a", ""}}},
      {"  spaced  ,\t\"  quoted  \"  ", {{"spaced", "quoted"}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_csv(c.text), c.records) << c.text;
}

TEST(RstSimpleTable, ColumnsAndUnderlines) {
  // Columns are half-open ranges of character positions: the single sign at position 5 gives 5 to
  // 6.
  EXPECT_EQ(simple_columns(U"===  = ==="), (Columns{{0, 3}, {5, 6}, {7, 10}}));
  EXPECT_FALSE(simple_columns(U"=== -"));
  EXPECT_FALSE(simple_columns(U"   "));
  const Columns columns{{0, 3}, {5, 8}, {10, 13}};
  using Groups = std::vector<std::pair<std::size_t, std::size_t>>;
  // Groups name the first and last column, both included. The first run covers positions 0 to 8
  // and so joins columns 0 and 1.
  EXPECT_EQ(span_underline_groups(U"--------  ---", columns), (Groups{{0, 1}, {2, 2}}));
  EXPECT_EQ(span_underline_groups(U"---  ---  ---", columns), (Groups{{0, 0}, {1, 1}, {2, 2}}));
  // Columns that the underline does not reach stay single.
  EXPECT_EQ(span_underline_groups(U"-", columns), (Groups{{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_FALSE(span_underline_groups(U"--- x", columns));
  EXPECT_FALSE(span_underline_groups(U"    ", columns));
  EXPECT_TRUE(first_column_blank(U"     text", columns));
  EXPECT_TRUE(first_column_blank(U"", columns));
  // Only positions 0 to 3 matter, and the x at 2 lies among them.
  EXPECT_FALSE(first_column_blank(U"  x  text", columns));
}

TEST(RstGridTable, ScansCells) {
  const std::vector<std::u32string> lines{U"+--+--+", U"|  |  |", U"+--+  +", U"|  |  |", U"+--+--+"};
  const Grid grid{lines, 7};
  const auto cells = scan_grid_cells(grid);
  ASSERT_TRUE(cells);
  EXPECT_EQ(*cells, (std::vector<ScanCell>{{0, 0, 2, 3}, {0, 3, 4, 6}, {2, 0, 4, 3}}));
  const std::vector<std::u32string> bad{U"|--+", U"|  |", U"+--+"};
  // The top left corner must be a plus sign.
  EXPECT_FALSE(scan_grid_cells(Grid{bad, 4}));
}

TEST(RstTableOptions, Counts) {
  const Options options{{"header-rows", "+2"}, {"a", "2.0"}, {"b", "-1"}, {"c", "1 2"},
                        {"d", "99999999999999999999"}, {"e", "+"}, {"header-rows", "5"}};
  // The first of two equal names counts, and a leading plus is allowed.
  EXPECT_EQ(directive_count(options, "header-rows"), 2u);
  // Malformed, negative and overflowing values give 0, just as a missing option does.
  for (const char* name : {"a", "b", "c", "d", "e", "missing"}) EXPECT_EQ(directive_count(options, name), 0u) << name;
  EXPECT_EQ(directive_count({{"n", "18446744073709551615"}}, "n"), UINT64_MAX);
}

}  // namespace
}  // namespace velto_readers::rst::tables
