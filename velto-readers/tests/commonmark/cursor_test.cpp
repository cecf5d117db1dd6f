// List markers and the other recognisers of the line cursor.
#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/cursor.hpp"

namespace {

using velto_readers::commonmark::cursor::Cursor;
using velto_readers::commonmark::cursor::DefinitionMarker;

TEST(CommonmarkCursor, ListMarkers) {
  // Rows with found false leave the other fields at their defaults, which the loop never compares.
  struct Row {
    const char* line;
    bool found;
    unsigned start = 0;
    int style = 0;
    int delim = 0;
    // Counts the marker's own characters without the blank after it: "(@my_label-2)" is 1 + 1 + 10
    // + 1 = 13.
    std::size_t width = 0;
  };
  // Nine digits are the limit for a number. Several letters must form a well-formed Roman numeral
  // up to 3999, so "iiii", "mmmm" and "ab" fail. A lone "v" or "c" counts as a letter (22, 3), but
  // a lone "I" as Roman 1. A capital with a period needs two spaces or a tab after it, which keeps
  // initials such as "B. Russell" as text. "* * *" and "---" are thematic breaks, while "+" cannot
  // form one.
  const Row rows[] = {
      {"1234567890. x", false},
      {"123456789. x", true, 123456789, 2, 1, 10},
      {"iv. x", true, 4, 3, 1, 3},
      {"ii. x", true, 2, 3, 1, 3},
      {"v. x", true, 22, 5, 1, 2},
      {"I.  x", true, 1, 4, 1, 2},
      {"I. x", false},
      {"xiv. x", true, 14, 3, 1, 4},
      {"MMMCMXCIX) x", true, 3999, 4, 2, 10},
      {"iiii. x", false},
      {"mmmm. x", false},
      {"ab. x", false},
      {"Ab. x", false},
      {"#. x", true, 1, 0, 0, 2},
      {"#) x", true, 1, 0, 2, 2},
      {"(#) x", true, 1, 0, 3, 3},
      {"(c) x", true, 3, 5, 3, 3},
      {"-foo", false},
      {"-", true, 1, 0, 0, 1},
      {"* * *", false},
      {"---", false},
      {"+ + +", true, 1, 0, 0, 1},
      {"(@) x", true, 1, 1, 3, 3},
      {"@. x", true, 1, 1, 1, 2},
      {"(@my_label-2) x", true, 1, 1, 3, 13},
      {"B. Russell", false},
      {"B.  Russell", true, 2, 6, 1, 2},
      {"B.\tRussell", true, 2, 6, 1, 2},
  };
  for (const Row& r : rows) {
    Cursor c(r.line);
    auto m = c.list_marker_at(true, true, false);
    // The assertion ends the test on a mismatch, so past the next line a marker is both expected
    // and present.
    ASSERT_EQ(m.has_value(), r.found) << r.line;
    if (!m) continue;
    EXPECT_EQ(m->start, r.start) << r.line;
    EXPECT_EQ(m->style, r.style) << r.line;
    EXPECT_EQ(m->delimiter, r.delim) << r.line;
    EXPECT_EQ(m->width, r.width) << r.line;
  }
  // At the end of the line the two-space rule for capitals does not apply.
  EXPECT_TRUE(Cursor("I.").list_marker_at(true, false, false));
  EXPECT_TRUE(Cursor("-  ").list_marker_at(false, false, false)->rest_blank);
  EXPECT_EQ(Cursor("(@my_label-2) x").list_marker_at(true, true, false)->example_label, "my_label-2");
  EXPECT_FALSE(Cursor("(@) x").list_marker_at(true, true, false)->example_label.has_value());
  EXPECT_TRUE(Cursor("x) a").list_marker_at(true, false, false)->ambiguous);
  // Letters need fancy markers; "#" can be allowed alone.
  EXPECT_FALSE(Cursor("a. x").list_marker_at(false, false, false));
  EXPECT_TRUE(Cursor("#. x").list_marker_at(false, false, true));
}

TEST(CommonmarkCursor, OtherRecognisers) {
  // No blank is needed after this colon, unlike the definition marker below.
  EXPECT_EQ(Cursor("[^a]:x").footnote_def_marker(), "a");
  EXPECT_FALSE(Cursor("[^]: x").footnote_def_marker());
  EXPECT_FALSE(Cursor("[^a[b]: x").footnote_def_marker());
  EXPECT_EQ(Cursor(":text").definition_marker_at(), DefinitionMarker::None);
  EXPECT_EQ(Cursor(": text").definition_marker_at(), DefinitionMarker::WithText);
  EXPECT_EQ(Cursor(":").definition_marker_at(), DefinitionMarker::BlankRest);
  EXPECT_EQ(Cursor("=").setext_underline(), 1);
  EXPECT_EQ(Cursor("  --- ").setext_underline(), 2);
  EXPECT_FALSE(Cursor("= =").setext_underline());

  // A tilde fence may have a backtick in its info string; a backtick fence may not, and the failed
  // attempt leaves the position at 0.
  Cursor tilde("~~~ a`b");
  auto fence = tilde.fenced_code_start();
  ASSERT_TRUE(fence);
  EXPECT_EQ(fence->info, "a`b");
  EXPECT_EQ(tilde.position, 3u);
  Cursor bad("``` a`b");
  EXPECT_FALSE(bad.fenced_code_start());
  EXPECT_EQ(bad.position, 0u);
  EXPECT_FALSE(Cursor("``").fenced_code_start());
  EXPECT_EQ(Cursor("``` a\\*b ").fenced_code_start()->info, "a*b");
  EXPECT_TRUE(Cursor("  ````  ").is_closing_fence('`', 4));
  EXPECT_FALSE(Cursor("``` x").is_closing_fence('`', 3));
}

TEST(CommonmarkCursor, ColumnMovement) {
  // The space fills column 0 and the tab runs on to the stop at column 4.
  Cursor c(" \tx");
  EXPECT_EQ(c.measure_indent(), 4u);
  c.advance_columns();
  EXPECT_EQ(c.column, 4u);
  EXPECT_EQ(c.remaining(), "x");
  // Of six spaces four are consumed, so two stay in the remaining text.
  Cursor d("      x");
  d.advance_columns();
  EXPECT_EQ(d.remaining(), "  x");
}

}  // namespace
