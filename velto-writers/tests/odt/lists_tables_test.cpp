/*
 * Checks how the ODT writer renders lists and tables, from item styles and numbering to column
 * counting, spans and padding. Small helpers build the lists, cells, rows and tables, and
 * `cell_xml` builds the matching expected text. Tests that look only at the XML go through
 * `body_of`, while those that need the collected list, table or paragraph styles keep a `Builder`
 * and read its fields after rendering. The last two tests cover the limits: output that outgrows
 * the budget and nesting far deeper than a call stack allows.
 */
#include <gtest/gtest.h>

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/odt/builder.hpp"
#include "velto-writers/tests/odt/support.hpp"

namespace velto_writers::odt {
namespace {

using namespace testing;

ast::Block ordered(ast::ListNumberStyle style, ast::ListNumberDelim delim, std::vector<ast::Blocks> items,
                   std::int64_t start = 1) {
  return ast::OrderedList{ast::ListAttributes{start, style, delim}, std::move(items)};
}

// Whether a list is tight is settled by its first item: a plain block there makes every item
// tight, a paragraph makes every item loose. An empty first item counts as tight, as the list
// starting at 0 shows, where "b" is a paragraph but gets the tight style. The start value goes on
// the first item even if that item is empty. An empty definition still writes an empty paragraph,
// while a term without definitions writes only itself.
TEST(OdtLists, ItemStylesStartsAndEmptyItems) {
  using S = ast::ListNumberStyle;
  using D = ast::ListNumberDelim;
  struct Case {
    ast::Block list;
    std::string expected;
  } cases[] = {
      {ast::BulletList{{blocks(plain("a")), blocks(para("b"))}},
       R"(<text:list text:style-name="List_20_1"><text:list-item><text:p text:style-name="List_20_Bullet_20_Tight">a</text:p></text:list-item><text:list-item><text:p text:style-name="List_20_Bullet_20_Tight">b</text:p></text:list-item></text:list>)"},
      // The first item decides for all.
      {ast::BulletList{{blocks(para("a")), blocks(plain("b")), {}}},
       R"(<text:list text:style-name="List_20_1"><text:list-item><text:p text:style-name="List_20_Bullet">a</text:p></text:list-item><text:list-item><text:p text:style-name="List_20_Bullet">b</text:p></text:list-item><text:list-item/></text:list>)"},
      {ordered(S::Decimal, D::Period, {blocks(plain("a"))}, 5),
       R"(<text:list text:style-name="Numbering_20_1"><text:list-item text:start-value="5"><text:p text:style-name="List_20_Number_20_Tight">a</text:p></text:list-item></text:list>)"},
      {ordered(S::DefaultStyle, D::DefaultDelim, {{}, blocks(para("b"))}, 0),
       R"(<text:list text:style-name="Numbering_20_1"><text:list-item text:start-value="0"/><text:list-item><text:p text:style-name="List_20_Number_20_Tight">b</text:p></text:list-item></text:list>)"},
      {ast::DefinitionList{{ast::DefinitionItem{words("t"), {blocks(plain("d")), {}}},
                            ast::DefinitionItem{words("u"), {}}}},
       R"(<text:p text:style-name="Definition_20_Term_20_Tight">t</text:p><text:p text:style-name="Definition_20_Definition_20_Tight">d</text:p><text:p text:style-name="Definition_20_Definition_20_Tight"></text:p><text:p text:style-name="Definition_20_Term_20_Tight">u</text:p>)"},
      {ast::DefinitionList{{ast::DefinitionItem{words("t"), {blocks(para("d"))}}}},
       R"(<text:p text:style-name="Definition_20_Term">t</text:p><text:p text:style-name="Definition_20_Definition">d</text:p>)"},
      {ast::DefinitionList{}, ""},
  };
  // Each list is rendered as a document of its own, so no case depends on the one before it.
  for (const Case& c : cases) EXPECT_EQ(body_of(blocks(c.list)), c.expected);
  // A list sets `first_paragraph` for the paragraph after it.
  EXPECT_TRUE(body_of(blocks(ast::BulletList{{blocks(plain("a"))}}, para("p")))
                  .ends_with(R"(<text:p text:style-name="First_20_paragraph">p</text:p>)"));
}

TEST(OdtLists, CustomListStyles) {
  using S = ast::ListNumberStyle;
  using D = ast::ListNumberDelim;
  Builder b({});
  // The same list is rendered twice on purpose. Custom styles are not shared between equal lists,
  // so these two get L1 and L2.
  b.render_block(ordered(S::LowerAlpha, D::TwoParens, {blocks(plain("a"))}), std::nullopt);
  b.render_block(ordered(S::LowerAlpha, D::TwoParens, {blocks(plain("a"))}), std::nullopt);
  b.render_block(ordered(S::UpperRoman, D::OneParen, {blocks(plain("a"))}), std::nullopt);
  // Decimal with a period uses the ready-made style `Numbering_20_1`, so it adds no list style and
  // the count stays at 3.
  b.render_block(ordered(S::Decimal, D::Period, {blocks(plain("a"))}), std::nullopt);
  EXPECT_EQ(b.list_count, 3u);
  // The raw string needs the `~` delimiter because the text contains `)"`, which would end a plain
  // one early.
  std::string level1 =
      R"~(<text:list-level-style-number text:level="1" text:style-name="Numbering_20_Symbols" style:num-format="a" style:num-prefix="(" style:num-suffix=")"><style:list-level-properties text:space-before="0.0000in" text:min-label-width="0.1965in" text:min-label-distance="0.1in" /></text:list-level-style-number>)~";
  EXPECT_TRUE(b.list_styles.starts_with(R"(<text:list-style style:name="L1">)" + level1)) << b.list_styles;
  EXPECT_NE(b.list_styles.find(R"(<text:list-style style:name="L2">)" + level1), std::string::npos);
  // A list style defines its levels up to the tenth, each indented 0.1972in further than the one
  // before: level 1 starts at 0 and level 10 at 9 x 0.1972 = 1.7748in.
  EXPECT_NE(b.list_styles.find(R"~(text:level="10" text:style-name="Numbering_20_Symbols" style:num-format="a" style:num-prefix="(" style:num-suffix=")"><style:list-level-properties text:space-before="1.7748in")~"),
            std::string::npos);
  // One parenthesis gives only a suffix, so the prefix attribute is left out here, whereas two
  // parentheses write both.
  EXPECT_NE(b.list_styles.find(R"~(<text:list-style style:name="L3"><text:list-level-style-number text:level="1" text:style-name="Numbering_20_Symbols" style:num-format="I" style:num-suffix=")">)~"),
            std::string::npos);
  EXPECT_NE(b.body.find(R"(<text:list text:style-name="L3">)"), std::string::npos);
  EXPECT_NE(b.body.find(R"(<text:list text:style-name="Numbering_20_1">)"), std::string::npos);
}

ast::Cell cell(std::string_view text, std::int64_t rows = 1, std::int64_t cols = 1,
               ast::Alignment align = ast::Alignment::AlignDefault) {
  ast::Cell c;
  c.row_span = rows;
  c.col_span = cols;
  c.alignment = align;
  // Empty text leaves the cell without blocks, which is not the same as a cell with an empty
  // paragraph: the writer closes such a cell at once.
  if (!text.empty()) c.blocks = blocks(plain(text));
  return c;
}

ast::Row row(std::vector<ast::Cell> cells) {
  ast::Row r;
  r.cells = std::move(cells);
  return r;
}

// Builds a table with a head and a single body. `row_heads` is the number of leading columns in
// that body whose cells are treated as headings.
ast::Block table(std::vector<ast::ColSpec> specs, std::vector<ast::Row> head, std::vector<ast::Row> rows,
                 std::int64_t row_heads = 0) {
  ast::Table t;
  t.col_specs = std::move(specs);
  t.head.rows = std::move(head);
  ast::TableBody body;
  body.row_head_columns = row_heads;
  body.body = std::move(rows);
  t.bodies.push_back(std::move(body));
  return ast::TableBlock{std::move(t)};
}

// `extra` holds the span attributes and must begin with a blank, since it is appended directly
// after the value type. A cell without text ends in "/>" with no blank before it, while the
// padding cells in the tests below end in " />", so the comparisons tell a real empty cell from
// one added to fill the row.
std::string cell_xml(std::string_view style, std::string_view text, std::string_view para = "Table_20_Contents",
                     std::string_view extra = "") {
  std::string out = "<table:table-cell table:style-name=\"" + std::string(style) + "\" office:value-type=\"string\"" +
                    std::string(extra);
  if (text.empty()) return out + "/>";
  return out + "><text:p text:style-name=\"" + std::string(para) + "\">" + std::string(text) +
         "</text:p></table:table-cell>";
}

TEST(OdtTables, ColumnLettersAndCount) {
  struct Case {
    std::size_t index;
    // The letters have no zero digit, so this is not plain base 26. After Z (25) comes AA (26),
    // and the 26 + 676 = 702 names of one or two letters end with ZZ at 701, which makes 702 the
    // first with three.
    std::string_view letters;
  } cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const Case& c : cases) EXPECT_EQ(helpers::column_letters(c.index), c.letters);
  // The block is kept: a reference into a temporary one would dangle.
  const ast::Block block = table({}, {row({cell("a")})}, {row({cell("a"), cell("b", 1, 5)})});
  const auto& t = *std::get<ast::TableBlock>(block).table;
  // Columns are counted in spans: "b" alone takes five.
  EXPECT_EQ(helpers::table_column_count(t), 6u);
  // A table without rows or column specifications has no columns at all.
  EXPECT_EQ(helpers::table_column_count(ast::Table{}), 0u);
}

// The width is that of the widest row, counting columns that a span from above still covers. In
// the first case "a" holds column A for two rows, so "c" and "d" land in B and C and the table is
// three wide. In the fifth, "a" covers A and B through the third row, which pushes "d" and "e" to
// C and D. Once a span has ended its column is free again, so the third case stays at two.
TEST(OdtTables, ColumnsCountTheCellsEarlierRowsCover) {
  struct Case {
    const char* name;
    std::vector<ast::Row> head;
    std::vector<ast::Row> rows;
    std::size_t columns;
  };
  const Case cases[] = {
      {"a row span pushes the next row right", {}, {row({cell("a", 2), cell("b")}), row({cell("c"), cell("d")})}, 3},
      {"a span from the head into the body", {row({cell("a", 2)})}, {row({cell("b"), cell("c")})}, 3},
      {"a span ended covers no more", {},
       {row({cell("a", 2), cell("b")}), row({cell("c")}), row({cell("d"), cell("e")})}, 2},
      {"covered columns after a short row's cells", {}, {row({cell("a"), cell("b"), cell("c", 2)}), row({cell("d")})}, 3},
      {"a block of two rows and two columns", {},
       {row({cell("a", 3, 2), cell("b")}), row({cell("c")}), row({cell("d"), cell("e")})}, 4},
      {"spans past 1,000 count as 1,000", {}, {row({cell("a", 1, 5000), cell("b")})}, 1001},
  };
  for (const Case& c : cases) {
    // No column specifications are given, so the count can come only from the cells. The named
    // block must outlive `t`, which refers into it.
    const ast::Block block = table({}, c.head, c.rows);
    const auto& t = *std::get<ast::TableBlock>(block).table;
    EXPECT_EQ(helpers::table_column_count(t), c.columns) << c.name;
  }
}

TEST(OdtTables, StylesWidthsAndCells) {
  Builder b({});
  // The table's width is the sum of the column widths, 0.5 + 0.25 = 75%. A column's share is its
  // fraction of 65535 rounded down: 0.5 gives 32767 and 0.25 gives 16383. The column without a
  // width gets 0.
  std::vector<ast::ColSpec> widths = {{ast::Alignment::AlignRight, ast::ColWidth{0.5}},
                                      {ast::Alignment::AlignDefault, ast::ColWidth{0.25}},
                                      {ast::Alignment::AlignLeft, ast::ColWidth{}}};
  // A cell with default alignment takes that of its column, and one of its own overrides it, as
  // "h3" does with centre over left. Both body rows have two cells for three columns, so each is
  // padded. The last argument makes column A a heading column.
  b.render_block(table(widths, {row({cell("h1"), cell("h2"), cell("h3", 1, 1, ast::Alignment::AlignCenter)})},
                       {row({cell("r"), cell("")}), row({cell("y"), cell("x", 1, 1, ast::Alignment::AlignRight)})}, 1),
                 std::nullopt);
  // A second table shows that the numbering moves on to Table2. Without widths it gets no relative
  // width, and its column styles are empty elements.
  b.render_block(table({}, {}, {row({cell("a"), cell("b"), cell("c")})}), std::nullopt);
  EXPECT_EQ(b.table_styles,
            R"(<style:style style:name="Table1" style:family="table"><style:table-properties table:align="center" style:rel-width="75%" /></style:style>)"
            R"(<style:style style:name="Table1.A" style:family="table-column"><style:table-column-properties style:rel-column-width="32767*" /></style:style>)"
            R"(<style:style style:name="Table1.B" style:family="table-column"><style:table-column-properties style:rel-column-width="16383*" /></style:style>)"
            R"(<style:style style:name="Table1.C" style:family="table-column"><style:table-column-properties style:rel-column-width="0*" /></style:style>)"
            R"(<style:style style:name="Table2" style:family="table"><style:table-properties table:align="center" /></style:style>)"
            R"(<style:style style:name="Table2.A" style:family="table-column" /><style:style style:name="Table2.B" style:family="table-column" /><style:style style:name="Table2.C" style:family="table-column" />)");
  // Right-aligned heading and body cells make two keys; the head row's
  // centred cell a third.
  ASSERT_EQ(b.para_styles.size(), 3u);
  // The key is made of the heading flag and the alignment, in order of first use, and its position
  // gives the name P1, P2 or P3. "h1", "r" and "y" share P1 because a cell in a heading column
  // counts as heading text, even though its cell style remains the ordinary one.
  EXPECT_EQ(b.para_styles[0], (ParaStyleKey{true, CellAlign::End}));
  EXPECT_EQ(b.para_styles[1], (ParaStyleKey{true, CellAlign::Center}));
  EXPECT_EQ(b.para_styles[2], (ParaStyleKey{false, CellAlign::End}));
  // 14 is the length of the closing tag, so the cut keeps it and leaves out the second table.
  std::string first = b.body.substr(0, b.body.find("</table:table>") + 14);
  std::string pad = R"(<table:table-cell table:style-name="TableRowCell" office:value-type="string" />)";
  EXPECT_EQ(first,
            R"(<table:table table:name="Table1" table:style-name="Table1"><table:table-column table:style-name="Table1.A" /><table:table-column table:style-name="Table1.B" /><table:table-column table:style-name="Table1.C" />)"
            "<table:table-header-rows><table:table-row>" +
                cell_xml("TableHeaderRowCell", "h1", "P1") + cell_xml("TableHeaderRowCell", "h2", "Table_20_Heading") +
                cell_xml("TableHeaderRowCell", "h3", "P2") +
                "</table:table-row></table:table-header-rows><table:table-row>" +
                cell_xml("TableRowCell", "r", "P1") + cell_xml("TableRowCell", "") + pad +
                "</table:table-row><table:table-row>" + cell_xml("TableRowCell", "y", "P1") +
                cell_xml("TableRowCell", "x", "P3") + pad + "</table:table-row></table:table>");
  std::string styles;
  // The heading flag selects the parent style: P1 derives from the table heading and P3 from the
  // table contents.
  push_para_styles(styles, b.para_styles);
  EXPECT_TRUE(styles.starts_with(
      R"(<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Table_20_Heading"><style:paragraph-properties fo:text-align="end" style:justify-single-word="false" /></style:style>)"));
  EXPECT_NE(styles.find(R"(style:name="P3" style:family="paragraph" style:parent-style-name="Table_20_Contents")"),
            std::string::npos);
}

TEST(OdtTables, SpansWriteCoveredCells) {
  // A place hidden by a span still needs an element in the row, or the cells after it would shift
  // to the left.
  std::string cov = "<table:covered-table-cell/>";
  // "a" covers column A of the second row, and "g" covers A and B of the fourth, so "k" lands in
  // column C and D and E are padded. The first row uses four columns, since "b" takes two, and
  // needs one padding cell.
  std::string body = body_of(blocks(table({}, {}, {
      row({cell("a", 2), cell("b", 1, 2), cell("c")}),
      row({cell("d"), cell("e"), cell("f"), cell("z")}),
      row({cell("g", 2, 2), cell("h"), cell("i"), cell("j")}),
      row({cell("k")}),
  })));
  std::string tr = "<table:table-row>";
  std::string end = "</table:table-row>";
  const std::string pad = R"(<table:table-cell table:style-name="TableRowCell" office:value-type="string" />)";
  // The third row takes five columns in spans, so the table is five wide.
  std::string expected =
      R"(<table:table table:name="Table1" table:style-name="Table1"><table:table-column table:style-name="Table1.A" /><table:table-column table:style-name="Table1.B" /><table:table-column table:style-name="Table1.C" /><table:table-column table:style-name="Table1.D" /><table:table-column table:style-name="Table1.E" />)" +
      tr + cell_xml("TableRowCell", "a", "Table_20_Contents", R"( table:number-rows-spanned="2")") +
      cell_xml("TableRowCell", "b", "Table_20_Contents", R"( table:number-columns-spanned="2")") + cov +
      cell_xml("TableRowCell", "c") + pad + end +
      // Column A is covered from above, so the first cell lands in column B.
      tr + cov + cell_xml("TableRowCell", "d") + cell_xml("TableRowCell", "e") + cell_xml("TableRowCell", "f") +
      cell_xml("TableRowCell", "z") + end +
      tr +
      cell_xml("TableRowCell", "g", "Table_20_Contents",
               R"( table:number-columns-spanned="2" table:number-rows-spanned="2")") +
      cov + cell_xml("TableRowCell", "h") + cell_xml("TableRowCell", "i") + cell_xml("TableRowCell", "j") + end +
      tr + cov + cov + cell_xml("TableRowCell", "k") + pad + pad + end + "</table:table>";
  // Compared as a whole and not in parts, because the order of covered, real and padding cells
  // within a row is the point of the test.
  EXPECT_EQ(body, expected);
}

TEST(OdtTables, PaddingPastTheBudgetStopsTheRows) {
  // One row of 2,000 cells over 20,000 empty rows asks for 4 x 10^7
  // padding cells; the rows stop once the budget is spent.
  std::vector<ast::Cell> wide(2000, cell(""));
  // The rows start out empty, and only the first gets cells. It alone sets the width of 2,000, so
  // each of the others consists of nothing but padding.
  std::vector<ast::Row> rows(20000, row({}));
  rows[0] = row(std::move(wide));
  ast::Document doc;
  doc.blocks = blocks(table({}, {}, std::move(rows)));
  Builder b({});
  // The budget applies to what runs inside `scope`. The lambda itself returns a size and reports
  // no error, so the failure checked below comes from `scope`, which puts the overrun in place of
  // that value.
  auto result = velto_core::budget::scope(doc, [&]() -> velto_core::Result<std::size_t> {
    for (const ast::Block& block : doc.blocks) b.render_block(block, std::nullopt);
    return b.body.size();
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), velto_core::Error::output_too_large());
  // A padding cell is 79 bytes long, so the full table would take over 3 GB. Staying below 64 MiB
  // shows that the rows really stopped early, and that the output was not merely rejected once
  // complete.
  EXPECT_LT(b.body.size(), std::size_t{64} << 20);
}

// Both trees are built from the inside out, moving the previous level into the next one. As with
// any nesting this deep, neither rendering nor destroying them may use one call frame per level.
TEST(OdtLists, MillionDeepListsAndTablesRender) {
  constexpr int kDepth = 1000000;
  ast::Block list = plain("core");
  for (int i = 0; i < kDepth; ++i) {
    // One empty item is created first so that the inner list can be moved into it.
    std::vector<ast::Blocks> items(1);
    items[0].push_back(std::move(list));
    list = ast::BulletList{std::move(items)};
  }
  ast::Block t = plain("cell");
  // Tables go a quarter as deep, 250,000 levels, with one body, one row and one cell at each
  // level.
  for (int i = 0; i < kDepth / 4; ++i) {
    // Pushed, not listed: an initializer list would copy the tree.
    ast::Row r;
    r.cells.emplace_back();
    r.cells[0].blocks.push_back(std::move(t));
    ast::TableBody body;
    body.body.push_back(std::move(r));
    ast::Table inner;
    inner.bodies.push_back(std::move(body));
    t = ast::TableBlock{std::move(inner)};
  }
  Builder b({});
  b.render_block(list, std::nullopt);
  b.render_block(t, std::nullopt);
  // Every nested table takes a number of its own, not just the outermost.
  EXPECT_EQ(b.table_count, static_cast<std::size_t>(kDepth / 4));
  EXPECT_TRUE(b.body.ends_with("</table:table-cell></table:table-row></table:table>"));
  // The innermost list starts with a plain block, so its text is tight no matter how many lists
  // surround it.
  EXPECT_NE(b.body.find(R"(<text:p text:style-name="List_20_Bullet_20_Tight">core</text:p>)"), std::string::npos);
}

}  // namespace
}  // namespace velto_writers::odt
