/*
 * Checks how the reStructuredText reader formats dates, decodes character codes, parses link
 * targets and gathers definitions. Dates are compared with the system's date program where it can
 * be run; the other tests use fixed answers. parse_target is tested alone before
 * collect_definitions is run over a whole document's lines.
 */
#include "velto-readers/src/rst/definitions.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace velto_readers::rst::definitions {
namespace {

// GNU date's answer for one instant, or none when it cannot be run.
std::optional<std::string> gnu_date(std::int64_t seconds, const std::string& format) {
  // The C locale gives English names, -u gives UTC and @ marks seconds since 1970. The format sits
  // in single quotes for the shell, so it must not contain one itself.
  const std::string command = "LC_ALL=C date -u -d @" + std::to_string(seconds) + " '+" + format + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // pclose stands first in the condition so that the pipe is closed on both outcomes.
  if (pclose(pipe) != 0 || out.empty()) return std::nullopt;
  out.pop_back();  // date's own line feed
  return out;
}

TEST(RstDate, MatchesGnuDate) {
  // The last instant is 2023-11-15 11:13:27, which gives hour, minute and second distinct non-zero
  // values.
  const std::int64_t instants[] = {
      0,           // 1970-01-01, a Thursday
      951782400,   // 2000-02-29, a leap day
      978307199,   // 2000-12-31 23:59:59, the 366th day
      1230768000,  // 2009-01-01, ISO week 1 of 2009
      1262304000,  // 2010-01-01, a Friday: ISO week 53 of 2009
      1293753600,  // 2010-12-31
      1356912000,  // 2012-12-31, ISO week 1 of 2013
      1451606400,  // 2016-01-01, a Friday after a year of 53 weeks
      1709164800,  // 2024-02-29
      1735603200,  // 2024-12-31, ISO week 1 of 2025
      4102444800,  // 2100-01-01, not a leap year
      1700000000 + 13 * 3600 + 7,
  };
  const std::string format =
      "%A %a %B %b %h %C %D %d %e %F %G %g %H %I %j %k %l %M %m %P %p %R %r %S %T %U %u %V %W %w %Y %y %%";
  int compared = 0;
  for (std::int64_t t : instants) {
    auto expected = gnu_date(t, format);
    // An instant without an answer is passed over; the test is skipped only if none could be
    // compared.
    if (!expected) continue;
    ++compared;
    EXPECT_EQ(format_date(format, t), *expected) << t;
  }
  if (compared == 0) GTEST_SKIP() << "GNU date is not available";
}

// An empty format means %F, while a lone percent sign and the unknown %Q stay as written.
TEST(RstDate, DefaultsAndPlainText) {
  EXPECT_EQ(format_date("", 951782400), "2000-02-29");
  EXPECT_EQ(format_date("at %", 0), "at %");
  EXPECT_EQ(format_date("%n%t%Q", 0), "\n\t%Q");
}

// Spaces between codes are kept, and text from the two dots on is dropped as a comment. Surrogates
// and values past 10FFFF are not characters, so their spelling stays.
TEST(RstUnicode, DecodesPieces) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"U+2014 word", "\xE2\x80\x94 word"},
      {"x41", "A"},
      {"xyz", "xyz"},
      {"&#x42; 0x43 \\u0044 \\x45 u46", "B C D E F"},
      {"a  b", "a  b"},
      {"x41 .. a comment", "A"},
      {"xD800 x110000", "xD800 x110000"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_chars(c.in), c.out) << c.in;
  EXPECT_EQ(code_point("10FFFF"), U'\U0010FFFF');
  EXPECT_FALSE(code_point(""));
  // Ten hex digits need 40 bits, so this also guards against a value that wraps round in 32 bits.
  EXPECT_FALSE(code_point("FFFFFFFFFF"));
}

TEST(RstTargets, ParsesNamesAndDestinations) {
  const std::vector<std::string_view> lines = {".. _a\\: b: http://x", "   /y", "", "   z", "next"};
  auto t = parse_target(lines[0], lines, 0, 4, 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, "a: b");
  EXPECT_EQ(t->destination, "http://x/yz");
  auto quoted = parse_target(".. _`a: b` : dest", lines, 0, 1, 0);
  ASSERT_TRUE(quoted);
  EXPECT_EQ(quoted->name, "a: b");
  EXPECT_EQ(quoted->destination, "dest");
  EXPECT_FALSE(parse_target(".. _nocolon", lines, 0, 1, 0));
  EXPECT_FALSE(parse_target(".. _`open: x", lines, 0, 1, 0));
}

// Definitions count at any indentation, inside a directive's content too.
TEST(RstDefinitions, CollectsAtAnyIndentationAndInsideDirectives) {
  const std::vector<std::string_view> lines = {
      "- item",      "", "  .. |a| replace:: one", "", ".. note::", "", "   .. |b| replace:: two",
      "", ".. |A| replace:: three", "__ http://a", "   b", ".. [1] body", "   more", ".. [#] auto",
      ".. [*] star", ".. [CIT] cited"};
  const Definitions defs = collect_definitions(lines);
  ASSERT_EQ(defs.substitutions.size(), 2u);
  // Substitution names ignore case and the later definition wins, so |A| replaces the text of |a|.
  EXPECT_EQ(defs.substitutions.at("a").text, "three");
  EXPECT_EQ(defs.substitutions.at("b").text, "two");
  EXPECT_EQ(defs.anonymous_targets, std::vector<std::string>{"http://ab"});
  ASSERT_TRUE(defs.footnotes.contains("1"));
  EXPECT_EQ(defs.footnotes.at("1"), (Body{"body", "more"}));
  EXPECT_EQ(defs.auto_footnotes.size(), 1u);
  EXPECT_EQ(defs.symbol_footnotes.size(), 1u);
  ASSERT_EQ(defs.citations.size(), 1u);
  EXPECT_EQ(defs.citations[0].first, "CIT");
}

}  // namespace
}  // namespace velto_readers::rst::definitions
