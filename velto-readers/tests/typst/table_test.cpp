/*
 * Builds a small table by hand and checks that Parser::table_rows flattens it into one list of
 * rows, where a row is a list of pointers to the block lists of its cells. The helpers make
 * one-word cells and read the words back through those pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {
namespace {

ast::Row row(std::vector<std::string> texts) {
  ast::Row out;
  for (std::string& text : texts) {
    ast::Cell cell;
    cell.blocks.push_back(ast::Plain{{ast::Str{std::move(text)}}});
    out.cells.push_back(std::move(cell));
  }
  return out;
}

// Expects a Plain that starts with a Str, the shape row() builds; std::get throws on another
// block.
std::string first_text(const ast::Blocks& blocks) {
  const auto& plain = std::get<ast::Plain>(blocks.front());
  return std::get<ast::Str>(plain.content.front()).text;
}

TEST(TypstTableRows, WalksHeadBodiesAndFootInOrderAndOpensTheCells) {
  ast::Table table;
  table.head.rows.push_back(row({"h1", "h2"}));
  ast::TableBody first;
  first.head.push_back(row({"bh"}));
  first.body.push_back(row({"b1", "b2"}));
  // A row without cells must still give an empty list, or later rows would shift.
  first.body.push_back(ast::Row{});
  table.bodies.push_back(first);
  ast::TableBody second;
  second.body.push_back(row({"c"}));
  table.bodies.push_back(second);
  table.foot.rows.push_back(row({"f"}));

  auto rows = Parser::table_rows(table);
  std::vector<std::vector<std::string>> texts;
  for (const auto& r : rows) {
    auto& shown = texts.emplace_back();
    for (const ast::Blocks* cell : r) shown.push_back(first_text(*cell));
  }
  EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"h1", "h2"}, {"bh"}, {"b1", "b2"}, {}, {"c"}, {"f"}}));

  // The lists are the table's own: a change reaches the table.
  rows[2][1]->clear();
  // Rows 0 and 1 are the two heads, so rows[2][1] is the cell that held b2.
  EXPECT_TRUE(table.bodies[0].body[0].cells[1].blocks.empty());
  ast::Table empty;
  EXPECT_TRUE(Parser::table_rows(empty).empty());
}

}  // namespace
}  // namespace velto_readers::typst
