// The rules that finish blocks: fence attributes, raw formats, list
// continuation and the small text tests of the block pass.
#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/postprocess.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {

using namespace cm_test;
namespace pp = velto_readers::commonmark::postprocess;

// An attribute block is read only if it makes up the whole info string and one of the two
// extensions is on. Otherwise the first word becomes a class, braces included: "{#i .a} more"
// gives the class "{#i". Attributes after a plain word are dropped, and of two ids the later one
// stays.
TEST(CommonmarkPostprocess, FenceAttributes) {
  Extensions on{Extension::FencedCodeAttributes};
  struct Row {
    std::string_view info;
    Extensions ext;
    ast::Attr attr;
  };
  const Row rows[] = {
      {"", on, {}},
      {"  lua  ", {}, cls("lua")},
      {"lua {#x .y}", on, cls("lua")},
      {"{#i .a .b}", on, ast::make_attr("i", {"a", "b"})},
      {"{#i .a .b}", {Extension::Attributes}, ast::make_attr("i", {"a", "b"})},
      {"{#i .a} more", on, cls("{#i")},
      {"{#i .a}", {}, cls("{#i")},
      {"{#a #b}", on, ast::make_attr("b")},
  };
  for (const Row& r : rows) EXPECT_EQ(pp::fence_attr(r.info, r.ext), r.attr) << r.info;
}

TEST(CommonmarkPostprocess, RawFormats) {
  struct Row {
    std::string_view info;
    std::optional<std::string> format;
  };
  // Spaces may stand around the braces, before the "=" and after the name, but not between "=" and
  // the name. Hyphen, underscore and digits are part of a name, while a dot makes the whole string
  // no raw format.
  const Row rows[] = {
      {"{=html}", "html"},   {" {  =html  } ", "html"}, {"{=Open-XML_2}", "Open-XML_2"},
      {"{=a.b}", std::nullopt}, {"{=}", std::nullopt},  {"{html}", std::nullopt},
      {"=html", std::nullopt},  {"{= html}", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(pp::raw_block_format(r.info), r.format) << r.info;
  // Without RawAttribute the same info string falls back to the rule for fence attributes, so the
  // block stays code with the class "{=tex}".
  expect_cases({
      {"raw block", "```{=tex}\n\\x\n```", {ast::RawBlock{ast::Format{"tex"}, "\\x"}}, {Extension::RawAttribute}},
      {"raw attribute off", "``` {=tex}\nx\n```", {code("x", cls("{=tex}"))}},
  });
}

TEST(CommonmarkPostprocess, OrderedContinuation) {
  constexpr std::uint8_t Default = 0, Example = 1, Decimal = 2, LowerRoman = 3, UpperRoman = 4,
                         LowerAlpha = 5, UpperAlpha = 6;
  struct Row {
    std::uint8_t list;
    std::uint8_t marker;
    std::uint32_t value;
    bool single;
    bool continues;
  };
  // A single letter can be a roman numeral or a list letter, so the open list decides. In a lower
  // roman list the letter marker 22 (v) continues, while 2 (b) and 25 (y) do not; value 1 also
  // continues. Case must agree, and "ii" is no single letter, so it cannot continue an alphabetic
  // list.
  const Row rows[] = {
      {Default, Decimal, 1, false, false},   {Example, Example, 1, false, true},
      {Decimal, Decimal, 7, false, true},    {Decimal, LowerAlpha, 1, true, false},
      {LowerRoman, LowerRoman, 4, false, true}, {LowerRoman, LowerAlpha, 22, true, true},
      {LowerRoman, LowerAlpha, 2, true, false}, {LowerRoman, LowerAlpha, 25, true, false},
      {LowerRoman, LowerAlpha, 1, true, true},  {UpperRoman, UpperAlpha, 24, true, true},
      {UpperRoman, LowerAlpha, 24, true, false}, {LowerAlpha, LowerRoman, 2, false, false},
      {LowerAlpha, LowerAlpha, 2, true, true},  {UpperAlpha, UpperRoman, 1, true, true},
  };
  for (const Row& r : rows) {
    velto_readers::commonmark::cursor::ListMarker m;
    m.style = r.marker;
    m.start = r.value;
    m.ambiguous = r.single;
    // The styles are eight-bit integers, which a stream would print as characters; the casts make
    // a failure show numbers.
    EXPECT_EQ(pp::continues_ordered(r.list, m), r.continues)
        << int(r.list) << " " << int(r.marker) << " " << r.value;
  }
}

TEST(CommonmarkPostprocess, TextTests) {
  EXPECT_EQ(pp::strip_one_trailing_newline("a\n\n"), "a\n");
  EXPECT_EQ(pp::strip_one_trailing_newline("a"), "a");
  EXPECT_TRUE(pp::single_line("a\n"));
  // One trailing newline is allowed, but there must be text before it.
  EXPECT_FALSE(pp::single_line("\n"));
  EXPECT_FALSE(pp::single_line("a\nb"));
  // Lines of only spaces count as empty, yet the line that is found keeps its own spaces.
  EXPECT_EQ(pp::last_nonempty_line("a\n  b  \n   \n\n"), "  b  ");
  EXPECT_EQ(pp::last_nonempty_line(" \n\n"), "");
  EXPECT_EQ(pp::raw_tex_env_name("\\begin  {a*}x", "begin"), "a*");
  // An empty name is still a match, unlike the two calls below, which yield no value at all.
  EXPECT_EQ(pp::raw_tex_env_name("\\begin{}", "begin"), "");
  EXPECT_FALSE(pp::raw_tex_env_name("\\begin{a", "begin"));
  EXPECT_FALSE(pp::raw_tex_env_name("\\end{a}", "begin"));
}

}  // namespace
