// Million-deep documents through the CommonMark writer: each write finishes,
// with text or with the output budget's error.
#include <gtest/gtest.h>

#include <functional>

#include "velto-writers/src/commonmark/commonmark.hpp"

namespace cm = velto_writers::commonmark;
namespace ast = velto_ast::ast;

namespace {

constexpr int kDepth = 1'000'000;

ast::Inlines text(const char* s) {
  ast::Inlines l;
  l.push_back(ast::Str{s});
  return l;
}

// Builds the tree from the inside out: each round moves the block made so far into a one-element
// list and wraps it. The loop needs no recursion, and moving keeps a round cheap, where copying
// would duplicate the whole tree a million times.
ast::Document nested_blocks(const std::function<ast::Block(ast::Blocks)>& wrap) {
  ast::Block b = ast::Para{text("x")};
  for (int i = 0; i < kDepth; ++i) {
    ast::Blocks inner;
    inner.push_back(std::move(b));
    b = wrap(std::move(inner));
  }
  ast::Document doc;
  doc.blocks.push_back(std::move(b));
  return doc;
}

// Works like nested_blocks, but a document holds blocks, so the finished inline is put in a
// paragraph at the end.
ast::Document nested_inlines(const std::function<ast::Inline(ast::Inlines)>& wrap) {
  ast::Inline in = ast::Str{"x"};
  for (int i = 0; i < kDepth; ++i) {
    ast::Inlines inner;
    inner.push_back(std::move(in));
    in = wrap(std::move(inner));
  }
  ast::Document doc;
  ast::Inlines top;
  top.push_back(std::move(in));
  doc.blocks.push_back(ast::Para{std::move(top)});
  return doc;
}

// Either outcome passes, and the written text isn't compared. The test fails on any other error,
// or if the process dies on the way, for instance from call stack exhaustion.
void expect_finishes(const ast::Document& doc, const char* shape) {
  auto out = cm::CommonmarkWriter{}.write(doc, velto_core::WriterOptions{});
  if (!out) EXPECT_EQ(out.error(), velto_core::Error::output_too_large()) << shape;
}

}  // namespace

TEST(CommonmarkDeep, NestedBlocks) {
  expect_finishes(nested_blocks([](ast::Blocks b) { return ast::Block(ast::BlockQuote{std::move(b)}); }),
                  "quotes");
  expect_finishes(nested_blocks([](ast::Blocks b) {
                    ast::OrderedList l;
                    l.items.push_back(std::move(b));
                    return ast::Block(std::move(l));
                  }),
                  "ordered lists");
  // The class gives the Div an attribute, so it isn't a bare wrapper.
  expect_finishes(nested_blocks([](ast::Blocks b) {
                    return ast::Block(ast::Div{ast::make_attr("", {"c"}), std::move(b)});
                  }),
                  "divs");
}

TEST(CommonmarkDeep, NestedInlines) {
  expect_finishes(nested_inlines([](ast::Inlines l) { return ast::Inline(ast::Strong{std::move(l)}); }),
                  "strong");
  expect_finishes(nested_inlines([](ast::Inlines l) { return ast::Inline(ast::Emph{std::move(l)}); }),
                  "emphasis in emphasis");
  // A note holds blocks, so a round adds both a paragraph and a note, and the tree ends up two
  // million nodes deep.
  expect_finishes(nested_inlines([](ast::Inlines l) {
                    ast::Blocks b;
                    b.push_back(ast::Para{std::move(l)});
                    return ast::Inline(ast::Note{std::move(b)});
                  }),
                  "notes in notes");
  expect_finishes(nested_inlines([](ast::Inlines l) {
                    return ast::Inline(ast::Link{ast::make_attr("", {"c"}), std::move(l),
                                                 ast::Target{"u", ""}});
                  }),
                  "links with attributes");
}
