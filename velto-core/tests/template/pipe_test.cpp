/*
 * Checks how pipes change template values and which values count as true. The first test runs
 * pipes through whole templates, where results are seen as text. The later ones call the pipe
 * functions directly, so they can also tell a list or map from the text it would print as.
 */
#include <gtest/gtest.h>

#include "velto-core/src/template/pipe.hpp"
#include "velto-core/tests/template/support.hpp"

namespace velto_core::tmpl {
namespace {

using testing::list;
using testing::map;
using testing::render;

TEST(TemplatePipes, ThroughTemplates) {
  // The literals are split after \x9F and similar escapes because a hex escape takes in every hex
  // digit that follows, and the letter e is one.
  const Value context = map({
      {"word", "Stra\xC3\x9F" "e"},
      {"sigma", "\xCE\xA3\xCE\xA3"},
      {"accent", "caf\xC3\xA9s"},
      {"items", list({"b", "a", "c"})},
      {"none", ValueList{}},
      {"opts", map({{"b", "2"}, {"a", "1"}})},
      {"yes", true},
      {"n", "1999"},
      {"crlf", "a\nb\r\n\n"},
      {"ab", "ab"},
      {"spaced", "ab  "},
  });
  struct Case {
    const char* source;
    const char* out;
  };
  // Lengths count characters, not bytes: the accented word has six bytes and gives 5. Padding to a
  // width never cuts: ab in width 1 stays ab. Centring ab in 5 leaves three spaces, one before and
  // two after. Left alignment keeps its trailing spaces just when a right border follows.
  const Case cases[] = {
      {"$word/uppercase$ $items/uppercase$ $opts/uppercase$", "STRASSE BAC true"},
      {"$word/lowercase$ $sigma/lowercase$", "stra\xC3\x9F" "e \xCF\x83\xCF\x83"},
      {"$accent/length$ $none/length$ $yes/length$ $opts/length$ $items/length$", "5 0 0 2 3"},
      {"$accent/reverse$ $items/reverse$ $yes/reverse$", "s\xC3\xA9" "fac cab true"},
      {"[$items/first$|$items/last$|$none/first$|$ab/first$|$yes/last$]", "[b|c||ab|true]"},
      {"$items/rest$ $items/allbutlast$ [$none/rest$$none/allbutlast$]", "ac ba []"},
      {"$items/rest/rest/rest/first$.", "."},
      {"$for(opts/pairs)$$it.key$=$it.value$$sep$,$endfor$", "a=1,b=2"},
      {"$for(items/pairs)$$it.key$:$it.value$ $endfor$", "1:b 2:a 3:c "},
      {"$ab/pairs$ $yes/pairs$", "ab true"},
      {"[$crlf/chomp$] $opts/chomp$ $yes/chomp$", "[a\nb] true true"},
      {"$n/roman$ $ab/roman$ $ab/nowrap$ $ab/alpha$", "mcmxcix ab ab ab"},
      {"[$ab/right 5$] [$ab/left 5$] [$ab/left 5 \"\" |$]", "[   ab] [ab] [ab   |]"},
      {"$ab/center 5 [ ]$ $ab/center 4 < >$ $ab/right 1$", "[ ab  ] < ab > ab"},
      {"[$spaced/left 2$] [$accent/right 6$] [$yes/left 6 < >$]",
       "[ab] [ caf\xC3\xA9s] [<true  >]"},
      {"[$items/left 5 | |$] [$opts/right 5$]", "[|bac  |] [ true]"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.source, context), c.out) << c.source;
}

TEST(TemplatePipes, NumberPipes) {
  struct Case {
    const char* text;
    const char* alpha;
    const char* roman;
  };
  // Letters wrap after 26, so 27 is a again, 0 is z, and 3999 leaves 20 after (3999 - 1) mod 26,
  // which is u. Roman numerals stop at 3999. Signed, padded or too large numbers come back
  // unchanged.
  const Case cases[] = {
      {"1", "a", "i"},
      {"26", "z", "xxvi"},
      {"27", "a", "xxvii"},
      {"0", "z", ""},
      {"3999", "u", "mmmcmxcix"},
      {"4000", "v", "4000"},
      {"-1", "-1", "-1"},
      {"+1", "+1", "+1"},
      {" 1", " 1", " 1"},
      {"x", "x", "x"},
      {"9223372036854775807", "g", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808", "9223372036854775808"},
  };
  Pipe alpha;
  alpha.kind = Pipe::Kind::Alpha;
  Pipe roman;
  roman.kind = Pipe::Kind::Roman;
  for (const Case& c : cases) {
    EXPECT_EQ(pipe::apply(Value(c.text), alpha), Value(c.alpha)) << c.text;
    EXPECT_EQ(pipe::apply(Value(c.text), roman), Value(c.roman)) << c.text;
  }
  EXPECT_EQ(pipe::apply(Value(true), alpha), Value("true"));
  // A list is read as its joined text, so 1 and 2 make 12.
  EXPECT_EQ(pipe::as_int(Value(list({"1", "2"}))), 12);
}

TEST(TemplatePipes, RecordsAndElements) {
  EXPECT_EQ(pipe::record("k", Value(true)), Value(map({{"key", "k"}, {"value", true}})));
  const Value nested = list({list({"x"}), map({})});
  EXPECT_EQ(pipe::nth_end(nested, false), Value(list({"x"})));
  EXPECT_EQ(pipe::nth_end(nested, true), Value(ValueMap{}));
  EXPECT_EQ(pipe::nth_end(Value(ValueList{}), true), Value(""));
  // Pairs come out in key order, not in the order written.
  EXPECT_EQ(pipe::pairs(Value(map({{"b", "2"}, {"a", "1"}}))),
            Value(list({pipe::record("a", "1"), pipe::record("b", "2")})));
}

TEST(TemplateValues, Truthiness) {
  struct Case {
    Value value;
    bool truthy;
  };
  // A list is true when some item is true, however long it is. A map is true even when empty.
  const Case cases[] = {
      {Value(""), false},        {Value("x"), true},
      {Value(ValueList{}), false}, {Value(list({"", list({})})), false},
      {Value(list({"", "y"})), true}, {Value(ValueMap{}), true},
      {Value(false), false},     {Value(true), true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value.is_truthy(), c.truthy) << pipe::stringify(c.value);
}

}  // namespace
}  // namespace velto_core::tmpl
