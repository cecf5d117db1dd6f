// Hostile inputs: nesting limits and inputs that once cost quadratic time.
#include <gtest/gtest.h>

#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {

using namespace cm_test;

const Extensions kFences{Extension::BacktickCodeBlocks, Extension::FencedCodeBlocks};

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Depth of block quotes along first children, and the innermost blocks.
std::size_t quote_depth(const ast::Blocks& blocks, const ast::Blocks** innermost) {
  std::size_t depth = 0;
  const ast::Blocks* cur = &blocks;
  while (cur->size() == 1 && std::holds_alternative<ast::BlockQuote>((*cur)[0])) {
    cur = &std::get<ast::BlockQuote>((*cur)[0]).content;
    ++depth;
  }
  *innermost = cur;
  return depth;
}

TEST(CommonmarkLimits, ContainerNestingStopsAt128) {
  const ast::Blocks* inner = nullptr;
  ast::Blocks got = read(repeat(">", 200) + " x");
  EXPECT_EQ(quote_depth(got, &inner), 128u);
  EXPECT_EQ(*inner, blocks({para(repeat(">", 72) + " x")}));

  got = read(repeat(">", 100000));
  EXPECT_EQ(quote_depth(got, &inner), 128u);

  // Lists count the list and the item: 64 levels of each.
  got = read(repeat("- ", 100000) + "x");
  std::size_t lists = 0;
  const ast::Blocks* cur = &got;
  while (cur->size() == 1 && std::holds_alternative<ast::BulletList>((*cur)[0])) {
    cur = &std::get<ast::BulletList>((*cur)[0]).items.at(0);
    ++lists;
  }
  EXPECT_EQ(lists, 64u);
}

TEST(CommonmarkLimits, ManyLinesAndUnclosedFences) {
  // The 10 MB form of this input runs in the benchmark; its model alone
  // takes most of a gigabyte.
  ast::Blocks lines = read(repeat("a\n", 500'000));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(std::get<ast::Para>(lines[0]).content.size(), 2 * 500'000u - 1);

  // In Markdown mode every fence looks for a close; only shorter candidates
  // follow, so each stays paragraph text.
  for (std::string_view prefix : {"", "- x\n"}) {
    std::string indent = prefix.empty() ? "" : "  ";
    std::string text =
        std::string(prefix) + repeat(indent + "````x\n" + indent + "```\n\n", 100000);
    ast::Blocks got = read(text, kFences, true);
    ASSERT_FALSE(got.empty()) << prefix;
    if (prefix.empty()) {
      EXPECT_EQ(got.size(), 100000u);
      EXPECT_EQ(got[0], para("````x\n```"));
    } else {
      auto& list = std::get<ast::BulletList>(got.at(0));
      EXPECT_EQ(list.items.at(0).size(), 100000u);  // the first fence joins "x"
      EXPECT_EQ(list.items.at(0).back(), para("````x\n```"));
    }
  }
  // Quotes nested as deep as allowed, each holding an unclosed fence line.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += repeat(">", 1 + i % 150) + "```\n";
  EXPECT_FALSE(read(deep, kFences, true).empty());
}

}  // namespace
