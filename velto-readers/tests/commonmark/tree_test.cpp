// The side maps of the block pass and the rules of resolution.
#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/block/block.hpp"
#include "velto-readers/src/commonmark/resolve.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {

using namespace cm_test;
namespace cm = velto_readers::commonmark;

// Both footnote labels fold to the key "a b" (case dropped, inner spaces collapsed), and the first
// definition wins, as it does for the links [x] and [X]. The indented "more" after a blank line
// still belongs to the first note, hence two blocks.
TEST(CommonmarkTree, NotesLinksAndExamples) {
  Extensions ext{Extension::Footnotes, Extension::ExampleLists};
  cm::IrDocument doc = cm::block::parse(
      "[^A b]: first\n\n    more\n\n[^a  B]: second\n\n[x]: /one\n[X]: /two\n\n"
      "(@) u\n(@k) v\n(@k) w\n\n- (@) nested\n",
      ext, false);
  ASSERT_EQ(doc.notes.size(), 1u);
  const cm::IrBlocks& note = doc.notes.at("a b");
  ASSERT_EQ(note.size(), 2u);
  EXPECT_EQ(note[0].text, "first");
  EXPECT_EQ(note[1].text, "more");
  EXPECT_EQ(doc.links.at("x"), (cm::LinkDef{"/one", ""}));
  EXPECT_EQ(doc.examples.at("k"), 2);
  // The nested example after the list numbers on from the counter.
  const cm::IrBlock& nested = doc.blocks.back().rare->items.at(0).at(0);
  EXPECT_EQ(nested.kind, cm::IrBlock::Kind::OrderedList);
  // "u" takes 1 and "v" takes 2. The repeated (@k) refers back to 2 instead of using up 3, so the
  // nested item gets 3.
  EXPECT_EQ(nested.rare->start, 3);
}

// With braces, just the last group is taken, and it must be non-empty and stand after a space or
// at the start of the text. With MultiMarkdown brackets, "[My Id]" becomes "myid", two bracket
// groups leave the text whole, and "[]" is cut off without giving an identifier.
TEST(CommonmarkTree, HeadingAttributes) {
  struct Row {
    const char* text;
    Extensions ext;
    const char* bare;
    ast::Attr attr;
  };
  Extensions ha{Extension::HeaderAttributes};
  Extensions mmd{Extension::MmdHeaderIdentifiers};
  const Row rows[] = {
      {"Intro {#sec .wide}", ha, "Intro", ast::make_attr("sec", {"wide"})},
      {"Intro {#sec .wide}", {Extension::Attributes}, "Intro", ast::make_attr("sec", {"wide"})},
      {"Intro {}", ha, "Intro {}", {}},
      {"Intro{#sec}", ha, "Intro{#sec}", {}},
      {"{#sec}", ha, "", ast::make_attr("sec")},
      {"A {#a} {#b}", ha, "A {#a}", ast::make_attr("b")},
      {"Intro [My Id]", mmd, "Intro", ast::make_attr("myid")},
      {"See [a] [b]", mmd, "See [a] [b]", {}},
      {"Intro []", mmd, "Intro", {}},
      {"[Only]", mmd, "", ast::make_attr("only")},
      {"Intro {#sec}", {}, "Intro {#sec}", {}},
  };
  for (const Row& r : rows) {
    auto [bare, attr] = cm::resolve::split_header_attr(r.text, r.ext);
    EXPECT_EQ(bare, r.bare) << r.text;
    EXPECT_EQ(attr, r.attr) << r.text;
  }
}

// The box must be followed by a space or by the end of the text, so "[ ]" alone converts but
// "[x]done" does not. In a bullet list a new list starts wherever task items and plain items meet:
// a and b, then c, then d make three lists.
TEST(CommonmarkTree, TaskLists) {
  EXPECT_EQ(cm::resolve::task_marker_replacement("[x] done"), "\u2612 done");
  EXPECT_EQ(cm::resolve::task_marker_replacement("[ ]"), "\u2610");
  EXPECT_FALSE(cm::resolve::task_marker_replacement("[x]done"));
  EXPECT_FALSE(cm::resolve::task_marker_replacement("[y] no"));
  Extensions tasks{Extension::TaskLists};
  expect_cases({
      {"task runs split the list", "- [x] a\n- [ ] b\n- c\n- [x] d",
       {bullets({{plain("\u2612 a")}, {plain("\u2610 b")}}), bullets({{plain("c")}}),
        bullets({{plain("\u2612 d")}})},
       tasks},
      {"ordered lists keep the marker", "1. [x] a", {decimal(1, {{plain("[x] a")}})}, tasks},
  });
}

// A trailing true puts the row in Markdown mode; rows without it run in CommonMark mode. The
// footnote row checks just that definitions leave no blocks in the body, not how many notes
// result.
TEST(CommonmarkTree, MarkdownModeInterruptions) {
  expect_cases({
      {"rule does not interrupt", "a\n***", {para("a\n***")}, {}, true},
      {"rule interrupts in commonmark", "a\n***", {para("a"), hr()}},
      {"tilde fence interrupts", "a\n~~~\nx\n~~~", {para("a"), code("x")},
       {Extension::FencedCodeBlocks}, true},
      {"unclosed tilde fence does not interrupt", "a\n~~~\nx", {para("a\n~~~\nx")},
       {Extension::FencedCodeBlocks}, true},
      {"dashes are a rule without tables", "a\n\n-----", {para("a"), hr()}},
      {"marker splits a paragraph", "a\n: b", {para("a"), para(": b")},
       {Extension::ListsWithoutPrecedingBlankline}, true},
      {"blank_before_header", "a\n# b", {para("a\n# b")}, {Extension::BlankBeforeHeader}, true},
      {"heading interrupts without it", "a\n# b", {para("a"), h(1, "b")}, {}, true},
      {"footnote in footnote", "[^1]: a\n[^2]: b", {}, {Extension::Footnotes}, true},
  });
}

}  // namespace
