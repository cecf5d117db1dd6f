/*
 * Checks the WordprocessingML that the docx writer produces for tables, captions and figures.
 * Small builders put together AST tables, `write_blocks` or `write_bytes` runs the writer, and the
 * result is compared as text, so attribute order and spacing count. Longer output is cut down with
 * `between` before it is compared, while `tc` and `kCovering` build the cell markup that the
 * expectations expect. The last test looks at the error path instead, where a small input would
 * expand into far too much output.
 */
#include <gtest/gtest.h>

#include "velto-writers/tests/docx/support.hpp"

namespace velto_writers::docx::testing {
namespace {

// Spans count the cell itself, so 1 by 1 is an ordinary cell and `cell(content, 3, 2)` covers
// three rows and two columns. The alignment stays at its default here, which lets a test see the
// column's alignment take effect.
ast::Cell cell(ast::Blocks content, std::int64_t rows = 1, std::int64_t cols = 1,
               ast::Alignment alignment = ast::Alignment::AlignDefault) {
  ast::Cell c;
  c.blocks = std::move(content);
  c.row_span = rows;
  c.col_span = cols;
  c.alignment = alignment;
  return c;
}

ast::Row row(std::vector<ast::Cell> cells) {
  ast::Row r;
  r.cells = std::move(cells);
  return r;
}

ast::ColSpec col(std::optional<double> width = std::nullopt, ast::Alignment a = ast::Alignment::AlignDefault) {
  return ast::ColSpec{a, ast::ColWidth{width}};
}

// Body rows go into a single `TableBody`, which is added even when there are no rows. A table
// built from specifications alone therefore still has one empty body.
ast::Table table(std::vector<ast::ColSpec> specs, std::vector<ast::Row> body, std::vector<ast::Row> head = {}) {
  ast::Table t;
  t.col_specs = std::move(specs);
  t.head.rows = std::move(head);
  ast::TableBody b;
  b.body = std::move(body);
  t.bodies.push_back(std::move(b));
  return t;
}

ast::Block block(ast::Table t) { return ast::TableBlock{std::move(t)}; }

// The result includes both markers. If `from` is missing it is empty, and if `to` is missing it
// runs to the end of the text, so a lost marker shows up as a failed comparison. The search for
// `to` begins at `from`, so earlier occurrences of it don't matter.
std::string between(const std::string& text, std::string_view from, std::string_view to) {
  const auto start = text.find(from);
  if (start == std::string::npos) return "";
  const auto end = text.find(to, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end + to.size() - start);
}

// What the writer puts in a row where a two-column cell from a row above still reaches: one merged
// cell across both columns, holding an empty paragraph without a style.
constexpr std::string_view kCovering =
    "<w:tc><w:tcPr><w:gridSpan w:val=\"2\" /><w:vMerge w:val=\"continue\" /></w:tcPr><w:p><w:pPr /></w:p></w:tc>";

// Empty properties must give the self-closed `<w:tcPr />` and not an open and close pair, because
// the comparison is textual.
std::string tc(std::string_view props, std::string_view content) {
  return "<w:tc><w:tcPr" + (props.empty() ? std::string(" />") : ">" + std::string(props) + "</w:tcPr>") +
         std::string(content) + "</w:tc>";
}

TEST(DocxTables, WidthsAndGrid) {
  // The fractions 0.25 and 0.5 add up to 0.75, written as 3750 fiftieths of a percent. The grid
  // gets 0.25 * 7920 = 1980 and 0.5 * 7920 = 3960. Explicit widths also bring in the fixed layout.
  const std::string fixed = write_blocks(blocks(block(table({col(0.25), col(0.5)}, {})))).body();
  EXPECT_EQ(between(fixed, "<w:tblPr>", "</w:tblGrid>"),
            "<w:tblPr><w:tblStyle w:val=\"Table\" /><w:tblW w:type=\"pct\" w:w=\"3750\" />"
            "<w:tblLayout w:type=\"fixed\" /><w:tblLook w:firstRow=\"0\" w:lastRow=\"0\" w:firstColumn=\"0\" "
            "w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"0\" w:val=\"0000\" /></w:tblPr>"
            "<w:tblGrid><w:gridCol w:w=\"1980\" /><w:gridCol w:w=\"3960\" /></w:tblGrid>");
  // With no widths the table is `auto` and has no layout element, yet the grid still needs
  // numbers, so 7920 is shared equally: 7920 / 3 = 2640.
  const std::string automatic = write_blocks(blocks(block(table({col(), col(), col()}, {})))).body();
  EXPECT_EQ(between(automatic, "<w:tblW", "</w:tblGrid>"),
            "<w:tblW w:type=\"auto\" w:w=\"0\" /><w:tblLook w:firstRow=\"0\" w:lastRow=\"0\" w:firstColumn=\"0\" "
            "w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"0\" w:val=\"0000\" /></w:tblPr><w:tblGrid>"
            "<w:gridCol w:w=\"2640\" /><w:gridCol w:w=\"2640\" /><w:gridCol w:w=\"2640\" /></w:tblGrid>");
  // Halves round away from zero; rows wider than the specifications widen
  // the grid with default columns.
  const std::string halves =
      write_blocks(blocks(block(table({col(1.5 / 7920)}, {row({cell(blocks(plain("a"))), cell(blocks(plain("b")))})}))))
          .body();
  // The first column is 1.5 units wide and rounds to 2. The second has no specification and gets
  // an equal share of two columns, 7920 / 2 = 3960.
  EXPECT_EQ(between(halves, "<w:tblGrid>", "</w:tblGrid>"),
            "<w:tblGrid><w:gridCol w:w=\"2\" /><w:gridCol w:w=\"3960\" /></w:tblGrid>");
  // The cell beyond the specifications must keep its content as well as its grid column.
  EXPECT_NE(halves.find(p("Compact", run("b"))), std::string::npos);
  // With no specifications at all, the column count comes from the cell's span of 3.
  const std::string none = write_blocks(blocks(block(table({}, {row({cell(blocks(plain("x")), 1, 3)})})))).body();
  EXPECT_EQ(between(none, "<w:tblGrid>", "</w:tblGrid>"),
            "<w:tblGrid><w:gridCol w:w=\"2640\" /><w:gridCol w:w=\"2640\" /><w:gridCol w:w=\"2640\" /></w:tblGrid>");
  // In a list item the table is indented to the item's level.
  const std::string listed = write_blocks(blocks(ast::BulletList{
      {blocks(ast::BulletList{{blocks(plain("i"), block(table({col()}, {})))}})}})).body();
  // The table sits in the inner of two nested lists, which gives an indent of 1440, or 720 for
  // each level.
  EXPECT_NE(listed.find("<w:tblW w:type=\"auto\" w:w=\"0\" /><w:jc w:val=\"left\" />"
                        "<w:tblInd w:w=\"1440\" w:type=\"dxa\" /><w:tblLook"),
            std::string::npos);
}

TEST(DocxTables, SpansAndCells) {
  // Shorthand for a 1 by 1 cell holding one plain block.
  auto c = [](std::string text) { return cell(blocks(plain(text))); };
  // The cell "big" starts in column 1 and covers columns 1 and 2 of the first three body rows. In
  // the second row "e" takes column 0 and "f" is pushed to column 3. The third row has only "g",
  // and the fourth lies below the span, so "h" needs no covering cell.
  ast::Table t = table({col(), col(), col(), col()},
                       {row({c("a"), cell(blocks(plain("big")), 3, 2), c("d")}), row({c("e"), c("f")}),
                        row({c("g")}), row({c("h")})},
                       {row({c("h1")}), row({c("h2")})});
  // Only the column is aligned, not its cells. The expected `jc` therefore appears on the column 0
  // paragraphs, header rows included, and on no others.
  t.col_specs[0].alignment = ast::Alignment::AlignRight;
  const std::string body = write_blocks(blocks(block(std::move(t)))).body();
  const std::string compact_right = "<w:p><w:pPr><w:pStyle w:val=\"Compact\" /><w:jc w:val=\"right\" /></w:pPr>";
  const std::string header = "<w:tr><w:trPr><w:tblHeader w:val=\"on\" /></w:trPr>";
  // The merge starts with `restart` in the row of "big" and goes on with `kCovering` in the next
  // two. Column 3 of the third row, which has no cell, isn't filled in. Both head rows carry the
  // header mark.
  EXPECT_EQ(between(body, "<w:tr>", "</w:tbl>"),
            header + tc("", compact_right + run("h1") + "</w:p>") + "</w:tr>" + header +
                tc("", compact_right + run("h2") + "</w:p>") + "</w:tr>" + "<w:tr>" +
                tc("", compact_right + run("a") + "</w:p>") +
                tc("<w:gridSpan w:val=\"2\" /><w:vMerge w:val=\"restart\" />", p("Compact", run("big"))) +
                tc("", p("Compact", run("d"))) + "</w:tr><w:tr>" + tc("", compact_right + run("e") + "</w:p>") +
                std::string(kCovering) + tc("", p("Compact", run("f"))) + "</w:tr><w:tr>" +
                tc("", compact_right + run("g") + "</w:p>") + std::string(kCovering) + "</w:tr><w:tr>" +
                tc("", compact_right + run("h") + "</w:p>") + "</w:tr></w:tbl>");
  // Having head rows turns on `firstRow` and changes the value to 0020. `WidthsAndGrid` has no
  // head and expects 0 and 0000.
  EXPECT_NE(body.find("w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" w:lastColumn=\"0\" w:noHBand=\"0\" "
                      "w:noVBand=\"0\" w:val=\"0020\""),
            std::string::npos);

  // Closing paragraphs: an empty Para and no blocks both write the cell's
  // own empty paragraph; a table last is followed by one.
  ast::Table inner = table({col()}, {});
  const std::string cells = write_blocks(blocks(block(table(
      {col(), col(), col()}, {row({cell(blocks(ast::Para{})), cell({}), cell(blocks(block(inner)))})})))).body();
  EXPECT_NE(cells.find("<w:tr>" + tc("", p("Compact", "")) + tc("", p("Compact", "")) + "<w:tc><w:tcPr /><w:tbl>"),
            std::string::npos)
      << cells;
  // The paragraph after the inner table has to come before the outer cell closes, since Word
  // expects a cell to end with a paragraph.
  EXPECT_NE(cells.find("</w:tbl><w:p /></w:tc></w:tr></w:tbl>"), std::string::npos) << cells;
}

TEST(DocxTables, CaptionsAndFigures) {
  // Two paragraphs are needed because the style of the first depends on what comes before it,
  // while the second is `BodyText` either way.
  ast::Table t = table({col()}, {row({cell(blocks(para("x"), para("y")))})});
  t.caption.blocks = blocks(plain("Birds"));
  const std::string body = write_blocks(blocks(block(t))).body();
  // The caption appears twice: as a styled paragraph before the table, and as plain text in the
  // table's properties.
  EXPECT_TRUE(body.starts_with(p("TableCaption", run("Birds")) + "<w:tbl>")) << body;
  EXPECT_NE(body.find("<w:tblCaption w:val=\"Birds\" /></w:tblPr>"), std::string::npos);
  EXPECT_NE(body.find(p("BodyText", run("x")) + p("BodyText", run("y"))), std::string::npos);
  // Without a caption paragraph before the table, the first cell paragraph becomes
  // `FirstParagraph`. With the caption, that same paragraph was `BodyText`.
  t.caption.blocks.clear();
  EXPECT_NE(write_blocks(blocks(block(t))).body().find(p("FirstParagraph", run("x")) + p("BodyText", run("y"))),
            std::string::npos);

  // Numbered captions: two tables and one figure.
  velto_core::WriterOptions numbered;
  numbered.extensions = velto_core::Extensions{velto_core::Extension::NativeNumbering};
  t.caption.blocks = blocks(plain("Birds"));
  // The second caption block shows that only the first one gets the label and number. The empty
  // `Para` after "a" must leave no paragraph in the figure's cell.
  ast::Figure figure{ast::make_attr("fig"), ast::Caption{std::nullopt, blocks(plain("Gull"), para("more"))},
                     blocks(plain("a"), ast::Para{})};
  const std::string all = write_blocks(blocks(block(t), para("x"), block(t), ast::Figure(figure)), numbered).body();
  // Builds a numbered caption paragraph. The bookmark encloses the label, a no-break space and the
  // number field, but not the colon and text, so a reference to it shows just "Table 1".
  auto caption = [](std::string_view style, int id, std::string_view name, std::string_view label,
                    std::string_view number, std::string_view text) {
    const std::string instr = std::string(label) == "Figure" ? "SEQ Figure \\* ARABIC " : "SEQ Table \\* ARABIC ";
    return "<w:p>" + ppr(style) + "<w:bookmarkStart w:id=\"" + std::to_string(id) + "\" w:name=\"" +
           std::string(name) + "\" />" + run(std::string(label) + "\u00A0") + "<w:fldSimple w:instr=\"" + instr +
           "\"><w:r><w:t>" + std::string(number) + "</w:t></w:r></w:fldSimple><w:bookmarkEnd w:id=\"" +
           std::to_string(id) + "\" />" + run(": " + std::string(text)) + "</w:p>";
  };
  // Bookmark ids run through the whole document: 1 and 2 for the tables, 3 for the figure and 4
  // for its caption. The printed numbers count tables and figures separately, so the figure is
  // number 1.
  EXPECT_TRUE(all.starts_with(caption("TableCaption", 1, "table1", "Table", "1", "Birds"))) << all;
  EXPECT_NE(all.find(caption("TableCaption", 2, "table2", "Table", "2", "Birds")), std::string::npos);
  // Bookmark 3 carries the figure's own identifier and stays open around the layout table and both
  // caption paragraphs, so its end is the last thing written. Caption bookmark 4 is nested inside
  // it.
  const std::string layout =
      "<w:bookmarkStart w:id=\"3\" w:name=\"fig\" /><w:tbl><w:tblPr><w:tblStyle w:val=\"FigureTable\" />"
      "<w:tblW w:type=\"auto\" w:w=\"0\" /><w:jc w:val=\"center\" /><w:tblLook w:firstRow=\"0\" w:lastRow=\"0\" "
      "w:firstColumn=\"0\" w:lastColumn=\"0\" /></w:tblPr><w:tblGrid><w:gridCol w:w=\"7920\" /></w:tblGrid>"
      "<w:tr><w:tc><w:tcPr /><w:p><w:pPr><w:pStyle w:val=\"Compact\" /><w:jc w:val=\"center\" /></w:pPr>" +
      run("a") + "</w:p></w:tc></w:tr></w:tbl>" + caption("ImageCaption", 4, "ref_fig1", "Figure", "1", "Gull") +
      p("ImageCaption", run("more")) + "<w:bookmarkEnd w:id=\"3\" />";
  EXPECT_TRUE(all.ends_with(layout)) << all;
  // Without numbering, and a figure without blocks.
  const std::string plain_figure =
      write_blocks(blocks(ast::Figure{ast::make_attr(), ast::Caption{std::nullopt, blocks(plain("Gull"))}, {}})).body();
  // A figure with no blocks still gets an empty paragraph in its cell. With no identifier there is
  // no bookmark to close, so the output ends with the caption.
  EXPECT_TRUE(plain_figure.ends_with("<w:tr><w:tc><w:tcPr /><w:p><w:pPr /></w:p></w:tc></w:tr></w:tbl>" +
                                     p("ImageCaption", run("Gull"))))
      << plain_figure;
}

TEST(DocxTables, CoveringCellsAreCharged) {
  // A thousand cells spanning a billion rows, then empty rows: the covered
  // cells would be far more than the document's weight allows.
  std::vector<ast::Cell> first;
  for (int i = 0; i < 1000; ++i) first.push_back(cell({}, 1'000'000'000));
  std::vector<ast::Row> rows;
  rows.push_back(row(std::move(first)));
  // Each of these rows lies under all 1000 spans, so writing them out would take 2000 * 1000 =
  // 2,000,000 covering cells from an input of 1000 cells.
  for (int i = 0; i < 2000; ++i) rows.push_back(row({}));
  ast::Document doc;
  doc.blocks = blocks(block(table({}, std::move(rows))));
  auto out = write_bytes(doc, {});
  // This must stop the test when the write succeeds, because there is no error to read on the next
  // line then.
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), velto_core::Error::output_too_large().message());
}

}  // namespace
}  // namespace velto_writers::docx::testing
