/*
 * Exercises two ways of cutting a block list at slide level 2: into consecutive slides, and into
 * groups that start at headings. The tests keep the blocks in a local vector and inspect the
 * pieces that come back. Those pieces view the vector's storage, so it must outlive them and must
 * not grow while they are in use.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/slides/slides.hpp"

namespace ast = velto_ast::ast;
namespace slides = velto_writers::slides;

namespace {

ast::Block para(const char* text) {
  ast::Inlines in;
  in.push_back(ast::Inline(ast::Str{text}));
  return ast::Block(ast::Para{std::move(in)});
}

ast::Block header(std::int64_t level, const char* id) {
  return ast::Block(ast::Header{level, ast::make_attr(id), {}});
}

// A paragraph, h1, h2, paragraph, rule, paragraph, h3, paragraph.
ast::Blocks sample() {
  ast::Blocks b;
  b.push_back(para("p0"));
  b.push_back(header(1, "h1"));
  b.push_back(header(2, "h2"));
  b.push_back(para("p1"));
  b.push_back(ast::Block(ast::HorizontalRule{}));
  b.push_back(para("p2"));
  b.push_back(header(3, "h3"));
  b.push_back(para("p3"));
  return b;
}

// Pointer subtraction is defined only inside one array, so a correct index also shows that part is
// a view into all and not a copy.
std::size_t index_of(const ast::Blocks& all, std::span<const ast::Block> part) {
  return static_cast<std::size_t>(part.data() - all.data());
}

}  // namespace

TEST(Slides, SegmentAtLevelTwo) {
  auto blocks = sample();
  // The h1 is above level 2 and becomes a section, while the rule at index 4 ends the h2 slide and
  // belongs to no slide. The deeper h3 stays content, so the last slide holds blocks 5 to 7.
  auto out = slides::segment(blocks, 2);
  ASSERT_EQ(out.size(), 4u);
  const auto& s0 = std::get<slides::Slide::Content>(out[0].kind);
  EXPECT_FALSE(s0.title);
  EXPECT_EQ(index_of(blocks, s0.blocks), 0u);
  EXPECT_EQ(s0.blocks.size(), 1u);
  const auto& sec = std::get<slides::Slide::Section>(out[1].kind);
  EXPECT_EQ(sec.attr->identifier, "h1");
  EXPECT_EQ(sec.level, 1);
  const auto& s2 = std::get<slides::Slide::Content>(out[2].kind);
  ASSERT_TRUE(s2.title);
  EXPECT_EQ(s2.title->attr->identifier, "h2");
  EXPECT_EQ(index_of(blocks, s2.blocks), 3u);
  EXPECT_EQ(s2.blocks.size(), 1u);
  const auto& s3 = std::get<slides::Slide::Content>(out[3].kind);
  EXPECT_FALSE(s3.title);
  EXPECT_EQ(index_of(blocks, s3.blocks), 5u);
  EXPECT_EQ(s3.blocks.size(), 3u);
}

TEST(Slides, GroupHeadingsAtLevelTwo) {
  auto blocks = sample();
  // Rules do not split groups: the h2 group covers blocks 3 to 7, rule and h3 included. The h1
  // stays in its own untitled group as a block.
  auto out = slides::group_headings(blocks, 2);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_FALSE(out[0].title);
  EXPECT_EQ(out[0].blocks.size(), 1u);
  EXPECT_FALSE(out[1].title);
  EXPECT_EQ(index_of(blocks, out[1].blocks), 1u);
  EXPECT_EQ(out[1].blocks.size(), 1u);
  ASSERT_TRUE(out[2].title);
  EXPECT_EQ(out[2].title->attr->identifier, "h2");
  EXPECT_EQ(index_of(blocks, out[2].blocks), 3u);
  EXPECT_EQ(out[2].blocks.size(), 5u);
}

TEST(Slides, DocumentWithoutHeaders) {
  ast::Blocks blocks;
  blocks.push_back(para("a"));
  blocks.push_back(para("b"));
  EXPECT_EQ(slides::segment(blocks, 2).size(), 1u);
  EXPECT_EQ(slides::group_headings(blocks, 2).size(), 1u);
  blocks.push_back(ast::Block(ast::HorizontalRule{}));
  blocks.push_back(para("c"));
  blocks.push_back(ast::Block(ast::HorizontalRule{}));
  // The closing rule opens no empty slide, so only "a, b" and "c" remain.
  auto out = slides::segment(blocks, 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::get<slides::Slide::Content>(out[1].kind).blocks.size(), 1u);
  EXPECT_TRUE(slides::segment({}, 2).empty());
  EXPECT_TRUE(slides::group_headings({}, 2).empty());
}
