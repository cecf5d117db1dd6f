// The Markdown-mode "(destination 'title')" after a link's closing bracket.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "velto-readers/src/commonmark/inline/helpers.hpp"

namespace {

TEST(MarkdownInlineTarget, DestinationsAndTitles) {
  struct Expected {
    std::string url, title;
    std::size_t end;
  };
  struct Case {
    std::string_view text;
    std::optional<Expected> expected;
  } cases[] = {
      {"(b c)", Expected{"b%20c", "", 5}},
      {"(b  \t c)", Expected{"b%20c", "", 8}},
      {"(a\\ b)", Expected{"a%20b", "", 6}},
      {"(a(b)c) x", Expected{"a(b)c", "", 7}},
      {"(a(b c))", Expected{"a(b%20c)", "", 8}},
      {"(a\\)b)", Expected{"a)b", "", 6}},
      {"(a\\b)", Expected{"a\\b", "", 5}},
      {"(a\nb)", Expected{"a\nb", "", 5}},
      {"(  u )", Expected{"u", "", 6}},
      {"()", Expected{"", "", 2}},
      {"(u 'a t')", Expected{"u", "a t", 9}},
      {"(u\t\"t\" \t)", Expected{"u", "t", 9}},
      {"(u \"a\\\"b\")", Expected{"u", "a\"b", 10}},
      {"(u \"it's\")", Expected{"u", "it's", 10}},
      // A title in parentheses, or a quote inside parentheses, belongs to
      // the destination.
      {"(u (t))", Expected{"u%20(t)", "", 7}},
      {"(a('b'))", Expected{"a('b')", "", 8}},
      {"(u \"t\" x)", std::nullopt},
      {"(u \"t)", std::nullopt},
      {"(a", std::nullopt},
      {"(a ", std::nullopt},
      {"(a\\", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = velto_readers::commonmark::inline_::scan_markdown_inline_target(c.text, 0);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->target.url, c.expected->url) << c.text;
    EXPECT_EQ(got->target.title, c.expected->title) << c.text;
    EXPECT_EQ(got->end, c.expected->end) << c.text;
  }
}

TEST(CodeSpanText, NormalisedByMode) {
  struct Case {
    std::string_view raw;
    bool greedy;
    std::string_view expected;
  } cases[] = {
      // One space off each end only when both ends have one and not all are.
      {"  a  ", false, " a "}, {" a", false, " a"}, {" ", false, " "}, {"\na\n", false, "a"},
      {"  a \n", true, "a"}, {"  ", true, ""}, {"\u00a0a\u00a0", true, "a"},
      // Line feeds inside become spaces; line feeds alone are all space.
      // In commonmark mode the blanks that begin a continuation line are its
      // paragraph's indentation, not code.
      {"a\nb", false, "a b"}, {"a\nb", true, "a b"}, {" \n ", false, "  "}, {"\n\n", false, "  "},
      {" a\n", false, "a"}, {"a\n \t b", false, "a b"}, {"a\n  b", true, "a   b"},
      {"\n      x\n      ", false, "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(velto_readers::commonmark::inline_::normalize_code(c.raw, c.greedy), c.expected)
        << (c.greedy ? "markdown mode: '" : "commonmark mode: '") << c.raw << "'";
  }
}

}  // namespace
