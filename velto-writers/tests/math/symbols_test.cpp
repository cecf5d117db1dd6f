/*
 * Pins the symbol data behind the math writers: how many rows each table has, what chosen names
 * resolve to, and which names must not resolve. Expected glyphs are given as code points and
 * encoded to UTF-8 before the comparison, since the lookups return text. The tests share no state
 * of their own, but the maps they read are built once per process and then shared, and the last
 * test reads them from several threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/inlines/inlines.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

namespace {

namespace sym = velto_writers::math::symbols;
using sym::Class;
using velto_ast::unicode::encode;

// The seven class counts add up to 520, the row count checked further down, so no row can belong
// to a class that is left out here. Adding or removing a symbol means changing its class count and
// both sizes.
TEST(MathSymbols, TableCounts) {
  std::map<Class, int> per_class;
  int italic = 0;
  for (const auto& row : sym::table::rows()) {
    ++per_class[row.cls];
    italic += row.italic;
  }
  EXPECT_EQ(per_class[Class::Ord], 133);
  EXPECT_EQ(per_class[Class::Bin], 75);
  EXPECT_EQ(per_class[Class::Rel], 248);
  EXPECT_EQ(per_class[Class::Open], 17);
  EXPECT_EQ(per_class[Class::Close], 17);
  EXPECT_EQ(per_class[Class::Punct], 2);
  EXPECT_EQ(per_class[Class::Op], 28);
  EXPECT_EQ(italic, 12);

  // Sets drop order and repeats, so their equality shows only that both lists hold the same names.
  // The sizes are therefore checked on the lists themselves.
  std::set<std::string_view> table_names, order_names;
  for (const auto& row : sym::table::rows()) table_names.insert(row.name);
  for (auto name : sym::table::command_order()) order_names.insert(name);
  EXPECT_EQ(sym::table::rows().size(), 520u);
  EXPECT_EQ(sym::table::command_order().size(), 520u);
  EXPECT_EQ(table_names, order_names);

  EXPECT_EQ(sym::greek_rows().size(), 78u);
  EXPECT_EQ(sym::named_function_rows().size(), 32u);
  EXPECT_EQ(std::count_if(sym::named_function_rows().begin(), sym::named_function_rows().end(),
                          [](const auto& f) { return f.limits; }),
            10);
  EXPECT_EQ(sym::negation_rows().size(), 31u);
}

TEST(MathSymbols, Lookups) {
  struct Case {
    const char* name;
    char32_t glyph;
    Class cls;
  };
  // Near names are paired because they differ in glyph, in class or in both. The names lVert,
  // rVert and | share 0x2225 but are Open, Close and Ord, and Cap and cap differ by case alone.
  static const Case cases[] = {
      {"setminus", 0x5C, Class::Bin},      {"smallsetminus", 0x2216, Class::Bin},
      {"backslash", 0x2216, Class::Bin},   {"|", 0x2225, Class::Ord},
      {"Vert", 0x2016, Class::Ord},        {"vert", 0x7C, Class::Ord},
      {"lVert", 0x2225, Class::Open},      {"rVert", 0x2225, Class::Close},
      {"lvert", 0x7C, Class::Open},        {"rvert", 0x7C, Class::Close},
      {"varnothing", 0x2300, Class::Ord},  {"emptyset", 0x2205, Class::Ord},
      {"Cap", 0x22D2, Class::Bin},         {"cap", 0x2229, Class::Bin},
      {"Colon", 0x2237, Class::Rel},       {"colon", 0x3A, Class::Punct},
      {"Vdash", 0x22A9, Class::Rel},       {"vdash", 0x22A2, Class::Rel},
      {"coloneq", 0x2254, Class::Rel},     {"coloneqq", 0x2254, Class::Rel},
      {"Coloneq", 0x2A74, Class::Rel},     {"Coloneqq", 0x2A74, Class::Rel},
      {"sum", 0x2211, Class::Op},          {"#", 0x23, Class::Ord},
  };
  for (const auto& c : cases) {
    auto s = sym::table::symbol(c.name);
    // An assertion, because the next lines dereference the result: a missing name ends the test
    // here.
    ASSERT_TRUE(s) << c.name;
    EXPECT_EQ(s->glyph, encode(c.glyph)) << c.name;
    EXPECT_EQ(s->cls, c.cls) << c.name;
  }
  // Greek letters live in their own table, so alpha is absent from this one and found by
  // sym::greek below. Matching is exact in case: sum exists, Sum does not.
  EXPECT_FALSE(sym::table::symbol("alpha"));
  EXPECT_FALSE(sym::table::symbol("Sum"));
  EXPECT_EQ(sym::greek("alpha")->glyph, encode(0x3B1));
  EXPECT_EQ(sym::greek("epsilon")->glyph, encode(0x3F5));
  EXPECT_EQ(sym::greek("upepsilon")->glyph, encode(0x3B5));
  EXPECT_TRUE(sym::table::symbol("aleph")->italic);
  EXPECT_FALSE(sym::table::symbol("infty")->italic);
}

// The refused names include real symbols, such as sum and infty, as well as the unknown nope, so
// being in the table is not enough to be negatable.
TEST(MathSymbols, Negation) {
  for (auto name : {"alpha", "in", "aleph"}) EXPECT_TRUE(sym::command_negatable(name)) << name;
  for (auto name : {"mid", "sum", "infty", "nope"}) EXPECT_FALSE(sym::command_negatable(name)) << name;
  EXPECT_EQ(*sym::negated_relation("="), encode(0x2260));
  EXPECT_EQ(*sym::negated_relation_typst("owns"), "in.rev.not");
  EXPECT_FALSE(sym::negated_relation("+"));
}

TEST(MathSymbols, StyledLetters) {
  struct Case {
    std::uint8_t alphabet;
    char32_t c;
    char32_t expected;  // 0: none
  };
  // Unicode keeps some styled letters outside the regular runs, which is why C in alphabet 0 is
  // 0x2102 while b is 0x1D553. Digits run on from 0x1D7D8, so 9 gives 0x1D7D8 + 9 = 0x1D7E1.
  // Alphabet 1 leaves the digit 0 as it is, and alphabet 9 gives the same A as alphabet 0.
  static const Case cases[] = {
      {0, 'C', 0x2102},  {0, 'A', 0x1D538}, {0, 'b', 0x1D553}, {1, 'e', 0x212F},  {1, 'A', 0x1D49C},
      {2, 'Z', 0x2128},  {2, 'z', 0x1D537}, {3, 'B', 0x1D4D1}, {4, 'a', 0x1D586}, {0, '0', 0x1D7D8},
      {0, '9', 0x1D7E1}, {1, '0', '0'},     {9, 'A', 0x1D538}, {0, '+', 0},       {2, 0x3B1, 0},
  };
  for (const auto& c : cases) {
    auto s = sym::styled_letter(c.alphabet, c.c);
    if (c.expected == 0) {
      // The casts make the message print numbers: a std::uint8_t would stream as a character.
      EXPECT_FALSE(s) << int(c.alphabet) << " " << std::uint32_t(c.c);
    } else {
      ASSERT_TRUE(s) << int(c.alphabet) << " " << std::uint32_t(c.c);
      EXPECT_EQ(*s, encode(c.expected)) << int(c.alphabet) << " " << std::uint32_t(c.c);
    }
  }
}

TEST(MathSymbols, AccentsAndSpacing) {
  EXPECT_EQ(sym::accent("widehat"), 0x0302u);
  EXPECT_EQ(sym::accent("overleftarrow"), 0x20D6u);
  EXPECT_FALSE(sym::accent("ddot"));
  EXPECT_EQ(*sym::spacing(" "), "\u00A0");
  // The result is a hair space followed by two em quads, three code points in all. A name that is
  // not a spacing command, such as the brace below, gives no value.
  EXPECT_EQ(*sym::spacing("qquad"), "\u200A\u2001\u2001");
  EXPECT_FALSE(sym::spacing("{"));
}

// The shared maps are built once, whichever threads meet them first.
TEST(MathSymbols, SharedMapsUnderConcurrentFirstUse) {
  namespace in = velto_writers::math::inlines;
  std::vector<std::thread> threads;
  // One int per thread. A std::vector<bool> would pack the flags into shared words, and the
  // threads' writes would then race.
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&ok, t] {
      const auto& bare = sym::bare_base();
      // 52 is 26 letters in two cases. The size is tested first, so the lookups run only on a map
      // of the right size.
      bool good = bare.size() == 52 && bare.at('q') == "q" && bare.at('Q') == "Q";
      good = good && in::glyph_class(0x2210) == Class::Bin;  // amalg before coprod
      good = good && in::glyph_class(0x2211) == Class::Ord;  // an operator is stored as ordinary
      ok[t] = good;
    });
  }
  // Joining comes before reading ok: it makes each thread's write visible here.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_TRUE(ok[t]) << t;
  // Equal addresses show that repeated calls return one map and not a fresh copy.
  EXPECT_EQ(&sym::bare_base(), &sym::bare_base());
}

}  // namespace
