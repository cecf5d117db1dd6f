// Inline nodes: line endings, collapse into Str and Space, flanking.
#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/inline.hpp"
#include "velto-readers/src/commonmark/inline/parser.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {

namespace in = velto_readers::commonmark::inline_;
using cm_test::ins;

in::Nodes line_pair(std::string_view first, std::string_view second, bool hard_breaks = false) {
  in::Nodes nodes;
  in::push_str(nodes, first);
  in::push_line_ending(nodes, hard_breaks);
  in::push_str(nodes, second);
  return nodes;
}

TEST(CommonmarkInline, LineEndings) {
  EXPECT_EQ(in::collapse(line_pair("foo  ", "bar")), ins("foo\rbar"));
  EXPECT_EQ(in::collapse(line_pair("foo ", "bar")), ins("foo\nbar"));
  EXPECT_EQ(in::collapse(line_pair("foo", "bar", true)), ins("foo\rbar"));
  EXPECT_EQ(in::collapse(line_pair("  ", "bar")), ins("\rbar"));
  // A tab before the line feed is kept and makes no hard break.
  EXPECT_EQ(in::collapse(line_pair("foo\t ", "bar")), ins("foo\t\nbar"));
  in::Nodes after_inline;
  after_inline.emplace_back(in::InlineNode{velto_ast::ast::Code{{}, "c"}});
  in::push_line_ending(after_inline, false);
  EXPECT_TRUE(std::holds_alternative<in::SoftBreakNode>(after_inline.back()));
}

// Runs cut from the input stay views while the next cut continues them;
// anything else joining a run, and trimming before a line end, must give
// the same text as copies would.
TEST(CommonmarkInline, SlicesOfTheInputJoinLikeCopies) {
  const std::string input = "ab cd  \nef";
  std::string_view v = input;
  struct Case {
    std::vector<std::pair<std::string_view, bool>> pushes;  // text, is a slice
    bool line_end;
    std::string_view expected;
  };
  const Case cases[] = {
      {{{v.substr(0, 2), true}, {v.substr(2, 3), true}}, false, "ab cd"},
      {{{v.substr(0, 2), true}, {v.substr(3, 2), true}}, false, "abcd"},  // not adjacent
      {{{v.substr(0, 2), true}, {"!", false}, {v.substr(2, 3), true}}, false, "ab! cd"},
      {{{v.substr(0, 7), true}}, true, "ab cd\r"},  // two spaces: a hard break
      {{{v.substr(0, 6), true}}, true, "ab cd\n"},
      {{{v.substr(5, 2), true}}, true, "\r"},  // only spaces: the run goes
      {{{"x", false}, {v.substr(0, 7), true}}, true, "xab cd\r"},
  };
  for (const Case& c : cases) {
    in::Nodes nodes;
    for (auto [text, slice] : c.pushes) {
      if (slice) {
        in::push_slice(nodes, text);
      } else {
        in::push_str(nodes, text);
      }
    }
    if (c.line_end) in::push_line_ending(nodes, false);
    EXPECT_EQ(in::collapse(std::move(nodes)), ins(c.expected)) << c.expected;
  }
}

TEST(CommonmarkInline, Collapse) {
  EXPECT_EQ(in::collapse({in::TextNode{" a  b "}}), ins(" a b "));
  in::Nodes nodes;
  in::push_str(nodes, "x");
  nodes.emplace_back(in::Delim{3, U'*'});
  nodes.emplace_back(in::EmptySlot{});
  nodes.emplace_back(in::Delim{1, U'[', true});
  nodes.emplace_back(in::Delim{1, U'"'});
  nodes.emplace_back(in::Delim{2, U'\''});
  in::push_str(nodes, "y");
  EXPECT_EQ(in::collapse(std::move(nodes)), ins("x***![\u201c\u2019\u2019y"));
}

// The list is sized by counting words and runs of spaces eight bytes at a
// time, so edges on either side of each eight-byte chunk must all count: a
// miscount shows as a list with room to spare or one that had to grow.
TEST(CommonmarkInline, CollapseSizesItsListAcrossChunkEdges) {
  struct Case {
    std::vector<std::string_view> texts;  // joined into one run
    std::string_view expected;
  };
  const Case cases[] = {
      {{"a"}, "a"},
      {{" "}, " "},
      {{"abcdefgh"}, "abcdefgh"},
      {{"abcdefg hij"}, "abcdefg hij"},    // a space last in the first chunk
      {{"abcdefgh ij"}, "abcdefgh ij"},    // ... and first in the second
      {{"abcdefg  hi"}, "abcdefg hi"},     // a run across the edge
      {{" bcdefghijklmnop q"}, " bcdefghijklmnop q"},
      {{"a b c d e f g h i j k l"}, "a b c d e f g h i j k l"},
      {{"        x        "}, " x "},
      {{"abcdefghijklmnopqrstuvwxyz"}, "abcdefghijklmnopqrstuvwxyz"},
      {{"abc ", " def"}, "abc def"},       // spaces meeting across two texts
      {{"abcdefgh", "ijklmnop q"}, "abcdefghijklmnop q"},
  };
  for (const Case& c : cases) {
    in::Nodes nodes;
    for (std::string_view text : c.texts) nodes.emplace_back(in::TextNode{std::string(text)});
    auto inlines = in::collapse(std::move(nodes));
    EXPECT_EQ(inlines, ins(c.expected)) << c.expected;
    EXPECT_EQ(inlines.capacity(), inlines.size()) << c.expected;

    velto_ast::ast::Inlines pushed;
    for (std::string_view text : c.texts) {
      pushed.clear();
      pushed.shrink_to_fit();
      in::push_text_inlines(pushed, text);
      EXPECT_EQ(pushed.capacity(), pushed.size()) << text;
    }
  }
}

TEST(CommonmarkInline, CharBeforeAndFlanking) {
  EXPECT_FALSE(in::char_before("ab", 0));
  EXPECT_FALSE(in::char_before("\xC3\xA9", 1));
  EXPECT_EQ(in::char_before("a\xC3\xA9", 3), U'\u00e9');
  EXPECT_FALSE(in::char_before("a", 5));

  using F = in::Flags;
  struct Row {
    char32_t flavour;
    std::optional<char32_t> prev, next;
    F flags;
  };
  const Row rows[] = {
      {U'_', U'a', U'b', {false, false}},
      {U'*', U'a', U'b', {true, true}},
      {U'*', std::nullopt, U'a', {true, false}},
      {U'*', U'a', std::nullopt, {false, true}},
      {U'*', U' ', U' ', {false, false}},
      {U'_', U'.', U'a', {true, false}},
      {U'*', U'a', U'.', {false, true}},
      {U'~', U'a', U'b', {true, true}},
      {U'^', U' ', U'b', {true, false}},
  };
  for (const Row& r : rows) EXPECT_EQ(in::flanking(r.flavour, r.prev, r.next), r.flags);
  EXPECT_EQ(in::quote_flanking(U'a', U'b'), (F{false, false}));
  EXPECT_EQ(in::quote_flanking(U']', U'b'), (F{true, false}));
  EXPECT_TRUE(in::is_punctuation(U'\u00a7'));
  EXPECT_TRUE(in::is_punctuation(U'+'));
  EXPECT_FALSE(in::is_punctuation(std::nullopt));
  EXPECT_FALSE(in::is_punctuation(U'\u00e9'));
}

// Runs of text kept whole: spaces squeezed to one, a run of spaces alone a
// Space, elements and breaks between runs, and a check box at a run's start
// left a word of its own for the HTML writer's task items.
TEST(CommonmarkInline, TextRunsKeepWordsAndSpacesTogether) {
  namespace ast = velto_ast::ast;
  const ast::Inline code = ast::Code{{}, "c"};
  struct Case {
    std::vector<std::string_view> texts;  // "" stands for the code element
    ast::Inlines expected;
  };
  std::vector<Case> cases;
  cases.push_back({{"a b  c   d"}, {ast::Str{"a b c d"}}});
  // Two spaces where the eight-byte tests meet, and past them.
  cases.push_back({{"abcdefg  hij"}, {ast::Str{"abcdefg hij"}}});
  cases.push_back({{"abcdefgh  ij"}, {ast::Str{"abcdefgh ij"}}});
  cases.push_back({{"abcdefghijklmno  x"}, {ast::Str{"abcdefghijklmno x"}}});
  cases.push_back({{"abcdefghijklmnopqrstuvw  xyzxyzxyz"}, {ast::Str{"abcdefghijklmnopqrstuvw xyzxyzxyz"}}});
  cases.push_back({{"a cd efgh ijklmnop qrstuvw  xyz  "}, {ast::Str{"a cd efgh ijklmnop qrstuvw xyz "}}});
  // And where the sixteen-byte tests meet, and in what is left after them.
  cases.push_back({{"abcdefghijklmnop  qr"}, {ast::Str{"abcdefghijklmnop qr"}}});
  cases.push_back({{"abcdefghijklmnopqrstuvwxyzabcde  fghijk"}, {ast::Str{"abcdefghijklmnopqrstuvwxyzabcde fghijk"}}});
  cases.push_back({{"abcdefghijklmnopqrstuvwxyzabcdef  g"}, {ast::Str{"abcdefghijklmnopqrstuvwxyzabcdef g"}}});
  cases.push_back({{"a  bcdefghijklmnopqrstuvwxyzabcdefg  h"}, {ast::Str{"a bcdefghijklmnopqrstuvwxyzabcdefg h"}}});
  cases.push_back({{"   "}, {ast::Space{}}});
  cases.push_back({{"a ", "", "  b"}, {ast::Str{"a "}, code, ast::Str{" b"}}});
  cases.push_back({{"", " ", ""}, {code, ast::Space{}, code}});
  cases.push_back({{"ab", " cd", " "}, {ast::Str{"ab cd "}}});
  cases.push_back({{"\u2610 x y"}, cm_test::ins("\u2610 x y")});
  cases.push_back({{" \u2612 x"}, cm_test::ins(" \u2612 x")});
  cases.push_back({{"\u2610x y"}, {ast::Str{"\u2610x y"}}});
  cases.push_back({{"\u2610"}, {ast::Str{"\u2610"}}});
  cases.push_back({{" \u2612"}, {ast::Str{" \u2612"}}});
  cases.push_back({{"x \u2610 y"}, {ast::Str{"x \u2610 y"}}});
  for (const Case& c : cases) {
    in::Nodes nodes;
    for (std::string_view text : c.texts) {
      if (text.empty()) {
        nodes.emplace_back(in::InlineNode{code});
      } else {
        in::push_str(nodes, text);
      }
    }
    EXPECT_EQ(in::collapse(std::span<in::Node>(nodes), true), c.expected) << c.texts.front();
  }
  in::Nodes lines = line_pair("foo  bar ", "baz");
  EXPECT_EQ(in::collapse(std::span<in::Node>(lines), true),
            (ast::Inlines{ast::Str{"foo bar"}, ast::SoftBreak{}, ast::Str{"baz"}}));
}

// A text holding no special byte is made into inlines without the node list;
// what it gives must be what the node list gives for the same text, words
// and runs alike, in a list of the same room.  Texts whose special byte
// stands first or last (and stays literal) take the node list and must agree
// too; the list a caller lends comes back empty with its room.
TEST(CommonmarkInline, PlainTextReadsAsItsNodeListWould) {
  namespace ast = velto_ast::ast;
  const std::string_view texts[] = {
      "a",
      "   ",
      "a  b",
      "  lead and trail  ",
      "abcdefg  hij klmnopqrstuvw  xyz",
      "\u2610 task item",
      "caf\u00e9 \u00e9t\u00e9  \u2014 x",
      "abc!",
      "!abc",
      "x_y z",
  };
  std::set<std::string> labels;
  std::map<std::string, ast::Blocks> notes;
  std::map<std::string, std::int32_t> examples;
  std::int32_t counter = 0;
  std::size_t budget = 1 << 20;
  in::LinkDefs defs;
  in::Nodes scratch;
  scratch.reserve(64);
  for (std::string_view text : texts) {
    for (bool runs : {false, true}) {
      in::InlineCtx ctx{&labels, &notes, &examples, &counter, &budget, false, false, runs};
      in::Nodes one;
      one.emplace_back(in::TextNode{std::string(text)});
      const ast::Inlines expected = in::collapse(std::span<in::Node>(one), runs);
      const ast::Inlines got = in::parse_inlines(text, defs, ctx, {}, &scratch);
      EXPECT_EQ(got, expected) << text << (runs ? " (runs)" : "");
      EXPECT_EQ(got.capacity(), expected.capacity()) << text;
      EXPECT_TRUE(scratch.empty()) << text;
      EXPECT_GE(scratch.capacity(), 64u) << text;
    }
  }
}

// The reader makes runs only when asked, in paragraphs and plain blocks
// (in headings when asked for those too), and only with extensions whose
// passes never look at single words.
TEST(CommonmarkInline, ReaderMakesRunsInParagraphsWhenAsked) {
  namespace ast = velto_ast::ast;
  using velto_core::Extension;
  const std::string_view text = "# A b\n\nc  d *e f* g\n\n- h i\n";
  struct Case {
    velto_core::Extensions extensions;
    bool asked;
    bool headings_asked;
    bool runs;
  };
  const Case cases[] = {
      {{Extension::RawHtml}, true, false, true},
      {{Extension::RawHtml}, true, true, true},
      {{Extension::RawHtml, Extension::Strikeout, Extension::PipeTables, Extension::Footnotes},
       true, true, true},
      {{Extension::RawHtml}, false, false, false},
      {{Extension::RawHtml}, false, true, false},
      {{Extension::RawHtml, Extension::TaskLists}, true, true, false},
      {{Extension::RawHtml, Extension::AutolinkBareUris}, true, true, false},
  };
  for (const Case& c : cases) {
    velto_core::ReaderOptions options;
    options.extensions = c.extensions;
    options.text_runs = c.asked;
    options.heading_runs = c.headings_asked;
    auto doc = velto_readers::commonmark::CommonmarkReader{}.read(text, options);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->text_runs, c.runs);
    ASSERT_EQ(doc->blocks.size(), 3u);
    EXPECT_EQ(std::get<ast::Header>(doc->blocks[0]).content,
              c.runs && c.headings_asked ? ast::Inlines{ast::Str{"A b"}} : cm_test::ins("A b"));
    const ast::Inlines para =
        c.runs ? ast::Inlines{ast::Str{"c d "}, ast::Emph{ast::Inlines{ast::Str{"e f"}}},
                              ast::Str{" g"}}
               : ast::Inlines{ast::Str{"c"}, ast::Space{}, ast::Str{"d"}, ast::Space{},
                              ast::Emph{cm_test::ins("e f")}, ast::Space{}, ast::Str{"g"}};
    EXPECT_EQ(std::get<ast::Para>(doc->blocks[1]).content, para);
    const auto& item = std::get<ast::BulletList>(doc->blocks[2]).items.at(0);
    EXPECT_EQ(std::get<ast::Plain>(item.at(0)).content,
              c.runs ? ast::Inlines{ast::Str{"h i"}} : cm_test::ins("h i"));
  }
}

}  // namespace
