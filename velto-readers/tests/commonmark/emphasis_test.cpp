/*
 * Checks emphasis pairing on a hand-built node list, and the search for breaks inside nested
 * inlines. The list goes through process_emphasis and is then collapsed to plain inlines for
 * comparison.
 */
#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/emphasis.hpp"

namespace {
namespace in = velto_readers::commonmark::inline_;
namespace em = velto_readers::commonmark::emphasis;
namespace ast = velto_ast::ast;

in::Delim run(char32_t ch, std::size_t n, bool open, bool close) {
  in::Delim d;
  d.count = n;
  d.ch = ch;
  d.can_open = open;
  d.can_close = close;
  return d;
}

// Nodes before the stack bottom are left alone even when a closer after it
// would match them; after it, the pair forms.
TEST(Emphasis, StackBottomIsRespected) {
  in::Nodes nodes;
  nodes.emplace_back(run('*', 1, true, false));
  nodes.emplace_back(in::TextNode{"a"});
  nodes.emplace_back(run('*', 1, true, false));
  nodes.emplace_back(in::TextNode{"b"});
  nodes.emplace_back(run('*', 1, false, true));
  nodes.emplace_back(run('*', 1, false, true));
  // With the bottom at 2, the opener at index 0 is out of reach. The closer at index 4 pairs with
  // the run at index 2, so the closer at index 5 finds no opener and stays text.
  em::process_emphasis(nodes, 2, {}, false);
  auto inlines = in::collapse(std::move(nodes));
  ast::Inlines want;
  // A run left unpaired becomes text and joins its neighbour in one Str.
  want.emplace_back(ast::Str{"*a"});
  want.push_back(ast::Inline::Emph(ast::Inlines{ast::Str{"b"}}));
  want.emplace_back(ast::Str{"*"});
  EXPECT_EQ(inlines, want);
}

TEST(Emphasis, CarriesBreakLooksInsideWrappers) {
  ast::Inline plain = ast::Inline::Emph(ast::Inlines{ast::Str{"ab"}});
  ast::Inline spaced = ast::Inline::Strong(ast::Inlines{ast::Inline::Emph(ast::Inlines{ast::Str{"a b"}})});
  ast::Inline code = ast::Code{{}, "a b"};
  EXPECT_FALSE(em::inline_carries_break(plain));
  EXPECT_TRUE(em::inline_carries_break(spaced));
  EXPECT_FALSE(em::inline_carries_break(code));
}

}  // namespace
