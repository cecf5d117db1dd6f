// Million-deep documents through every dialect: each write finishes, with
// text or with the output budget's error.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>

#include "velto-writers/src/markdown/markdown.hpp"

namespace md = velto_writers::markdown;
namespace ast = velto_ast::ast;

namespace {

// Number of wrappers put around a single leaf, so a document here is at least a million levels
// deep while holding one "x" of text.
constexpr int kDepth = 1'000'000;

ast::Inlines text(const char* s) {
  ast::Inlines l;
  l.push_back(ast::Str{s});
  return l;
}

// Wraps the innermost block `kDepth` times with `wrap`.
ast::Document nested_blocks(const std::function<ast::Block(ast::Blocks)>& wrap) {
  // Built from the inside out in a loop, so making the tree needs no recursion, whatever the
  // depth.
  ast::Block b = ast::Para{text("x")};
  for (int i = 0; i < kDepth; ++i) {
    ast::Blocks inner;
    // Moving hands the whole tree built so far to its new parent. A copy would walk all earlier
    // levels again on each turn and make the build quadratic. `b` is left moved-from until `wrap`
    // refills it on the next line.
    inner.push_back(std::move(b));
    b = wrap(std::move(inner));
  }
  ast::Document doc;
  doc.blocks.push_back(std::move(b));
  return doc;
}

// Same scheme for inlines. A document holds blocks, so the finished chain goes into one closing
// paragraph.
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

// The order here must match the enum below, whose values index this vector; a writer added or
// moved in one place has to be changed in the other too.
std::vector<std::unique_ptr<velto_core::Writer>> writers() {
  std::vector<std::unique_ptr<velto_core::Writer>> w;
  w.push_back(std::make_unique<md::MarkdownWriter>());
  w.push_back(std::make_unique<md::GfmWriter>());
  w.push_back(std::make_unique<md::CommonmarkXWriter>());
  w.push_back(std::make_unique<md::MarkdownStrictWriter>());
  w.push_back(std::make_unique<md::MarkdownGithubWriter>());
  w.push_back(std::make_unique<md::MarkdownPhpextraWriter>());
  w.push_back(std::make_unique<md::MarkdownMmdWriter>());
  return w;
}

// Indices into writers(): every dialect, or the ones whose forms differ for
// a shape (each deep write costs about a second, mostly stack pages).
enum : unsigned { kMarkdown, kGfm, kCommonmarkX, kStrict, kGithub, kPhpextra, kMmd };
constexpr unsigned kAll[] = {kMarkdown, kGfm, kCommonmarkX, kStrict, kGithub, kPhpextra, kMmd};

// Writes `doc` with the chosen dialects. `which` is a view: the lists passed by the tests are
// temporaries that last until the call ends, which is long enough as the span is not kept.
void expect_finishes(const ast::Document& doc, const char* shape,
                     std::span<const unsigned> which = kAll) {
  auto all = writers();
  for (unsigned i : which) {
    auto out = all[i]->write(doc, velto_core::WriterOptions{});
    // Text of whatever content passes. A failure passes just when it is the output budget's error,
    // so another error is reported together with the shape's name.
    if (!out) EXPECT_EQ(out.error(), velto_core::Error::output_too_large()) << shape;
  }
}

}  // namespace

TEST(MarkdownDeep, NestedBlocks) {
  expect_finishes(nested_blocks([](ast::Blocks b) { return ast::Block(ast::BlockQuote{std::move(b)}); }),
                  "quotes");
  expect_finishes(nested_blocks([](ast::Blocks b) {
                    ast::BulletList l;
                    l.items.push_back(std::move(b));
                    return ast::Block(std::move(l));
                  }),
                  "lists", std::initializer_list<unsigned>{kMarkdown, kStrict});
  expect_finishes(nested_blocks([](ast::Blocks b) {
                    ast::OrderedList l;
                    l.items.push_back(std::move(b));
                    return ast::Block(std::move(l));
                  }),
                  "ordered lists", std::initializer_list<unsigned>{kGfm});
  expect_finishes(nested_blocks([](ast::Blocks b) {
                    return ast::Block(ast::Div{ast::make_attr("", {"c"}), std::move(b)});
                  }),
                  "divs", std::initializer_list<unsigned>{kMarkdown, kGfm, kStrict, kPhpextra});
}

TEST(MarkdownDeep, NestedInlines) {
  expect_finishes(nested_inlines([](ast::Inlines l) { return ast::Inline(ast::Emph{std::move(l)}); }),
                  "emphasis", std::initializer_list<unsigned>{kMarkdown, kStrict});
  // A note holds blocks, so each turn adds a paragraph and a note: two tree levels per wrapper,
  // switching between block and inline content.
  expect_finishes(nested_inlines([](ast::Inlines l) {
                    ast::Blocks b;
                    b.push_back(ast::Para{std::move(l)});
                    return ast::Inline(ast::Note{std::move(b)});
                  }),
                  "notes in notes", std::initializer_list<unsigned>{kMarkdown, kStrict});
}
