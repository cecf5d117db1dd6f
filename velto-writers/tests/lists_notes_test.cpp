/*
 * Checks small text helpers shared by the writers: list markers and their padding, the joining of
 * blocks, notes added after a body, raw text let through by format name, and the scan for the
 * first flagged byte. The tests call the helpers directly with literal input and compare exact
 * results, so no document is built and no state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/common/clean_prefix.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/common/notes.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"

namespace lists = velto_writers::common::lists;
using velto_ast::ast::ListNumberDelim;
using velto_ast::ast::ListNumberStyle;

TEST(Lists, OrderedMarker) {
  struct Case { std::int64_t n; ListNumberStyle style; ListNumberDelim delim; const char* out; };
  // Example and DefaultStyle number in decimal, and DefaultDelim gives a period. Numbers a style
  // cannot express fall back to decimal digits: 0 and negatives for letters and Roman numerals,
  // and 4000 for Roman.
  const Case cases[] = {
      {3, ListNumberStyle::Decimal, ListNumberDelim::Period, "3."},
      {3, ListNumberStyle::LowerAlpha, ListNumberDelim::OneParen, "c)"},
      {3, ListNumberStyle::UpperRoman, ListNumberDelim::TwoParens, "(III)"},
      {12, ListNumberStyle::Example, ListNumberDelim::DefaultDelim, "12."},
      {7, ListNumberStyle::DefaultStyle, ListNumberDelim::OneParen, "7)"},
      {0, ListNumberStyle::LowerAlpha, ListNumberDelim::Period, "0."},
      {-2, ListNumberStyle::LowerRoman, ListNumberDelim::Period, "-2."},
      {4000, ListNumberStyle::UpperRoman, ListNumberDelim::Period, "4000."},
      {28, ListNumberStyle::UpperAlpha, ListNumberDelim::Period, "AB."},
  };
  for (const auto& c : cases) EXPECT_EQ(lists::ordered_marker(c.n, c.style, c.delim), c.out) << c.n;
}

TEST(Lists, AlphaAndRoman) {
  // Letters count in base 26 without a zero digit: 28 is 1*26 + 2, so "ab", and 703 is 1*676 +
  // 1*26 + 1, so "aaa".
  const std::pair<std::int64_t, const char*> alpha[] = {
      {1, "a"}, {26, "z"}, {27, "aa"}, {28, "ab"}, {52, "az"}, {53, "ba"}, {702, "zz"}, {703, "aaa"}};
  for (auto [n, s] : alpha) EXPECT_EQ(lists::alpha(n, false), s) << n;
  EXPECT_EQ(lists::alpha(26, true), "Z");
  // The largest input must not overflow on the way; names of up to 13 letters cover only about
  // 2.6e18 values, so it needs 14.
  EXPECT_EQ(lists::alpha(INT64_MAX, false).size(), 14u);
  const std::pair<std::int64_t, const char*> roman[] = {
      {1, "i"}, {4, "iv"}, {1994, "mcmxciv"}, {3999, "mmmcmxcix"}, {0, "0"}, {4000, "4000"}};
  for (auto [n, s] : roman) EXPECT_EQ(lists::roman(n, false), s) << n;
  EXPECT_EQ(lists::roman(14, true), "XIV");
}

TEST(Lists, PadMarkerCountsCodePoints) {
  EXPECT_EQ(lists::pad_marker("1.", 4), "1.  ");
  EXPECT_EQ(lists::pad_marker("10.", 2), "10.");
  // The bullet is three bytes but one code point, so width 3 still takes two spaces; counting
  // bytes would add none.
  EXPECT_EQ(lists::pad_marker("\xE2\x80\xA2", 3), "\xE2\x80\xA2  ");
}

TEST(Lists, JoinLoose) {
  using J = lists::Joinable;
  EXPECT_EQ(lists::join_loose({J{true, "a"}, J{false, "b"}, J{true, "c"}}), "a\n\nb\n\nc");
  EXPECT_EQ(lists::join_loose({J{true, "a"}, J{false, ""}, J{false, "b"}}), "a\nb");
  // This differs from the case above only in the flag of "a", yet gives a blank line instead of a
  // single newline. The empty entry writes no text in either.
  EXPECT_EQ(lists::join_loose({J{false, "a"}, J{false, ""}, J{false, "b"}}), "a\n\nb");
  EXPECT_EQ(lists::join_loose({J{true, ""}, J{true, "a"}, J{true, "b"}}), "a\n\nb");
  EXPECT_EQ(lists::join_loose({J{true, ""}, J{false, ""}}), "");
}

TEST(Notes, AppendNotes) {
  using velto_writers::common::notes::append_notes;
  // Trailing newlines of the body and of a note are dropped before the blank line between parts is
  // added, and an empty body adds no leading gap.
  EXPECT_EQ(append_notes("body\n\n", {}), "body");
  EXPECT_EQ(append_notes("", {"n1", "n2"}), "n1\n\nn2");
  EXPECT_EQ(append_notes("body", {"n1\n\n"}), "body\n\nn1");
  EXPECT_EQ(append_notes("", {}), "");
}

TEST(RawPassthrough, FormatAndNewlineModes) {
  using velto_writers::common::raw_passthrough;
  using velto_ast::ast::Format;
  // The format name matches whatever its case, but only as a whole. The last argument sets the
  // newline handling: 2 strips the trailing newlines, 1 leaves one of the two here, and 0 changes
  // nothing.
  EXPECT_EQ(raw_passthrough(Format{"DokuWiki"}, "x\n\n", "dokuwiki", 2), "x");
  EXPECT_EQ(raw_passthrough(Format{"dokuwikix"}, "x", "dokuwiki", 2), "");
  EXPECT_EQ(raw_passthrough(Format{"html"}, "x", "rtf", 0), "");
  EXPECT_EQ(raw_passthrough(Format{"asciidoc"}, "x\n\n", "asciidoc", 1), "x\n");
  EXPECT_EQ(raw_passthrough(Format{"jira"}, "x\n\n", "jira", 0), "x\n\n");
}

TEST(CleanPrefix, StopsAtFirstFlaggedByte) {
  using velto_writers::common::clean_prefix_len;
  // The parameter is unsigned so that bytes of multibyte characters compare as 0x80 or more; a
  // signed char would be negative there.
  auto latex = [](unsigned char c) {
    return c >= 0x80 || std::string_view("#$%&'-<>[\\]^_{|}~").find(static_cast<char>(c)) !=
                            std::string_view::npos;
  };
  EXPECT_EQ(clean_prefix_len("", latex), 0u);
  EXPECT_EQ(clean_prefix_len("plain text", latex), 10u);
  EXPECT_EQ(clean_prefix_len("ab#c", latex), 2u);
  EXPECT_EQ(clean_prefix_len("a\xC3\xA9", latex), 1u);
}
