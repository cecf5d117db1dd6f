/*
 * Checks the parts of the reStructuredText writer one by one, without decoding or writing a
 * document. Out collects text under a stack of line prefixes and holds queued separators back
 * until content follows; the other tests feed strings to the escaping, naming and layout helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "velto-writers/src/rst/out.hpp"
#include "velto-writers/src/rst/state.hpp"

namespace velto_writers::rst {
namespace {

// Levels indent as indenting each container's text would: the first line
// of a level always gets its first prefix, later empty lines nothing.
TEST(RstOut, LevelsIndentLikeNestedIndenting) {
  Out out;
  out.push("- ", "  ");
  out.queue("\n\n");  // an item's lead before a nested list
  out.push("- ", "  ");
  // Continuation lines get both levels' second prefixes, two spaces each, hence the four before b
  // and c.
  out.write("a\nb\n\nc");
  out.pop();
  out.pop();
  out.queue("\n");
  out.push("- ", "  ");
  out.touch();  // an empty item still writes its marker
  out.pop();
  EXPECT_EQ(std::move(out).take(), "- \n\n  - a\n    b\n\n    c\n- ");
}

TEST(RstOut, QueuedSeparatorsWaitForContentAndKeepTheirDepth) {
  Out out;
  out.write(".. note::");
  out.queue("\n\n");
  out.push("   ", "   ");
  out.queue("..\n\n");
  // The argument is how many separators to keep: of the two queued, the first stays.
  out.unqueue(out.queued() - 1);  // the block it led turned out empty
  out.write("x");
  out.pop();
  EXPECT_EQ(out.queued(), 0U);
  out.queue("\n\nnever");
  EXPECT_EQ(std::move(out).take(), ".. note::\n\n   x");
}

TEST(RstInline, EscapeByCharacterClass) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2*3", "2*3"},           {"*a", "\\*a"},         {"a*", "a\\*"},
      {"snake_case", "snake_case"}, {"_x", "\\_x"},     {"x_", "x\\_"},
      {"C:\\p", "C:\\\\p"},     {"(`a`)", "(\\`a\\`)"}, {"a|b", "a|b"},
      {"|a", "\\|a"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(inline_::escape(in, false), want) << in;
  // With true, typographic characters become ASCII; with false, as below, the dash is kept.
  EXPECT_EQ(inline_::escape("it\u2019s \u2014 \u201cq\u201d\u2026", true), "it's --- \"q\"...");
  EXPECT_EQ(inline_::escape("\u2013", false), "\u2013");
}

TEST(RstInline, UrlsAndNames) {
  // Only the final underscore is encoded, since a trailing one would form a reference.
  EXPECT_EQ(inline_::encode_url("a b<>`\\_x_"), "a%20b%3C%3E%60%5C_x%5F");
  EXPECT_EQ(inline_::encode_url("http://e.org/\u00e9"), "http://e.org/\u00e9");
  EXPECT_EQ(inline_::name_key("  Logo \t One "), "logo one");
  EXPECT_TRUE(inline_::is_standalone_uri("https://e.org/a?b=c#d"));
  EXPECT_FALSE(inline_::is_standalone_uri("nosuchscheme://e.org"));
  EXPECT_FALSE(inline_::is_standalone_uri("http://e.org/a b"));
}

TEST(RstBlocks, LineStartGuard) {
  // A backslash goes in only where a line would start other markup, and after any indentation; an
  // enumerator needs a number or numeral, so "Dr." passes.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\n1. b", "a\n\\1. b"},   {"(iv) x", "\\(iv) x"},   {":a b: c", "\\:a b: c"},
      {":sup:`x`: y", ":sup:`x`: y"}, {"a ::", "a :\\:"},   {"``x``", "``x``"},
      {"ab. c", "ab. c"},          {"Dr. x", "Dr. x"},      {" - x", " \\- x"},
      {"\\- x", "\\- x"},          {"=", "\\="},            {"+--+", "\\+--+"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(guard_line_starts(in), want) << in;
}

TEST(RstBlocks, LiteralDirectiveTrailingLines) {
  // Text lines are indented by three spaces, so " b" ends up with four, and blank lines stay
  // empty.
  EXPECT_EQ(literal_directive("::", "a\n\n\n"), "::\n\n   a\n");
  EXPECT_EQ(literal_directive("::", "a\n"), "::\n\n   a");
  EXPECT_EQ(literal_directive("::", ""), "::");
  EXPECT_EQ(literal_directive("::", "\n\n"), "::\n\n");
  EXPECT_EQ(literal_directive("::", "a\n\n b"), "::\n\n   a\n\n    b");
}

}  // namespace
}  // namespace velto_writers::rst
