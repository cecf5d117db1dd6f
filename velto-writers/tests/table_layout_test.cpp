/*
 * Pins down how plain-text tables are laid out: which form a table needs, how cells are padded and
 * joined into lines, and how row and column spans occupy a grid. Small builders make one-column
 * tables and text cells, and the results are compared as exact strings, trailing spaces included.
 * The grid tests differ in that the grid carries state from row to row, so the order of their
 * calls matters.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/common/table_layout.hpp"
#include "velto-writers/src/common/tables.hpp"

namespace ast = velto_ast::ast;
namespace tl = velto_writers::common::table_layout;
namespace tables = velto_writers::common::tables;
using A = ast::Alignment;

namespace {

ast::Inlines words(std::initializer_list<ast::Inline> in) {
  ast::Inlines out;
  for (const auto& i : in) out.push_back(i);
  return out;
}

ast::Cell cell(ast::Block block, std::int64_t row_span = 1, std::int64_t col_span = 1) {
  ast::Cell c;
  c.row_span = row_span;
  c.col_span = col_span;
  c.blocks.push_back(std::move(block));
  return c;
}

ast::Block plain() { return ast::Block(ast::Plain{words({ast::Inline(ast::Str{"x"})})}); }
ast::Block para() { return ast::Block(ast::Para{words({ast::Inline(ast::Str{"x"})})}); }

// The table has one column specification however many cells the row holds; a width is given only
// to test its effect.
ast::Table table_of(std::vector<ast::Cell> cells, std::optional<double> width = std::nullopt) {
  ast::Table t;
  t.col_specs.push_back(ast::ColSpec{A::AlignDefault, ast::ColWidth{width}});
  ast::TableBody body;
  body.body.push_back(ast::Row{{}, std::move(cells)});
  t.bodies.push_back(std::move(body));
  return t;
}

tl::CellPieces text_cell(const char* s) {
  tl::CellPieces p;
  p.push_back(velto_writers::common::fill::Piece::text(s));
  return p;
}

}  // namespace

TEST(TableLayout, TableForm) {
  ast::Cell two_paras = cell(para());
  two_paras.blocks.push_back(para());
  ast::Block list(ast::BulletList{});
  ast::Block broken(ast::Plain{words({ast::Inline(ast::Str{"a"}), ast::Inline(ast::LineBreak{}),
                                      ast::Inline(ast::Str{"b"})})});
  ast::Block nested_break(ast::Plain{words({ast::Inline::Strong(words({ast::Inline(ast::LineBreak{})}))})});

  // The form rises with what the cells need: 0 for single short blocks, 1 once a column width or a
  // top-level line break needs several lines, 2 for block content, spans or a footer. A lone
  // paragraph is fine in form 0 but asks for form 2 once the width is 0.3; a width of 0.0 counts
  // as none.
  EXPECT_EQ(tl::table_form(table_of({cell(plain()), cell(para())})), 0);
  EXPECT_EQ(tl::table_form(table_of({two_paras})), 2);
  EXPECT_EQ(tl::table_form(table_of({cell(list)})), 2);
  EXPECT_EQ(tl::table_form(table_of({cell(ast::Block(ast::CodeBlock{}))})), 2);
  EXPECT_EQ(tl::table_form(table_of({cell(plain(), 2)})), 2);
  EXPECT_EQ(tl::table_form(table_of({cell(plain(), 1, 2)})), 2);
  EXPECT_EQ(tl::table_form(table_of({cell(plain())}, 0.3)), 1);
  EXPECT_EQ(tl::table_form(table_of({cell(para())}, 0.3)), 2);
  EXPECT_EQ(tl::table_form(table_of({cell(para())}, 0.0)), 0);
  EXPECT_EQ(tl::table_form(table_of({cell(broken)})), 1);
  // Only a break directly in the cell's inlines counts, not one inside Strong.
  EXPECT_EQ(tl::table_form(table_of({cell(nested_break)})), 0);
  EXPECT_EQ(tl::table_form(table_of({ast::Cell{}})), 0);

  auto with_foot = table_of({cell(plain())});
  with_foot.foot.rows.push_back(ast::Row{});
  EXPECT_EQ(tl::table_form(with_foot), 2);
}

TEST(TableLayout, PadAndRules) {
  // The number is the padding to add, not the final width. Centring 5 puts 2 on the left and the
  // odd one on the right.
  EXPECT_EQ(tl::pad_slack("abc", 4, A::AlignCenter), "  abc  ");
  EXPECT_EQ(tl::pad_slack("abc", 5, A::AlignCenter), "  abc   ");
  EXPECT_EQ(tl::pad_slack("abc", 2, A::AlignRight), "  abc");
  EXPECT_EQ(tl::pad_slack("abc", 2, A::AlignDefault), "abc  ");
  EXPECT_EQ(tl::dash_rule({3, 2}), "--- --");
  EXPECT_EQ(tl::dash_rule({}), "");
  // A zero-width column draws no dashes but keeps both separators, hence two spaces.
  EXPECT_EQ(tl::dash_rule({1, 0, 1}), "-  -");
  EXPECT_EQ(tl::indent_lines({"a", "", "b"}, 2), "  a\n\n  b");
}

TEST(TableLayout, LayRow) {
  // Only the last column is trimmed; a short middle column keeps its padding.
  tl::LaidRow row{{"a", "b"}, {"cc"}, {"d"}};
  // The last argument is the number of lines. The first line is "a" padded to 3, a space, "cc"
  // right-aligned in 4, a space and "d"; the third column has no alignment entry and falls back to
  // left.
  EXPECT_EQ(tl::lay_row(row, {3, 4, 5}, {A::AlignLeft, A::AlignRight}, 2),
            (std::vector<std::string>{"a     cc d", "b        "}));
  // Wide characters are padded by their display width, wider text by nothing.
  tl::LaidRow wide{{"\xE4\xB8\xAD"}, {"toolong"}, {"x"}};
  // The character is 3 bytes but 2 columns wide, so it gets one space of padding before the
  // separator. The third column has no width entry.
  EXPECT_EQ(tl::lay_row(wide, {3, 3}, {}, 1), (std::vector<std::string>{"\xE4\xB8\xAD  toolong x"}));
}

TEST(TableLayout, MultilineBody) {
  std::vector<std::string> out;
  // A single row is followed by a blank line, whereas several rows have blank lines only between
  // them.
  tl::extend_multiline_body(out, {{text_cell("a"), text_cell("b")}}, {1, 1}, {});
  EXPECT_EQ(out, (std::vector<std::string>{"a b", ""}));
  out.clear();
  tl::extend_multiline_body(out, {{text_cell("a")}, {text_cell("b")}}, {1}, {});
  EXPECT_EQ(out, (std::vector<std::string>{"a", "", "b"}));
  out.clear();
  tl::CellPieces two = text_cell("aa");
  two.push_back(velto_writers::common::fill::Piece{velto_writers::common::fill::Piece::Space{}});
  two.push_back(velto_writers::common::fill::Piece::text("bb"));
  // Width 2 breaks the first cell into "aa" and "bb". The last two empty strings are the row
  // separator and the line of the row without cells.
  tl::extend_multiline_body(out, {{two, text_cell("c")}, {}}, {2}, {A::AlignRight});
  EXPECT_EQ(out, (std::vector<std::string>{"aa c", "bb ", "", ""}));
}

TEST(RowSpanGrid, PlaceSlots) {
  // Draws a row as text: C and the column for a placed cell, an underscore for a covered slot.
  auto kinds = [](const std::vector<tables::GridSlot>& slots) {
    std::string s;
    for (const auto& slot : slots) {
      if (const auto* c = std::get_if<tables::GridSlot::Cell>(&slot.kind))
        s += "C" + std::to_string(c->column);
      else
        s += "_";
    }
    return s;
  };
  {
    auto grid = tables::RowSpanGrid::for_columns(2);
    std::vector<ast::Cell> r1{cell(plain(), 2), cell(plain())};
    std::vector<ast::Cell> r2{cell(plain())};
    std::vector<ast::Cell> r3{cell(plain()), cell(plain())};
    // The span of 2 covers column 0 in the second row and is used up by the third.
    EXPECT_EQ(kinds(grid.place_slots(r1)), "C0C1");
    EXPECT_EQ(kinds(grid.place_slots(r2)), "_C1");
    EXPECT_EQ(kinds(grid.place_slots(r3)), "C0C1");
  }
  {
    auto grid = tables::RowSpanGrid::for_columns(4);
    std::vector<ast::Cell> r{cell(plain()), cell(plain()), cell(plain(), 1, 3)};
    // The cell at column 2 asks for 3 columns but only 2 are left, so one covered slot follows it.
    EXPECT_EQ(kinds(grid.place_slots(r)), "C0C1C2_");
  }
  {
    auto grid = tables::RowSpanGrid::for_columns(2);
    std::vector<ast::Cell> r{cell(plain()), cell(plain(), 1, 0), cell(plain()), cell(plain(), 1, 2)};
    // Cells past the second column widen the grid, but the last cell's span of 2 does not. A
    // column span of 0 takes one column.
    EXPECT_EQ(kinds(grid.place_slots(r)), "C0C1C2C3");
    EXPECT_EQ(grid.counts.size(), 4u);
  }
  {
    // A row span in the last column leaves a covered slot at the end of the next row.
    auto grid = tables::RowSpanGrid::for_columns(2);
    std::vector<ast::Cell> r1{cell(plain()), cell(plain(), 3)};
    std::vector<ast::Cell> r2{cell(plain())};
    EXPECT_EQ(kinds(grid.place_slots(r1)), "C0C1");
    EXPECT_EQ(kinds(grid.place_slots(r2)), "C0_");
    EXPECT_EQ(kinds(grid.place_slots(r2)), "C0_");
    // The span of 3 has run out, and the missing second cell gets no slot.
    EXPECT_EQ(kinds(grid.place_slots(r2)), "C0");
  }
}
