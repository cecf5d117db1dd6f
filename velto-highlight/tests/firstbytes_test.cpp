/*
 * Checks the sets of bytes a match may begin with, computed once from regex patterns and once from
 * rule matchers. Both tables turn a FirstBytes set into a short string with describe() and compare
 * that with the expected text; sets too wide to write out are probed byte by byte instead. "ALL"
 * is the expected answer wherever the first byte cannot be narrowed down.
 */
#include "velto-highlight/src/firstbytes.hpp"

#include <gtest/gtest.h>

namespace {

using velto_highlight::firstbytes::FirstBytes;
using velto_highlight::firstbytes::of_pattern;
namespace m = velto_highlight::grammar::matcher;
using velto_highlight::grammar::KeywordSettings;

// The set written as its ASCII members, then "+hi" when every byte from
// 0x80 up is in, or "ALL" for the full set.
std::string describe(const FirstBytes& set) {
  // Tested first, or the full set would come out as 128 characters followed by "+hi".
  if (set.is_all()) return "ALL";
  std::string out;
  // Members come out in byte order, so expected strings must be written that way too: "foo|bar"
  // gives "bf", not "fb".
  for (unsigned b = 0; b < 128; ++b) {
    if (set.contains(static_cast<std::uint8_t>(b))) out += static_cast<char>(b);
  }
  // Both start true and are disproved byte by byte, so after the loop both are false exactly when
  // the upper half is partly filled.
  bool hi = true, none = true;
  for (unsigned b = 0x80; b < 0x100; ++b) {
    hi = hi && set.contains(static_cast<std::uint8_t>(b));
    none = none && !set.contains(static_cast<std::uint8_t>(b));
  }
  if (hi) out += "+hi";
  // Marks a partly filled upper half without listing it, as for "é", where a match can begin with
  // just some of the bytes from 0x80 up.
  if (!hi && !none) out += "+some";
  return out;
}

// An optional start adds what follows it, so "a?b" gives "ab", while a pattern that can match
// nothing, such as "a*" or "foo|", gives "ALL". Repeat counts matter as well: "x{0,3}y" may begin
// with y, "x{2}y" may not. Broken patterns and some constructs are also expected to give "ALL" and
// not an error, and so is the deeper of the two nested-group patterns.
TEST(FirstBytes, Patterns) {
  struct Case {
    std::string_view pattern;
    bool insensitive;
    std::string expected;
  };
  // The underscore, 0x5F, sits between Z (0x5A) and a (0x61), which is where describe() puts it.
  const std::string upper_lower_underscore =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
  for (auto [pattern, insensitive, expected] : std::initializer_list<Case>{
           {"[a-zA-Z_]\\w*", false, upper_lower_underscore},
           {"[a-zA-Z_]\\w*", true, upper_lower_underscore + "+hi"},
           {"a?b", false, "ab"},
           {"a*", false, "ALL"},
           {"(?i)k", false, "Kk+hi"},
           {"(?-i)k", true, "k"},
           {"foo|bar", false, "bf"},
           {"foo|", false, "ALL"},
           {"(?=x)y", false, "y"},
           {"(?<!x)y", false, "y"},
           {"\\bword", false, "w"},
           {"a(b)\\1", false, "ALL"},
           {"x{0,3}y", false, "xy"},
           {"x{2}y", false, "x"},
           {"x{,2}y", false, "xy"},
           {"x{2", false, "ALL"},
           {"^#\\s*define", false, "#"},
           {"(?:ab|cd)+e", false, "ac"},
           {"(?<name>q)", false, "q"},
           {"(?P<name>q)", false, "ALL"},
           {"(?>q)", false, "ALL"},
           {"[^a]", false, ""},  // checked below
           {"[]a]", false, "]a"},
           {"[a-]", false, "-a"},
           {"[[:digit:]x]", false, "0123456789x"},
           {"[[:nope:]]", false, "ALL"},
           {"[\\d.]", false, ".0123456789+hi"},
           {"[\\w-z]", false, "ALL"},
           {"\\x41|\\x{42}|\\u0043", false, "ABC"},
           {"\\xZZ", false, "ALL"},
           {"\\t+", false, "\t"},
           {"\\q", false, "ALL"},
           {"\\.", false, "."},
           {"é", false, "+some"},
           {"a)b", false, "ALL"},
           {"(a", false, "ALL"},
           {"*a", false, "ALL"},
           {"[a", false, "ALL"},
           {"a\\", false, "ALL"},
           {"$", false, "ALL"},
           {"(((((((((((((((((((((((((a)))))))))))))))))))))))))", false, "ALL"},
           {"((((((((((((((((((((((((a))))))))))))))))))))))))", false, "a"},
           // Under the extended flag blanks and comments may come first.
           {"(?x) # comment\n a", false, "ALL"},
           {"(?x: a)", false, "ALL"},
       }) {
    // The empty expectation in this row is not compared; the membership checks after the loop
    // cover the pattern.
    if (pattern == "[^a]") continue;
    EXPECT_EQ(describe(of_pattern(pattern, insensitive)), expected) << pattern;
  }
  FirstBytes negated = of_pattern("[^a]", false);
  EXPECT_FALSE(negated.contains('a'));
  EXPECT_TRUE(negated.contains('b'));
  // 0xC3 begins the encoding of characters such as "é", which are not "a" and so must be able to
  // start a match.
  EXPECT_TRUE(negated.contains(0xC3));
}

// The two DetectChar rows differ in `dynamic` alone: a dynamic rule is expected to give "ALL",
// whatever its own character. An empty expectation means that no byte can start a match, as for
// AnyChar or WordDetect with empty text.
TEST(FirstBytes, Matchers) {
  KeywordSettings plain, dash;
  dash.additional = "-";
  using velto_highlight::grammar::Matcher;
  struct Case {
    Matcher matcher;
    bool dynamic;
    const KeywordSettings* settings;
    std::string_view expected;
  };
  const std::vector<Case> cases = {
      {m::DetectChar{U'"'}, false, &plain, "\""},
      {m::DetectChar{U'"'}, true, &plain, "ALL"},
      {m::Detect2Chars{U'/', U'*'}, false, &plain, "/"},
      {m::AnyChar{"+-"}, false, &plain, "+-"},
      {m::AnyChar{""}, false, &plain, ""},
      {m::StringDetect{"Begin", false}, false, &plain, "B"},
      {m::StringDetect{"Begin", true}, false, &plain, "Bb+hi"},
      {m::WordDetect{"", false}, false, &plain, ""},
      {m::RegExpr{"[0-9]+", false, false}, false, &plain, "0123456789"},
      {m::Int{}, false, &plain, "-0123456789"},
      {m::Float{}, false, &plain, "+-.0123456789"},
      {m::HlCHex{}, false, &plain, "-0"},
      {m::HlCChar{}, false, &plain, "'"},
      {m::HlCStringChar{}, false, &plain, "\\"},
      {m::DetectSpaces{}, false, &plain, "\t\n\v\f\r "},
      {m::RangeDetect{U'<', U'>'}, false, &plain, "<"},
      {m::LineContinue{U'\\'}, false, &plain, "\\"},
      {m::IncludeRules{}, false, &plain, "ALL"},
  };
  for (const Case& c : cases) {
    // A failure prints the matcher's index among the alternatives, which tells the row.
    EXPECT_EQ(describe(FirstBytes::of_matcher(c.matcher, *c.settings, c.dynamic)), c.expected)
        << c.matcher.index();
  }
  FirstBytes kw = FirstBytes::of_matcher(m::Keyword{"k"}, plain, false);
  FirstBytes kw_dash = FirstBytes::of_matcher(m::Keyword{"k"}, dash, false);
  // The keyword set is too wide to spell out, so single bytes are probed: letters, the underscore,
  // "@" and a byte above 0x7F are in, while delimiters such as the space, "(" and "." are out.
  EXPECT_TRUE(kw.contains('a') && kw.contains('_') && kw.contains(0xE2));
  EXPECT_FALSE(kw.contains(' ') || kw.contains('(') || kw.contains('.'));
  EXPECT_TRUE(kw.contains('@'));
  // Naming "-" as an additional delimiter must keep it out of the set without losing the letters.
  EXPECT_FALSE(kw_dash.contains('-'));
  EXPECT_TRUE(kw_dash.contains('a'));
}

}  // namespace
