// The three table parsers on their own: pipe, grid, simple and multiline.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/grid.hpp"
#include "velto-readers/src/commonmark/table.hpp"
#include "velto-readers/src/commonmark/texttable.hpp"

namespace {

namespace cm = velto_readers::commonmark;
using velto_ast::ast::Alignment;
using velto_core::Extension;
using velto_core::Extensions;
using Strings = std::vector<std::string>;
constexpr Alignment L = Alignment::AlignLeft, R = Alignment::AlignRight,
                    C = Alignment::AlignCenter, D = Alignment::AlignDefault;

TEST(PipeTable, SplitCells) {
  struct Case {
    const char* line;
    bool greedy;
    Strings cells;
    unsigned pipes;
    bool valid;
  };
  // Outer bars count as pipes but add no cells, so "| a | b |" has three pipes and two cells. An
  // escaped bar is not counted and loses its backslash. With the greedy flag, a bar inside a code
  // span does not split, provided a backtick run of the same length closes the span. A lone bar is
  // no valid row, though "word |" is.
  const Case cases[] = {
      {"word", false, {"word"}, 0, false},
      {"word |", false, {"word"}, 1, true},
      {"|", false, {""}, 1, false},
      {"| a | b |", false, {"a", "b"}, 3, true},
      {"a | b", false, {"a", "b"}, 1, true},
      {"a \\| b | c", false, {"a | b", "c"}, 1, true},
      {"`a | b` | c", true, {"`a | b`", "c"}, 1, true},
      {"`a | b` | c", false, {"`a", "b`", "c"}, 2, true},
      {"``a ` | b`` | c", true, {"``a ` | b``", "c"}, 1, true},
      {"`a | b", true, {"`a", "b"}, 1, true},  // no closing run: the bar splits
      {"a | b \\|", false, {"a", "b |"}, 1, true},
  };
  for (const auto& c : cases) {
    auto s = cm::table::split_cells(c.line, c.greedy);
    EXPECT_EQ(s.cells, c.cells) << c.line;
    EXPECT_EQ(s.pipes, c.pipes) << c.line;
    EXPECT_EQ(s.is_valid_row(), c.valid) << c.line;
  }
}

TEST(PipeTable, DelimiterRows) {
  struct Case {
    const char* line;
    std::optional<std::vector<Alignment>> aligns;
  };
  // One dash is enough for a column, but a colon must touch its dashes and cannot stand without
  // them.
  const Case cases[] = {
      {":--|--:|:-:|-", std::vector{L, R, C, D}},
      {"| - |", std::vector{D}},
      {": -- | --", std::nullopt},
      {": | --", std::nullopt},
      {"---", std::nullopt},  // no bar: not a row
  };
  for (const auto& c : cases) EXPECT_EQ(cm::table::parse_delimiter(c.line, false), c.aligns) << c.line;
}

TEST(PipeTable, Parse) {
  auto t = cm::table::try_parse("a | b\n:-|-:\n1 | 2 | 3\n\nx\n", false);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->alignments, (std::vector{L, R}));
  EXPECT_EQ(t->header, (Strings{"a", "b"}));
  // Body rows are fitted to the two header columns: the third cell is cut and the lone "x" is
  // padded. The blank line between them yields no row.
  EXPECT_EQ(t->rows, (std::vector<Strings>{{"1", "2"}, {"x", ""}}));
  EXPECT_FALSE(cm::table::try_parse("a | b\n-|-|-", false));  // more delimiters than heads
  EXPECT_FALSE(cm::table::try_parse("a | b", false));
  EXPECT_FALSE(cm::table::try_parse("a\n-", false));
  using cm::table::Continuation;
  EXPECT_EQ(cm::table::classify_continuation("a | b\n", "c | d", false, false), Continuation::NotTable);
  // Here a line without a bar is no row, although try_parse above takes "x" as one. The first case
  // is no table yet because its text still lacks the delimiter line.
  EXPECT_EQ(cm::table::classify_continuation("a | b\n-|-\n", "c", false, false), Continuation::NotRow);
  EXPECT_EQ(cm::table::classify_continuation("a | b\n-|-\n", "c |", false, false), Continuation::IsRow);
}

TEST(GridTable, LineTests) {
  // A top border may be indented and may carry colons, but each column needs some width, so "++"
  // fails even inside a longer line.
  EXPECT_TRUE(cm::grid::is_top_border("  +---+:--+"));
  EXPECT_FALSE(cm::grid::is_top_border("+===+"));
  EXPECT_FALSE(cm::grid::is_top_border("+--++--+"));
  EXPECT_FALSE(cm::grid::is_top_border("++"));
  EXPECT_TRUE(cm::grid::is_grid_line("+===+"));
  EXPECT_TRUE(cm::grid::is_grid_line("| x"));
  EXPECT_FALSE(cm::grid::is_grid_line("\t| x"));
  EXPECT_FALSE(cm::grid::is_grid_line(""));
}

TEST(GridTable, Sections) {
  auto t = cm::grid::parse(
      "+---+---+\n| a | b |\n+===+===+\n| 1 | 2 |\n+---+---+\n");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->columns.size(), 2u);
  // A column's width is its dashes plus one for the boundary, as a share of 72: three dashes give
  // 4/72.
  EXPECT_DOUBLE_EQ(t->columns[0].width, 4.0 / 72);
  EXPECT_EQ(t->head.size(), 1u);
  EXPECT_EQ(t->body.size(), 1u);
  EXPECT_TRUE(t->foot.empty());
  EXPECT_EQ(t->head[0].cells[1].text, "b");
  EXPECT_EQ(t->body[0].cells[0].text, "1");

  struct Case {
    const char* text;
    std::size_t head, body, foot;
  };
  // The first "=" line closes the head. If the table also ends in another "=" line, the rows since
  // the previous one are the foot, which is why the second case has two foot rows and no body. A
  // single "=" line at the very end leaves only a head, and with none at all every row is body.
  const Case sections[] = {
      {"+---+\n| a |\n+===+\n| b |\n+===+\n| c |\n+===+", 1, 1, 1},
      {"+---+\n| a |\n+===+\n| b |\n+---+\n| c |\n+===+", 1, 0, 2},
      {"+---+\n| a |\n+---+\n| b |\n+===+", 2, 0, 0},
      {"+---+\n| a |\n+---+\n+---+", 0, 2, 0},
  };
  for (const auto& c : sections) {
    auto g = cm::grid::parse(c.text);
    ASSERT_TRUE(g) << c.text;
    EXPECT_EQ(g->head.size(), c.head) << c.text;
    EXPECT_EQ(g->body.size(), c.body) << c.text;
    EXPECT_EQ(g->foot.size(), c.foot) << c.text;
  }
  // Two separator lines in a row enclose an empty row; it is kept, with empty cells.
  auto empty_row = cm::grid::parse("+---+\n| a |\n+---+\n+---+");
  EXPECT_EQ(empty_row->body[1].cells[0].text, "");
}

TEST(GridTable, AlignmentsCellsAndRejections) {
  // With no "=" line, the colons of the top border set the alignments.
  auto top = cm::grid::parse("+:--+--:+:-:+\n| a | b | c |\n+---+---+---+");
  ASSERT_TRUE(top);
  EXPECT_EQ(top->columns[0].alignment, L);
  EXPECT_EQ(top->columns[1].alignment, R);
  EXPECT_EQ(top->columns[2].alignment, C);
  auto eq = cm::grid::parse("+:--+\n| a |\n+==:+\n| b |\n+---+");
  EXPECT_EQ(eq->columns[0].alignment, R);  // the "=" line wins over the top border

  auto cells = cm::grid::parse(
      "  +----------+\n  |  - item  |\n  |          |\n  | para     |\n  +----------+\n"
      "  | é        |\n  +----------+");
  ASSERT_TRUE(cells);
  // One space after the bar is removed along with the trailing spaces, so the second space before
  // "- item" survives. The blank line stays inside the text, and the cell is then not plain.
  EXPECT_EQ(cells->body[0].cells[0].text, " - item\n\npara");
  EXPECT_FALSE(cells->body[0].cells[0].plain);
  // The letter takes two bytes but one column; counted in bytes, the closing bar would miss its
  // boundary.
  EXPECT_EQ(cells->body[1].cells[0].text, "é");  // positions count characters
  EXPECT_TRUE(cells->body[1].cells[0].plain);

  const char* rejected[] = {
      "+---+---+\n| a   b |\n+---+---+",    // missing boundary
      "+---+---+\n| a |\n+---+---+",        // line ends early
      "+---+\n| a |\n\n| b |\n+---+",        // empty line
      "+---+---+\n| a | b |\n+----+--+",     // other boundaries
      "+---+\n| a |\n+:--+\n| b |\n+---+",   // colon in an inner plain separator
      "+---+\n| a |",                        // no closing border
      "+---+\n+---+",                        // no content, yet one row: accepted below
  };
  // The loop stops before the last entry, which is accepted and tested on its own below. New
  // rejected texts must go in front of it.
  for (std::size_t i = 0; i + 1 < std::size(rejected); ++i)
    EXPECT_FALSE(cm::grid::parse(rejected[i])) << rejected[i];
  EXPECT_TRUE(cm::grid::parse(rejected[std::size(rejected) - 1]));
}

// Lets the tests pass a braced list of lines. The second part of the result is the number of lines
// the table used up, a closing line included.
std::optional<std::pair<cm::TextTable, std::size_t>> text_table(std::vector<std::string_view> lines,
                                                                Extensions ext) {
  return cm::texttable::parse(lines, ext);
}

Extensions simple() {
  Extensions e;
  e.set(Extension::SimpleTables);
  return e;
}
Extensions both() {
  Extensions e = simple();
  e.set(Extension::MultilineTables);
  return e;
}

TEST(TextTable, SimpleAlignmentsAndEnds) {
  auto t = text_table({"  Right Left   Center  Default", "------- ----- -------- -------", "      1 2       3      4", "x"},
                      simple());
  ASSERT_TRUE(t);
  std::vector<Alignment> aligns;
  for (const auto& c : t->first.columns) {
    aligns.push_back(c.alignment);
    EXPECT_FALSE(c.width);
  }
  // Alignment comes from where the header text sits over its dashes: flush only on the right is
  // right, flush only on the left is left, inside both ends is center, and filling the full width
  // is default.
  EXPECT_EQ(aligns, (std::vector{R, L, C, D}));
  EXPECT_EQ(t->first.header, (Strings{"Right", "Left", "Center", "Default"}));
  EXPECT_EQ(t->first.rows, (std::vector<Strings>{{"1", "2", "3", "4"}, {"x", "", "", ""}}));
  // No closing line is needed when the input ends; "x" is still a row, padded with empty cells.
  EXPECT_EQ(t->second, 4u);

  auto closed = text_table({"a  b", "-- --", "1  2", "-- --", "after"}, simple());
  ASSERT_TRUE(closed);
  // The closing line is counted but "after" is not, so the caller can go on reading from index 4.
  EXPECT_EQ(closed->second, 4u);
  // A header without a body row is no table, and neither is one whose body is broken by a blank
  // line before more text.
  EXPECT_FALSE(text_table({"a  b", "-- --"}, simple()));
  EXPECT_FALSE(text_table({"a  b", "-- --", "1  2", "", "3  4"}, simple()));
  EXPECT_FALSE(text_table({"a  b", "-- --", "1  2"}, Extensions{}));

  // As a multiline table, "a    b" would be the header and nothing would follow the second dashed
  // line. The headerless simple form then takes the same lines, with that line as its end.
  auto headerless = text_table({"---- ----", "a    b", "----  ---"}, both());
  ASSERT_TRUE(headerless);  // multiline fails (no body), headerless succeeds
  EXPECT_TRUE(headerless->first.header.empty());
  EXPECT_EQ(headerless->first.rows, (std::vector<Strings>{{"a", "b"}}));
}

TEST(TextTable, Multiline) {
  auto t = text_table({"-------- ------", "Head     Two", "one", "-------- ------", "a        b", "",
                       "c        d", "", "e", "-------- ------"},
                      both());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->second, 10u);
  // Header lines are joined within each column, while in the body a blank line ends a row.
  EXPECT_EQ(t->first.header, (Strings{"Head\none", "Two"}));
  EXPECT_EQ(t->first.rows, (std::vector<Strings>{{"a", "b"}, {"c", "d"}, {"e", ""}}));
  ASSERT_EQ(t->first.columns.size(), 2u);
  EXPECT_DOUBLE_EQ(*t->first.columns[0].width, 9.0 / 72);
  EXPECT_DOUBLE_EQ(*t->first.columns[1].width, 9.0 / 72);  // within two of its dashes
  EXPECT_EQ(t->first.columns[0].alignment, L);

  struct Widths {
    std::string_view first;
    double a, b;
  };
  // A column reaches to the start of the next: 6 dashes and 4 spaces give 10. The last one counts
  // its dashes plus one and takes the width before it when at most two short. So 7 against 10
  // stays 7, while 9 against 10 becomes 10.
  const Widths widths[] = {{"------    ------", 10, 7}, {"--------  --------", 10, 10}};
  for (const auto& w : widths) {
    auto m = text_table({w.first, "x", "", "y", w.first}, both());
    ASSERT_TRUE(m) << w.first;
    EXPECT_DOUBLE_EQ(*m->first.columns[0].width, w.a / 72) << w.first;
    EXPECT_DOUBLE_EQ(*m->first.columns[1].width, w.b / 72) << w.first;
  }
  auto one = text_table({"-----------", "a", "---  ---", "x   y", "-----------"}, both());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->first.columns.size(), 1u);  // columns come from the first line only
  auto gap = text_table({"-----", "a", "", "b", "c", "-----"}, both());
  ASSERT_TRUE(gap);
  // Only blank lines part the rows, so "b" and "c" share one cell.
  EXPECT_EQ(gap->first.rows, (std::vector<Strings>{{"a"}, {"b\nc"}}));

  // Simple tables stay off here, so no headerless reading can step in and these texts must fail as
  // multiline tables.
  Extensions multi;
  multi.set(Extension::MultilineTables);
  EXPECT_FALSE(text_table({"-----", "a", "", "b"}, multi));          // no closing line
  EXPECT_FALSE(text_table({"-----", "a", "-----", "-----"}, multi));  // header, no body
  EXPECT_FALSE(text_table({"-----", "a", "-----"}, multi));
}

}  // namespace
