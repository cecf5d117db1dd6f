/*
 * Tests built-in Typst calls by handing arguments straight to Parser::call, so a parser over empty
 * text is enough; image paths are also tried through a whole document. Small builders turn
 * literals into the evaluator's Value and Arg types. The results are variants: std::get throws
 * when a call returns another kind, which gtest reports as a failed test.
 */
#include "velto-readers/src/typst/code/builtins.hpp"

#include <gtest/gtest.h>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/options.hpp"
#include "velto-readers/src/typst/parser.hpp"
#include "velto-readers/src/typst/typst.hpp"

namespace velto_readers::typst {
namespace {

// A null name stands for a positional argument. Elements of an initializer_list are const, so the
// values are copied and not moved.
std::vector<Arg> args(std::initializer_list<std::pair<const char*, Value>> list) {
  std::vector<Arg> out;
  for (const auto& [name, value] : list) {
    out.emplace_back(name ? std::optional<std::string>(name) : std::nullopt, value);
  }
  return out;
}

Value blocks_of(ast::Block block) {
  ast::Blocks out;
  out.push_back(std::move(block));
  return Value::Blocks{std::move(out)};
}

Value words(std::string text) {
  ast::Inlines out;
  out.push_back(ast::Str{std::move(text)});
  return Value::Inlines{std::move(out)};
}

ast::Table captioned_table() {
  ast::Table table;
  table.caption.blocks.push_back(ast::Para{{ast::Str{"old"}}});
  return table;
}

// A lone table takes the figure's caption (an empty one clears its own);
// anything else becomes a Figure.
TEST(TypstBuiltins, FigureOfATableIsTheTable) {
  Parser p(U"");
  // Three inlines go in and a single Str is expected back: the caption is trimmed at both ends.
  ast::Inlines padded{ast::Space{}, ast::Str{"Results"}, ast::Space{}};
  Value result = p.call("figure", args({{nullptr, blocks_of(ast::TableBlock{captioned_table()})},
                                        {"caption", Value::Inlines{padded}}}));
  const auto& out = std::get<Value::Blocks>(result.data).blocks;
  ASSERT_EQ(out.size(), 1u);
  const ast::Table& table = *std::get<ast::TableBlock>(out[0]).table;
  ASSERT_EQ(table.caption.blocks.size(), 1u);
  EXPECT_EQ(std::get<ast::Para>(table.caption.blocks[0]).content, (ast::Inlines{ast::Str{"Results"}}));

  // No caption argument at all counts as empty, so "old" has to go. `out` and `table` refer into
  // the former `result` and must not be read from here on.
  result = p.call("figure", args({{nullptr, blocks_of(ast::TableBlock{captioned_table()})}}));
  const auto& bare = std::get<Value::Blocks>(result.data).blocks;
  EXPECT_TRUE(std::get<ast::TableBlock>(bare.at(0)).table->caption.blocks.empty());

  ast::Blocks two;
  two.push_back(ast::TableBlock{captioned_table()});
  two.push_back(ast::Para{{ast::Str{"after"}}});
  result = p.call("figure", args({{nullptr, Value::Blocks{two}}, {"caption", words("C")}}));
  const auto& figure = std::get<ast::Figure>(std::get<Value::Blocks>(result.data).blocks.at(0));
  EXPECT_EQ(figure.content.size(), 2u);
  EXPECT_EQ(ast::to_plain_text(std::get<ast::Para>(figure.caption->blocks.at(0)).content), "C");
}

TEST(TypstBuiltins, ImagePathsJoinTheBaseDirectory) {
  struct Row {
    std::optional<std::string> base;
    std::string path;
    std::string target;
  };
  // A base that ends in a slash gets no second one, an absolute path ignores the base, and an
  // empty path stays empty instead of turning into "docs/".
  const Row rows[] = {
      {"docs", "img/a.png", "docs/img/a.png"},
      {"docs/", "a.png", "docs/a.png"},
      {"docs", "/abs/a.png", "/abs/a.png"},
      {"docs", "", ""},
      {std::nullopt, "img/a.png", "img/a.png"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(image_path(row.base, row.path), row.target) << row.path;
  }
  velto_core::ReaderOptions options;
  options.base_dir = "docs";
  auto doc = parse_document("#image(\"img/a.png\")", options);
  ASSERT_TRUE(doc);
  const auto& para = std::get<ast::Para>(doc->blocks.at(0));
  EXPECT_EQ(std::get<ast::Image>(para.content.at(0)).target()->url, "docs/img/a.png");
}

TEST(TypstBuiltins, AngleIsInDegrees) {
  // The argument is in radians: pi/2 * 180 / pi = 90.
  Value right = angle(1.5707963267948966);
  const auto& n = std::get<Value::Number>(right.data);
  EXPECT_EQ(n.unit, "deg");
  EXPECT_DOUBLE_EQ(n.value, 90.0);
  Parser p(U"");
  Value rotated = p.call("rotate", args({{nullptr, right}, {nullptr, words("x")}}));
  const auto& span = std::get<ast::Span>(std::get<Value::Inlines>(rotated.data).inlines.at(0));
  // The attribute carries the number in its float form without the unit, hence "90.0" and not "90"
  // or "90deg".
  EXPECT_EQ(span.attr->attributes, (std::vector<std::pair<std::string, std::string>>{{"angle", "90.0"}}));
}

}  // namespace
}  // namespace velto_readers::typst
