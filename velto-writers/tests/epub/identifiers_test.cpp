/*
 * Tests how identifiers are turned into valid XML names for EPUB, and how links inside the
 * document follow the change. The first test takes single strings through `is_xml_name` and
 * `xml_name_for`. The second runs `make_xml_names` over a block tree, where new names must also
 * avoid those already in use.
 */
#include "velto-writers/src/epub/identifiers.hpp"

#include <gtest/gtest.h>

#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::epub::identifiers {
namespace {

namespace ast = velto_ast::ast;
using html::testing::blocks;
using html::testing::inlines;
using html::testing::words;

TEST(EpubIdentifiers, XmlNames) {
  struct Case {
    std::string_view id;
    bool name;
    std::string_view renamed;
  };
  // A character that a name can't hold becomes one underscore, and an "x" goes in front when the
  // original first character can't start a name. So "!x" gives "x_x", although "_x" alone would be
  // valid. The check mark's three bytes count as one character, and a stray byte is replaced the
  // same way.
  const Case cases[] = {
      {"intro", true, "intro"},
      {"_a-1.b", true, "_a-1.b"},
      {"\xC3\xBC" "ber", true, "\xC3\xBC" "ber"},          // über
      {"\xE6\x97\xA5\xE6\x9C\xAC", true, "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"-1", false, "x-1"},
      {"-foo", false, "x-foo"},
      {"1-intro", false, "x1-intro"},
      {"a b:c", false, "a_b_c"},
      {"!x", false, "x_x"},
      {"\xE2\x9C\x93", false, "x_"},                        // a check mark
      {"\xFF", false, "x_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_xml_name(c.id), c.name) << c.id;
    EXPECT_EQ(xml_name_for(c.id), c.renamed) << c.id;
    // Whatever the input, the renamed form has to pass the check itself.
    EXPECT_TRUE(is_xml_name(xml_name_for(c.id))) << c.id;
  }
  EXPECT_FALSE(is_xml_name(""));
}

ast::Block section(std::string id, ast::Blocks content = {}) {
  return ast::Div{ast::Attr{std::move(id), {"section"}, {}}, std::move(content)};
}

ast::Inline link(std::string url) {
  return ast::Link{ast::Attr{}, words("t"), ast::Target{std::move(url), ""}};
}

TEST(EpubIdentifiers, RenamesAndRepointsLinks) {
  ast::Table table;
  ast::Row row;
  // Rows and cells carry identifiers of their own, so the renaming has to go down into tables too.
  row.attr->identifier = "-row";
  ast::Cell cell;
  cell.attr->identifier = "-cell";
  row.cells.push_back(std::move(cell));
  table.head.rows.push_back(std::move(row));
  // The link to "-row" comes before the table that defines it, so the new names have to be known
  // before links are changed.
  ast::Blocks doc = blocks(
      section("x-foo"), section("-foo"), section("a b"), section("a!b"),
      ast::Para{inlines(ast::Span{ast::Attr{"-foo", {}, {}}, words("again")}, link("#-foo"),
                        link("#a!b"), link("#x-foo"), link("-foo"), link("#-row"))},
      ast::TableBlock{std::move(table)});
  make_xml_names(doc);

  auto id_of = [&](std::size_t i) { return std::get<ast::Div>(doc[i]).attr->identifier; };
  EXPECT_EQ(id_of(0), "x-foo");
  EXPECT_EQ(id_of(1), "x-foo-1");  // "x-foo" is taken
  EXPECT_EQ(id_of(2), "a_b");
  // "a b" has already become "a_b", so "a!b" gets a numbered suffix, and the link to it must end
  // up at "a_b-1".
  EXPECT_EQ(id_of(3), "a_b-1");
  const auto& para = std::get<ast::Para>(doc[4]).content;
  EXPECT_EQ(std::get<ast::Span>(para[0]).attr->identifier, "x-foo-1");  // equal ids, equal names
  std::vector<std::string> urls;
  // Starts at 1 because the first inline is the span, not a link.
  for (std::size_t i = 1; i < para.size(); ++i)
    urls.push_back(std::get<ast::Link>(para[i]).target()->url);
  // Only targets beginning with "#" are changed. The plain "-foo" is a relative address and stays,
  // and "#x-foo" still means the section that had that name from the start.
  EXPECT_EQ(urls, (std::vector<std::string>{"#x-foo-1", "#a_b-1", "#x-foo", "-foo", "#x-row"}));
  const ast::Row& r = std::get<ast::TableBlock>(doc[5]).table->head.rows[0];
  EXPECT_EQ(r.attr->identifier, "x-row");
  EXPECT_EQ(r.cells[0].attr->identifier, "x-cell");
}

}  // namespace
}  // namespace velto_writers::epub::identifiers
