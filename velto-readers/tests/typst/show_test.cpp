/*
 * Checks which document elements a show rule's selector picks, and the merge sort used for script
 * sorting. Selector tests are tables of selector, element and expected answer, run through
 * block_selected or inline_selected; failures name the row index. Blocks give a plain yes or no,
 * while inlines hand back the matched content as a value. The sort tests use comparators that
 * break the usual ordering rules, then a real order with ties.
 */
#include "velto-readers/src/typst/show.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "velto-readers/src/typst/code/methods.hpp"

namespace velto_readers::typst {
namespace {

using show::Selector;

// Sets just the name and the field conditions; the selector's kind keeps its default, which the
// tests rely on to mean selection by element name.
Selector element(std::string name, std::vector<std::pair<std::string, Value>> where = {}) {
  Selector s;
  s.element = std::move(name);
  s.where = std::move(where);
  return s;
}

Value integer(std::int64_t v) { return Value::Int{Integer(v)}; }

ast::Inlines word() {
  ast::Inlines out;
  out.push_back(ast::Str{"w"});
  return out;
}

// The "ref" class is the one difference between the two links made here, so a test that tells them
// apart depends on the class, not on the target.
ast::Link link(bool ref) {
  ast::Attr attr;
  if (ref) attr.classes.push_back("ref");
  return ast::Link{attr, word(), ast::Target{"#x", ""}};
}

TEST(TypstShowSelector, BlocksByNameAndWhereFields) {
  ast::Header level2{2, ast::Attr{}, word()};
  ast::Attr py;
  py.classes.push_back("py");
  struct Row {
    Selector selector;
    ast::Block block;
    bool selected;
  };
  std::vector<Row> rows;
  rows.push_back({element("par"), ast::Para{word()}, true});
  // The same words in a Plain block do not count as a paragraph.
  rows.push_back({element("par"), ast::Plain{word()}, false});
  rows.push_back({element("list"), ast::BulletList{{}}, true});
  rows.push_back({element("enum"), ast::OrderedList{{}, {}}, true});
  rows.push_back({element("enum"), ast::BulletList{{}}, false});
  rows.push_back({element("terms"), ast::DefinitionList{{}}, true});
  rows.push_back({element("line"), ast::HorizontalRule{}, true});
  rows.push_back({element("quote"), ast::BlockQuote{{}}, true});
  rows.push_back({element("table"), ast::TableBlock{ast::Table{}}, true});
  rows.push_back({element("figure"), ast::Figure{}, true});
  rows.push_back({element("heading"), level2, true});
  rows.push_back({element("heading", {{"level", integer(2)}}), level2, true});
  // Both "level" and "depth" are compared with the header's level, and by value across number
  // types: the float 2.0 matches level 2, whereas the string "2" below does not.
  rows.push_back({element("heading", {{"depth", Value::Number{"", 2.0}}}), level2, true});
  rows.push_back({element("heading", {{"level", integer(1)}}), level2, false});
  rows.push_back({element("heading", {{"level", Value::Str{"2"}}}), level2, false});
  // All conditions must hold. The level matches here, but the extra "outlined" condition still
  // turns the header down.
  rows.push_back({element("heading", {{"level", integer(2)}, {"outlined", Value::Bool{false}}}), level2, false});
  rows.push_back({element("raw"), ast::CodeBlock{py, "x"}, true});
  rows.push_back({element("raw", {{"block", Value::Bool{true}}}), ast::CodeBlock{py, "x"}, true});
  rows.push_back({element("raw", {{"block", Value::Bool{false}}}), ast::CodeBlock{py, "x"}, false});
  // For a code block, "block" has to be true itself; none is not accepted in its place. The inline
  // test shows the opposite for none.
  rows.push_back({element("raw", {{"block", Value::None{}}}), ast::CodeBlock{py, "x"}, false});
  // Every "none allowed" name selects nothing once a where-field is given.
  for (const char* name : {"par", "list", "enum", "terms", "line", "quote", "table", "figure"}) {
    rows.push_back({element(name, {{"x", integer(1)}}), ast::Para{word()}, false});
  }
  // A quote selector with a field fails even on a real block quote and with a condition that
  // sounds fitting.
  rows.push_back({element("quote", {{"block", Value::Bool{true}}}), ast::BlockQuote{{}}, false});
  rows.push_back({element("emph"), ast::Para{word()}, false});
  // A text pattern does not select a block, even though the paragraph contains the very word it
  // looks for.
  Selector text;
  text.kind = Selector::Kind::Text;
  text.pattern.literal = "w";
  rows.push_back({text, ast::Para{word()}, false});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(show::block_selected(rows[i].selector, rows[i].block), rows[i].selected) << "row " << i;
  }
}

TEST(TypstShowSelector, InlinesByNameAndWhereFields) {
  ast::Attr py;
  py.classes.push_back("py");
  struct Row {
    Selector selector;
    ast::Inline inline_;
    bool selected;
  };
  std::vector<Row> rows;
  rows.push_back({element("emph"), ast::Emph{word()}, true});
  rows.push_back({element("strong"), ast::Strong{word()}, true});
  rows.push_back({element("strong"), ast::Emph{word()}, false});
  rows.push_back({element("underline"), ast::Underline{word()}, true});
  rows.push_back({element("strike"), ast::Strikeout{word()}, true});
  rows.push_back({element("super"), ast::Superscript{word()}, true});
  rows.push_back({element("sub"), ast::Subscript{word()}, true});
  rows.push_back({element("smallcaps"), ast::SmallCaps{word()}, true});
  rows.push_back({element("quote"), ast::Quoted{ast::QuoteType::DoubleQuote, word()}, true});
  rows.push_back({element("image"), ast::Image{ast::Attr{}, word(), ast::Target{"a.png", ""}}, true});
  rows.push_back({element("footnote"), ast::Note{{}}, true});
  rows.push_back({element("math.equation"), ast::Math{ast::MathType::InlineMath, "x"}, true});
  rows.push_back({element("cite"), ast::Cite{{}, word()}, true});
  // A link marked as a reference is no citation, but the "ref" selector accepts both it and a
  // Cite. The "link" selector takes just unmarked links, so a marked one is not picked by both
  // names.
  rows.push_back({element("cite"), link(true), false});
  rows.push_back({element("ref"), ast::Cite{{}, word()}, true});
  rows.push_back({element("ref"), link(true), true});
  rows.push_back({element("ref"), link(false), false});
  rows.push_back({element("link"), link(false), true});
  rows.push_back({element("link"), link(true), false});
  rows.push_back({element("raw"), ast::Code{py, "x"}, true});
  rows.push_back({element("raw", {{"block", Value::Bool{false}}}), ast::Code{py, "x"}, true});
  // Inline code satisfies "block" when the condition is false or none, and fails when it is true.
  rows.push_back({element("raw", {{"block", Value::None{}}}), ast::Code{py, "x"}, true});
  rows.push_back({element("raw", {{"block", Value::Bool{true}}}), ast::Code{py, "x"}, false});
  // The code does carry the class "py", yet a "lang" condition is not matched against it and the
  // selector fails.
  rows.push_back({element("raw", {{"lang", Value::Str{"py"}}}), ast::Code{py, "x"}, false});
  rows.push_back({element("emph", {{"x", integer(1)}}), ast::Emph{word()}, false});
  rows.push_back({element("link", {{"x", integer(1)}}), link(false), false});
  rows.push_back({element("heading"), ast::Strong{word()}, false});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto got = show::inline_selected(rows[i].selector, rows[i].inline_);
    // This must stop the test on a mismatch, because the lines below read the result according to
    // the same flag.
    ASSERT_EQ(got.has_value(), rows[i].selected) << "row " << i;
    if (got) {
      ASSERT_TRUE(got->is<Value::Inlines>()) << "row " << i;
      // The value holds one inline whatever the element is, including Code and Math, whose own
      // content is a plain string.
      EXPECT_EQ(got->get_if<Value::Inlines>()->inlines.size(), 1u) << "row " << i;
    }
  }
  // "text" hands over the Str's text as a string.
  auto got = show::inline_selected(element("text"), ast::Str{"abc"});
  ASSERT_TRUE(got && got->is<Value::Str>());
  EXPECT_EQ(got->get_if<Value::Str>()->text, "abc");
  EXPECT_FALSE(show::inline_selected(element("text", {{"x", integer(1)}}), ast::Str{"abc"}));
  // A space is a separate inline and is not picked up by the "text" selector.
  EXPECT_FALSE(show::inline_selected(element("text"), ast::Space{}));
}

// The sort of `sorted` under comparators that are no strict weak order:
// always a permutation, and stable for a real order.
TEST(TypstSortedMergeSort, PermutationWhateverTheComparator) {
  // A fixed seed keeps the comparator's answers, and so a failure, repeatable.
  std::mt19937 random(7);
  // Covers the empty list and a single item, where there is nothing to compare, then sizes that
  // split evenly and sizes that do not.
  for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 64u, 1000u}) {
    std::vector<std::size_t> items(n);
    std::iota(items.begin(), items.end(), 0);
    // The answer ignores its arguments, so the same pair can compare differently each time.
    // Passing such a comparator to std::sort would be undefined behavior; here the sort must still
    // end with every item present once.
    methods::merge_sort(items, [&](std::size_t, std::size_t) { return random() % 2 == 0; });
    std::vector<std::size_t> sorted = items;
    // The check sorts a copy of the indices by ordinary less-than. It comes out as 0 to n-1
    // exactly when nothing was lost or doubled, whatever order the merge sort left.
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i) << n;
    // Cyclic: 0 < 1 < 2 < 0 by key modulo 3, shifted.
    std::iota(items.begin(), items.end(), 0);
    // With a = 2 and b = 0 this gives (0 + 3 - 2) % 3 = 1, so 2 comes before 0, just as 0 comes
    // before 1 and 1 before 2. No arrangement satisfies all three, so no particular order is
    // expected.
    methods::merge_sort(items, [](std::size_t a, std::size_t b) { return (b + 3 - a) % 3 == 1; });
    sorted = items;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(sorted[i], i) << n;
  }
  std::vector<int> keys = {3, 1, 3, 2, 1, 3, 0};
  std::vector<std::size_t> items(keys.size());
  std::iota(items.begin(), items.end(), 0);
  methods::merge_sort(items, [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  // Items are indices ordered by key. Equal keys keep their first order: the ones stay 1, 4 and
  // the threes stay 0, 2, 5, which would differ if the merge took the right half first on a tie.
  EXPECT_EQ(items, (std::vector<std::size_t>{6, 1, 4, 3, 0, 2, 5}));
}

}  // namespace
}  // namespace velto_readers::typst
