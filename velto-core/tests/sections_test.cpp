/*
 * Checks heading numbers and tables of contents over block trees built by hand. The helpers turn
 * those trees into short text, so that a whole result can be compared with one string. Counters is
 * tested alone first, then number_sections, which edits blocks in place, and build_toc, which
 * returns an optional list. The last test feeds both functions extremely deep trees and then
 * measures the result with a loop.
 */
#include "velto-core/src/sections.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto_core::sections {
namespace {

namespace ast = velto_ast::ast;

ast::Inlines words(std::string text) {
  ast::Inlines out;
  out.push_back(ast::Str{std::move(text)});
  return out;
}

ast::Block header(std::int64_t level, std::string text, std::string id = {},
                  std::vector<std::string> classes = {},
                  std::vector<std::pair<std::string, std::string>> kv = {}) {
  return ast::Header{level, ast::make_attr(std::move(id), std::move(classes), std::move(kv)),
                     words(std::move(text))};
}

ast::Block div(ast::Blocks content) { return ast::Div{ast::Attr{}, std::move(content)}; }

// A compact rendering of inlines: spans as <class:text>, links as
// [text](url){id}, notes as ^[...], the rest as text.
std::string show(const ast::Inlines& inlines) {
  std::string out;
  for (const auto& in : inlines) {
    std::visit(
        [&](const auto& node) {
          using T = std::decay_t<decltype(node)>;
          // A span shows its first class, and at() throws if it has none. Unlisted kinds print
          // `?`, so an unexpected node breaks the comparison instead of vanishing.
          if constexpr (std::is_same_v<T, ast::Str>) out += node.text;
          else if constexpr (std::is_same_v<T, ast::Space>) out += ' ';
          else if constexpr (std::is_same_v<T, ast::Span>)
            out += "<" + node.attr->classes.at(0) + ":" + show(node.content) + ">";
          else if constexpr (std::is_same_v<T, ast::Link>)
            out += "[" + show(node.content) + "](" + node.target()->url + "){" +
                   node.attr()->identifier + "}";
          else if constexpr (std::is_same_v<T, ast::Note>) out += "^[note]";
          else if constexpr (std::is_same_v<T, ast::Emph>) out += "*" + show(node.content) + "*";
          else out += "?";
        },
        in.variant());
  }
  return out;
}

// One line per entry, indented two spaces per nesting level.
void show_toc(const ast::Block& block, int depth, std::string& out) {
  // Fixes the expected shape: each item is a Plain holding the entry, optionally followed by one
  // nested BulletList. A different kind of block makes std::get throw.
  const auto& list = std::get<ast::BulletList>(block.variant());
  for (const auto& item : list.items) {
    out += std::string(2 * depth, ' ') + show(std::get<ast::Plain>(item.at(0).variant()).content) + "\n";
    if (item.size() > 1) show_toc(item.at(1), depth + 1, out);
  }
}

std::string toc_of(const ast::Blocks& blocks, std::size_t depth = 3, bool numbered = true,
                   bool anchors = true) {
  auto toc = build_toc(blocks, depth, numbered, anchors);
  // Keeps a missing table apart from a list that would print as nothing.
  if (!toc) return "(none)";
  std::string out;
  show_toc(*toc, 0, out);
  return out;
}

// Follows headings in document order and enters Divs but not quotes, so headings inside a
// BlockQuote have to be checked separately.
std::vector<std::string> numbered_texts(const ast::Blocks& blocks) {
  std::vector<std::string> out;
  for (const auto& b : blocks) {
    if (const auto* h = std::get_if<ast::Header>(&b.variant())) out.push_back(show(h->content));
    if (const auto* d = std::get_if<ast::Div>(&b.variant())) {
      for (auto& s : numbered_texts(d->content)) out.push_back(s);
    }
  }
  return out;
}

TEST(Counters, NumberTextFromTheBaseLevel) {
  struct Case {
    int base;
    std::vector<std::int64_t> levels;
    std::string expected;  // the number texts joined by " "
  };
  // The number runs from the base level down, and skipped levels show as zero: with base 2, levels
  // 2 and 4 give `1` and `1.0.1`. In the last row 0 and -3 both count as level 1 and 9 as level 6,
  // so the final number has six parts.
  const Case cases[] = {
      {1, {1, 2, 2, 1, 2}, "1 1.1 1.2 2 2.1"},
      {2, {2, 2, 3, 1}, "1 2 2.1 1"},
      {2, {2, 4}, "1 1.0.1"},
      {1, {0, -3, 9}, "1 2 2.0.0.0.0.1"},  // levels clamp to 1..6
  };
  for (const auto& c : cases) {
    // One Counters value lives through the whole row, since each number depends on the headings
    // before it.
    Counters counters{.base = c.base};
    std::string got;
    for (auto level : c.levels) {
      if (!got.empty()) got += ' ';
      got += counters.advance(level, {}).value();
    }
    EXPECT_EQ(got, c.expected) << "base " << c.base;
  }
}

// The second heading still gets `1`, so the first left the counts alone. The class must match as a
// whole word: `unnumbered-not` is numbered.
TEST(Counters, UnnumberedCountsNothing) {
  Counters counters;
  EXPECT_EQ(counters.advance(1, {"a", "unnumbered"}), std::nullopt);
  EXPECT_EQ(counters.advance(1, {"unnumbered-not"}), "1");
}

TEST(NumberSections, NumbersTopLevelAndDivHeadingsOnly) {
  // The quoted level-1 heading neither counts nor sets the base level.
  ast::Blocks quoted;
  quoted.push_back(header(1, "Quoted"));
  ast::Blocks inner;
  inner.push_back(header(3, "Deep"));
  ast::Blocks outer;
  outer.push_back(div(std::move(inner)));
  ast::Blocks blocks;
  blocks.push_back(header(2, "A"));
  blocks.push_back(ast::BlockQuote{std::move(quoted)});
  blocks.push_back(div(std::move(outer)));
  blocks.push_back(header(2, "Skip", "", {"unnumbered"}));
  // The repeated `number` attribute checks that the first value, A, is the one shown.
  blocks.push_back(header(2, "B", "", {}, {{"x", "y"}, {"number", "A"}, {"number", "Z"}}));

  // The shallowest counted heading has level 2, which becomes the base: A gets 1, and the level-3
  // heading two Divs down gets 1.1.
  number_sections(blocks);
  EXPECT_EQ(numbered_texts(blocks),
            (std::vector<std::string>{"<header-section-number:1> A", "<header-section-number:1.1> Deep",
                                      "Skip", "<header-section-number:A> B"}));
  // The computed number is stored as an attribute as well as shown in the text.
  const auto& a = std::get<ast::Header>(blocks[0].variant());
  EXPECT_EQ(a.attr->attributes, (std::vector<std::pair<std::string, std::string>>{{"number", "1"}}));
  EXPECT_TRUE(std::get<ast::Header>(blocks[3].variant()).attr->attributes.empty());
  // A given number is shown and the attributes stay exactly as they were.
  EXPECT_EQ(std::get<ast::Header>(blocks[4].variant()).attr->attributes.size(), 3u);
  const auto& quote = std::get<ast::BlockQuote>(blocks[1].variant());
  EXPECT_EQ(show(std::get<ast::Header>(quote.content[0].variant()).content), "Quoted");
}

TEST(NumberSections, NoHeadingsLeavesTheBlocksUnchanged) {
  ast::Blocks blocks;
  blocks.push_back(ast::Para{words("x")});
  // A copy is needed for comparison because number_sections works in place.
  const ast::Blocks before = blocks;
  number_sections(blocks);
  EXPECT_EQ(blocks, before);
  EXPECT_EQ(build_toc(blocks, 3, true, true), std::nullopt);
}

TEST(BuildToc, NestsEntriesByLevel) {
  struct Case {
    std::vector<std::int64_t> levels;
    std::string expected;
  };
  // An entry goes under the nearest earlier one with a lower level. In 1, 3, 2 the 3 sits directly
  // under 1, and the 2 then becomes its sibling; in 2, 1 both end up at the top.
  const Case cases[] = {
      {{1, 3, 2}, "1\n  3\n  2\n"},
      {{2, 1}, "2\n1\n"},
      {{1, 2, 3, 1, 2}, "1\n  2\n    3\n1\n  2\n"},
  };
  for (const auto& c : cases) {
    ast::Blocks blocks;
    // Each heading's text is its own level, so the output shows directly where it landed.
    for (auto level : c.levels) blocks.push_back(header(level, std::to_string(level)));
    EXPECT_EQ(toc_of(blocks, 6, false), c.expected);
  }
}

TEST(BuildToc, DepthNumbersAndLinks) {
  ast::Blocks quoted;
  quoted.push_back(header(2, "Quoted", "q"));
  ast::Blocks inner;
  inner.push_back(header(2, "InDiv", "d"));
  ast::Blocks blocks;
  blocks.push_back(header(1, "One", "one"));
  blocks.push_back(header(3, "Deep", "deep"));  // beyond the depth, still counted
  // The given number A is ignored here: the contents show the counted 1.1.
  blocks.push_back(header(2, "Two", "two", {}, {{"number", "A"}}));
  blocks.push_back(ast::BlockQuote{std::move(quoted)});
  blocks.push_back(div(std::move(inner)));
  blocks.push_back(header(2, "Plain"));
  blocks.push_back(header(2, "Free", "", {"unnumbered"}));

  // Quoted headings are left out and Div headings kept. `Plain` has no identifier, so its entry is
  // not a link, yet it still takes 1.3; the unnumbered `Free` is listed without a number.
  EXPECT_EQ(toc_of(blocks, 2),
            "[<toc-section-number:1> One](#one){toc-one}\n"
            "  [<toc-section-number:1.1> Two](#two){toc-two}\n"
            "  [<toc-section-number:1.2> InDiv](#d){toc-d}\n"
            "  <toc-section-number:1.3> Plain\n"
            "  Free\n");
  // Turning anchors off empties the entry's own identifier but keeps the link to the heading.
  EXPECT_EQ(toc_of(blocks, 1, false, false), "[One](#one){}\n");
  EXPECT_EQ(toc_of(blocks, 0), "(none)");
}

// The entry is itself a link to the heading, so the inner link is reduced to its text `site`. The
// note is dropped, while emphasis stays.
TEST(BuildToc, EntriesDropNotesAndUnwrapLinks) {
  ast::Inlines text;
  text.push_back(ast::Emph{words("Big")});
  text.push_back(ast::Space{});
  text.push_back(ast::Link{ast::Attr{}, words("site"), ast::Target{"http://x", ""}});
  ast::Blocks note;
  note.push_back(ast::Para{words("n")});
  text.push_back(ast::Note{std::move(note)});
  ast::Blocks blocks;
  blocks.push_back(ast::Header{1, ast::make_attr("h"), std::move(text)});
  EXPECT_EQ(toc_of(blocks, 3, false), "[*Big* site](#h){toc-h}\n");
}

// Far deeper than an ordinary thread's stack could walk frame by frame.
TEST(Sections, DeepInputWalksWithoutExhaustingTheStack) {
  constexpr int kDepth = 200'000;
  ast::Inlines text = words("x");
  // Builds from the inside out, moving the tree into a new outer node each time, so that no step
  // copies what is already there.
  for (int i = 0; i < kDepth; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Emph{std::move(text)});
    text = std::move(outer);
  }
  ast::Blocks blocks;
  blocks.push_back(ast::Header{1, ast::make_attr("h"), std::move(text)});
  for (int i = 0; i < kDepth; ++i) {
    ast::Blocks outer;
    outer.push_back(div(std::move(blocks)));
    blocks = std::move(outer);
  }
  ASSERT_TRUE(build_toc(blocks, 3, true, true));
  // Runs after build_toc because it changes the blocks.
  number_sections(blocks);

  // Each entry one level deeper than the last nests as deep as the count.
  ast::Blocks staircase;
  // Levels far above 6 are used as they stand, so the contents nest by raw level here, without the
  // clamping that Counters applies.
  for (int i = 1; i <= kDepth; ++i) staircase.push_back(header(i, "s"));
  auto toc = build_toc(staircase, kDepth, false, false);
  ASSERT_TRUE(toc);
  int depth = 0;
  // A loop, where show_toc would recurse 200,000 times. The first item at each level leads to the
  // next list through its second block.
  for (const ast::Block* list = &*toc; list;) {
    ++depth;
    const auto& item = std::get<ast::BulletList>(list->variant()).items.at(0);
    list = item.size() > 1 ? &item[1] : nullptr;
  }
  EXPECT_EQ(depth, kDepth);
}

}  // namespace
}  // namespace velto_core::sections
