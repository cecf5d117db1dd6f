/*
 * Checks the drawing of grid tables as text and the choice of their column widths. Rendering takes
 * finished widths, head, body and foot rows, and alignments, and draws borders that follow the
 * spans. The column functions work out those numbers: cells are placed on columns, lines are
 * measured, content widths are chosen, and columns are then held at their longest word where a
 * share is too narrow. Widths given to the renderer include a space on each side of the text,
 * while the chosen content widths do not.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/grid/grid.hpp"

namespace ast = velto_ast::ast;
namespace grid = velto_writers::grid;
using A = ast::Alignment;

namespace {

// The second and third arguments are the row span and the column span; a plain cell covers one of
// each.
grid::GridCell c(std::vector<std::string> lines, std::int64_t rows = 1, std::int64_t cols = 1) {
  return grid::GridCell{std::move(lines), rows, cols};
}

grid::GridRow row(std::vector<grid::GridCell> cells) { return grid::GridRow{std::move(cells)}; }

std::string lines(std::initializer_list<const char*> ls) {
  std::string out;
  for (const char* l : ls) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

}  // namespace

TEST(GridRender, HeadAndBodyWithAlignment) {
  const std::vector<A> aligns{A::AlignDefault, A::AlignRight};
  // Alignment shows only as a colon in the line under the head, "=====:" for the right-aligned
  // column; the cell text itself stays on the left. A width of 5 means 5 dashes, so 3 columns of
  // text between the padding.
  grid::GridTable t{{5, 6}, {row({c({"a"}), c({"bb"})})}, {row({c({"ccc"}), c({"d"})})}, {}, aligns};
  EXPECT_EQ(grid::render(t), lines({"+-----+------+", "| a   | bb   |", "+=====+=====:+",
                                    "| ccc | d    |", "+-----+------+"}));
}

TEST(GridRender, SectionsAndAlignmentLines) {
  const std::vector<A> aligns{A::AlignLeft, A::AlignCenter};
  // Without a head the marks go on the top line.
  grid::GridTable body_only{{4, 4}, {}, {row({c({"a"}), c({"b"})})}, {}, aligns};
  EXPECT_EQ(grid::render(body_only), lines({"+:---+:--:+", "| a  | b  |", "+----+----+"}));
  // Only head rows: the bottom line is "=" and carries no marks.
  grid::GridTable head_only{{3}, {row({c({"h"})})}, {}, {}, aligns};
  EXPECT_EQ(grid::render(head_only), lines({"+---+", "| h |", "+===+"}));
  // A foot is separated from the body by "=" and closes with "=".
  grid::GridTable with_foot{{3}, {}, {row({c({"b"})})}, {row({c({"f"})})}, {}};
  EXPECT_EQ(grid::render(with_foot), lines({"+---+", "| b |", "+===+", "| f |", "+===+"}));
  EXPECT_EQ(grid::render(grid::GridTable{{3}, {}, {}, {}, {}}), "");
  EXPECT_EQ(grid::render(grid::GridTable{{}, {}, {row({})}, {}, {}}), "");
}

TEST(GridRender, RowSpan) {
  // The spanning cell is not spread over its rows: its three lines all go in the first row, which
  // becomes 3 high, and the second row shows blanks under it. The border between the rows is
  // broken where the span passes through.
  grid::GridTable t{{3, 3}, {}, {row({c({"a", "b", "c"}, 2), c({"x"})}), row({c({"y"})})}, {}, {}};
  EXPECT_EQ(grid::render(t), lines({"+---+---+", "| a | x |", "| b |   |", "| c |   |",
                                    "|   +---+", "|   | y |", "+---+---+"}));
}

TEST(GridRender, ColSpan) {
  // A span takes in the borders it crosses, so two columns of 3 give 3 + 1 + 3 = 7. A junction is
  // "+" if the row above or below has a boundary there: under "wide" both junctions remain, one
  // owed to "p" below and one to "z" on the right.
  grid::GridTable t{{3, 3, 3},
                    {},
                    {row({c({"a"}), c({"b"}), c({"c"})}), row({c({"wide"}, 1, 2), c({"z"})}),
                     row({c({"p"}), c({"q"}, 1, 2)})},
                    {},
                    {}};
  EXPECT_EQ(grid::render(t), lines({"+---+---+---+", "| a | b | c |", "+---+---+---+",
                                    "| wide  | z |", "+---+---+---+", "| p | q     |",
                                    "+---+-------+"}));
  // No row above has a boundary at the spanned junction: the top line shows "-".
  grid::GridTable top{{3, 3}, {}, {row({c({"ab"}, 1, 2)})}, {}, {}};
  EXPECT_EQ(grid::render(top), lines({"+-------+", "| ab    |", "+-------+"}));
}

TEST(GridRender, IrregularRowsAndWideText) {
  // A short row is filled up with a blank cell and a surplus cell is dropped. Text wider than its
  // column is written in full and pushes the border of that line out.
  grid::GridTable t{{3, 3},
                    {},
                    {row({c({"a"})}), row({c({"b"}), c({"c"}), c({"dropped"})}),
                     row({c({"toolong"}), c({"\xE4\xB8\xAD"})})},
                    {},
                    {}};
  EXPECT_EQ(grid::render(t), lines({"+---+---+", "| a |   |", "+---+---+", "| b | c |", "+---+---+",
                                    "| toolong | \xE4\xB8\xAD |", "+---+---+"}));
}

TEST(GridColumns, PlaceColumns) {
  // The first cell spans two rows, so column 0 is taken in the second row and its cells start at
  // column 1. In the third row a span of 5 is cut to the 3 columns there are, which leaves no
  // place for the last cell.
  std::vector<grid::GridRow> rows{row({c({}, 2), c({}, 1, 2)}), row({c({}), c({})}),
                                  row({c({}, 1, 5), c({})})};
  auto out = grid::place_columns(rows, 3);
  using P = std::vector<grid::Placement>;
  EXPECT_EQ(out[0], (P{{0, 1}, {1, 2}}));
  EXPECT_EQ(out[1], (P{{1, 1}, {2, 1}}));
  EXPECT_EQ(out[2], (P{{0, 3}}));
}

TEST(GridColumns, ContentWidths) {
  std::vector<ast::ColSpec> none(3);
  // The natural widths add up to 90 on a line of 72, so the wider columns shrink, the middle one
  // down to its minimum of 30. With the last argument true they keep their natural widths.
  const std::size_t natural[] = {10, 50, 30};
  const std::size_t minimal[] = {2, 30, 5};
  EXPECT_EQ(grid::grid_content_widths(none, natural, minimal, {}, 3, 72, false),
            (std::vector<std::size_t>{10, 30, 26}));
  EXPECT_EQ(grid::grid_content_widths(none, natural, minimal, {}, 3, 72, true),
            (std::vector<std::size_t>{10, 50, 30}));
  EXPECT_EQ(grid::grid_content_widths(none, {}, {}, {}, 2, 72, false),
            (std::vector<std::size_t>{0, 0}));
  EXPECT_TRUE(grid::grid_content_widths({}, {}, {}, {}, 0, 72, false).empty());

  auto rel = [](std::optional<double> w) { return ast::ColSpec{A::AlignDefault, ast::ColWidth{w}}; };
  // 0.05 × 72 = 3 is too narrow to start relative mode.
  std::vector<ast::ColSpec> narrow{rel(0.05), rel(std::nullopt)};
  const std::size_t nat2[] = {5, 5};
  const std::size_t min2[] = {1, 1};
  EXPECT_EQ(grid::grid_content_widths(narrow, nat2, min2, {}, 2, 72, false),
            (std::vector<std::size_t>{5, 5}));
  // The share is 0.06 × 72, rounded down to 4, less 3 for the border and padding, which leaves 1.
  // The column without a share keeps its natural 5.
  std::vector<ast::ColSpec> qualifies{rel(0.06), rel(std::nullopt)};
  EXPECT_EQ(grid::grid_content_widths(qualifies, nat2, min2, {}, 2, 72, true),
            (std::vector<std::size_t>{1, 5}));
  // A spanning cell over two relative columns: B = floor(0.5 × 72) = 36, F = 18 + 0 - 1.
  std::vector<ast::ColSpec> halves{rel(0.25), rel(0.25)};
  const grid::Placement span[] = {{0, 2}};
  EXPECT_EQ(grid::grid_content_widths(halves, nat2, min2, span, 2, 72, false),
            (std::vector<std::size_t>{17, 17}));
  // The spanning cell sets a lower bound, not a width: 0.7 × 72 gives 50, so 25 - 1 = 24 for each
  // column. The first rises from 4 to 24, the second already has 43 - 3 = 40.
  std::vector<ast::ColSpec> uneven{rel(0.1), rel(0.6)};
  EXPECT_EQ(grid::grid_content_widths(uneven, nat2, min2, span, 2, 72, false),
            (std::vector<std::size_t>{24, 40}));
}

TEST(GridColumns, HeldColumnsArePaidForByTheOthers) {
  auto rel = [](std::optional<double> w) { return ast::ColSpec{A::AlignDefault, ast::ColWidth{w}}; };
  struct Case {
    std::vector<ast::ColSpec> specs;
    std::vector<std::size_t> minimal;
    std::size_t line;
    std::vector<std::size_t> expected;
  };
  // On a line of 100, shares of 0.2, 0.4 and 0.4 give 17, 37 and 37, together 91. Holding the
  // first at 30 leaves 61, or 30 each after rounding down; holding the third at 40 as well leaves
  // 91 - 70 = 21 for the second.
  const Case cases[] = {
      // Every column within its share: the scaled widths.
      {{rel(0.5), rel(0.5)}, {2, 2}, 72, {33, 33}},
      // The first held at its words; the second gives up what it took.
      {{rel(0.5), rel(0.5)}, {40, 2}, 72, {40, 26}},
      // The others share what is left by their relative widths.
      {{rel(0.2), rel(0.4), rel(0.4)}, {30, 1, 1}, 100, {30, 30, 30}},
      // One of them held in turn at its own words.
      {{rel(0.2), rel(0.4), rel(0.4)}, {30, 1, 40}, 100, {30, 21, 40}},
      // Words wider than the line: every column at its words.
      {{rel(0.5), rel(0.5)}, {40, 30}, 72, {40, 30}},
      // A column without a relative width keeps its natural width.
      {{rel(0.5), rel(std::nullopt)}, {40, 1}, 72, {40, 5}},
      // Outside relative mode nothing changes.
      {{rel(0.05), rel(0.05)}, {9, 9}, 72, {5, 5}},
  };
  for (const auto& c : cases) {
    // The natural width is 5 throughout, so a 5 in the expected widths marks a column that was not
    // scaled.
    const std::vector<std::size_t> natural(c.specs.size(), 5);
    const auto widths =
        grid::grid_content_widths(c.specs, natural, c.minimal, {}, c.specs.size(), c.line, false);
    EXPECT_EQ(grid::fit_held_columns(c.specs, widths, c.minimal, c.line), c.expected)
        << "minimal " << c.minimal[0] << " line " << c.line;
  }
}

TEST(GridColumns, MeasureLines) {
  // The pair is the widest line and the widest word. The second line gives both: three
  // double-width characters are 6, and the em space, which separates words, and "x" add 2.
  EXPECT_EQ(grid::measure_lines({"ab cdef", "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE2\x80\x83x"}),
            (std::pair<std::size_t, std::size_t>{8, 6}));
  EXPECT_EQ(grid::measure_lines({}), (std::pair<std::size_t, std::size_t>{0, 0}));
}
