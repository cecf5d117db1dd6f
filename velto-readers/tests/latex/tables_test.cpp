// The text-level table routines: splitting, rules, groups, column
// specifications, key-value options and image sizes.
#include "velto-readers/src/latex/tables.hpp"

#include <gtest/gtest.h>

namespace velto_readers::latex::tables {
namespace {

using A = ast::Alignment;

TEST(LatexTables, SplitTopLevel) {
  // Empty text still gives one empty piece, and in the next case a trailing separator adds an
  // empty last piece, so the result has one piece more than there are splits.
  EXPECT_EQ(split_top_level(U"", U'&'), std::vector<std::u32string>{U""});
  EXPECT_EQ(split_top_level(U"a&{b&c}&", U'&'), (std::vector<std::u32string>{U"a", U"{b&c}", U""}));
  // A backslash does not shield the separator here, so `\&` splits and leaves the backslash on the
  // piece before it. The stray `}` does not take the brace depth below zero, or the `&` after it
  // would no longer count as top level.
  EXPECT_EQ(split_top_level(U"a\\&b}&c", U'&'), (std::vector<std::u32string>{U"a\\", U"b}", U"c"}));
}

TEST(LatexTables, RuleCommands) {
  struct Case {
    std::u32string_view text;
    std::optional<std::size_t> end;
    bool solid;
  };
  // Each `end` is the offset just past the command and its arguments: `\cmidrule` is 9 characters,
  // `(lr)` 4 and `{1-2}` 5, which gives 18. An unclosed argument runs to the end of the text, as
  // in `\cline{2-3`. A space before `[2pt]` leaves that option unread, and a longer name such as
  // `\hlinex` is no match.
  const Case cases[] = {
      {U"\\hline x", 6, true},
      {U"\\cmidrule(lr){1-2} x", 18, true},
      {U"\\specialrule{1pt}{0pt}{0pt}x", 27, false},
      {U"\\hdashline", 10, false},
      {U"\\cline{2-3", 10, true},
      {U"\\hlinex", std::nullopt, false},
      {U"\\toprule [2pt]", 8, true},
      {U"hline", std::nullopt, false},
  };
  for (const Case& c : cases) {
    auto r = rule_command_at(c.text, 0);
    ASSERT_EQ(r.has_value(), c.end.has_value()) << encode_utf8(c.text);
    if (r) {
      EXPECT_EQ(r->end, *c.end) << encode_utf8(c.text);
      EXPECT_EQ(r->solid, c.solid) << encode_utf8(c.text);
    }
  }
}

TEST(LatexTables, BraceGroups) {
  // Leading spaces are skipped but still counted, so the closing brace at index 8 gives an end of
  // 9. A tab, unlike a space, is not skipped.
  auto g = read_brace_group(U"  {a{b}c} d", 0);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->inner, U"a{b}c");
  EXPECT_EQ(g->end, 9u);
  EXPECT_FALSE(read_brace_group(U"{open", 0));
  EXPECT_FALSE(read_brace_group(U"x{a}", 0));
  EXPECT_FALSE(read_brace_group(U"\t{a}", 0));
}

TEST(LatexTables, ColumnSpecifications) {
  struct Case {
    const char* spec;
    std::vector<A> aligns;
  };
  // A repetition such as `*{3}{c}` is passed over, not expanded, so it adds no columns. An
  // unclosed width still leaves its column in place.
  const Case cases[] = {
      {"lcr", {A::AlignLeft, A::AlignCenter, A::AlignRight}},
      {"|l|*{3}{c}|", {A::AlignLeft}},
      {">{\\raggedright}p{3cm} r", {A::AlignLeft, A::AlignRight}},
      {"@{}lX@{}", {A::AlignLeft, A::AlignLeft}},
      {"m{2cm}b{1cm}", {A::AlignLeft, A::AlignLeft}},
      {"l p{3cm", {A::AlignLeft, A::AlignLeft}},
      {"l>", {A::AlignLeft}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_column_letters(c.spec), c.aligns) << c.spec;
}

TEST(LatexTables, KeyValuesAndImageSizes) {
  EXPECT_EQ(parse_key_values("language=Python, numbers"),
            (KeyValues{{"language", "Python"}, {"numbers", ""}}));
  // Only the first `=` divides key from value, empty entries are dropped, and braces shield a
  // comma and stay in the value.
  EXPECT_EQ(parse_key_values(" a = {x,y} ,, b=c=d "), (KeyValues{{"a", "{x,y}"}, {"b", "c=d"}}));
  struct Case {
    const char* options;
    KeyValues attrs;
  };
  // A factor of a known length becomes a percentage, 0.333 giving 33.3%. It needs digits on both
  // sides of a dot, so `.5` and `1.` pass through unchanged, as does `\columnwidth`. Keys other
  // than width and height are dropped.
  const Case cases[] = {
      {"width=0.5\\textwidth,height=3cm,angle=90", {{"width", "50%"}, {"height", "3cm"}}},
      {"width=0.333\\linewidth", {{"width", "33.3%"}}},
      {"height=2\\textheight", {{"height", "200%"}}},
      {"width=0.0\\textwidth", {{"width", "0%"}}},
      {"width=1.25\\textwidth", {{"width", "125%"}}},
      {"width=0.05 \\linewidth", {{"width", "5%"}}},
      {"width=.5\\textwidth", {{"width", ".5\\textwidth"}}},
      {"width=5cm", {{"width", "5cm"}}},
      {"width=0.5\\columnwidth", {{"width", "0.5\\columnwidth"}}},
      {"width=1.\\textwidth", {{"width", "1.\\textwidth"}}},
      {"scale=2", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(image_attributes(c.options), c.attrs) << c.options;
}

}  // namespace
}  // namespace velto_readers::latex::tables
