/*
 * Tests the parser's low-level readers on a bare Parser, then the weighing of values against its
 * copy budget and the 64-bit bounds of Integer. A literal reader starts at `pos` and leaves it
 * behind what it consumed, so one string can show type, value and unread rest. In the budget test
 * the order of calls matters, because they draw on the same parser.
 */
#include <gtest/gtest.h>


#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {
namespace {

// The value read at the start of the text, with its type and what is left.
std::string read(std::u32string text, Value (Parser::*literal)()) {
  Parser p(std::move(text));
  Value v = (p.*literal)();
  // The text after the bar shows where reading stopped: "int 3 |.foo" means the dot was left for a
  // field or method.
  return type_name(&v) + " " + value_repr(v) + " |" + to_utf8(std::u32string_view(p.chars).substr(p.pos));
}

TEST(TypstLiterals, Numbers) {
  struct Row {
    const char32_t* text;
    const char* read;
  };
  // An exponent needs digits, so in `1e+x` the `e` is taken as a unit. `1e400` is beyond the range
  // of a double and becomes infinity, while whole numbers keep their digits past 64 bits.
  const Row rows[] = {
      {U"12", "int 12 |"},
      {U"1.5", "float 1.5 |"},
      {U"1e3", "float 1000.0 |"},
      {U"50%", "ratio 50% |"},
      {U"2.5cm", "length 2.5cm |"},
      {U"1em", "length 1.0em |"},
      {U"1e+x", "length 1.0e |+x"},
      {U"3.foo", "int 3 |.foo"},
      {U"1.max(2)", "int 1 |.max(2)"},
      {U".5", "float 0.5 |"},
      {U".", "float 0.0 |"},
      {U"2.", "float 2.0 |"},
      {U"1e400", "float float.inf |"},
      {U"99999999999999999999999", "int 99999999999999999999999 |"},
      {U"10deg)", "length 10.0deg |)"},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.text, &Parser::number_literal), row.read);
}

TEST(TypstLiterals, Strings) {
  struct Row {
    const char32_t* text;
    const char* read;
  };
  // Escapes that name no character stay as written, backslash included: D800 is a surrogate and
  // FFFFFFFFF lies above 10FFFF. The shown form does not escape quotes or line ends again.
  const Row rows[] = {
      {U"\"a b\" rest", "string \"a b\" | rest"},
      {U"\"q\\\"x\\\\y\\'z\"", "string \"q\"x\\y'z\" |"},
      {U"\"\\n\\t\"", "string \"\n\t\" |"},
      {U"\"\\u{1F600}\"", "string \"\U0001F600\" |"},
      {U"\"\\u{D800}\"", "string \"\\u{D800}\" |"},
      {U"\"\\u{FFFFFFFFF}\"", "string \"\\u{FFFFFFFFF}\" |"},
      {U"\"\\q\"", "string \"\\q\" |"},
      {U"\"open", "string \"open\" |"},
      {U"\"end\\", "string \"end\" |"},
      {U"\"line\nfeed\"", "string \"line\nfeed\" |"},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.text, &Parser::string_literal), row.read);
}

TEST(TypstLiterals, SpaceAndKeywords) {
  Parser p(U"  /* a /* nested */ comment */ // line\n  or x");
  EXPECT_TRUE(p.eat_keyword(U"or"));
  EXPECT_EQ(p.chars[p.pos], U'x');
  // "order" only begins with the keyword. On failure the position returns to 0, before the skipped
  // space.
  Parser word(U" order");
  EXPECT_FALSE(word.eat_keyword(U"or"));
  EXPECT_EQ(word.pos, 0u);
  Parser lines(U" \n1");
  // Line mode stops at the newline (position 1); without it the newline is skipped too (position
  // 2).
  lines.line_mode = true;
  lines.skip_argument_space();
  EXPECT_EQ(lines.pos, 1u);
  lines.line_mode = false;
  lines.skip_argument_space();
  EXPECT_EQ(lines.pos, 2u);
}

}  // namespace
}  // namespace velto_readers::typst

namespace velto_readers::typst {
namespace {

TEST(TypstCopies, WeightAndBudget) {
  std::vector<DictEntry> entries;
  entries.push_back({"key", Value::Str{"ab"}});
  std::vector<Value> items;
  items.push_back(Value::Int{Integer(5)});
  items.push_back(Value::Dict{std::move(entries)});
  Value array = Value::Array{std::move(items)};
  // array 1; int 1; dict 1; key length item 1 + 3; string 1 and its length item 1 + 2.
  EXPECT_EQ(weight(array), 1u + 1 + 1 + 4 + 1 + 3);
  ast::Inlines inlines;
  inlines.push_back(ast::Emph{{ast::Str{"xyz"}}});
  inlines.push_back(ast::Space{});
  // Value 1, Emph 1, Str 1, its length item 1 + 3, Space 1: 8 in total.
  EXPECT_EQ(weight(Value::Inlines{inlines}), 1u + 1 + 1 + 4 + 1);

  Parser p(U"");
  EXPECT_EQ(p.copy_budget, 1'048'576u);
  // An unbound name gives no value at all, unlike the None that a bound name gives once the budget
  // is spent.
  EXPECT_FALSE(p.bound_copy("x"));
  p.bindings["big"] = Value::Str{std::string(2'000'000, 'a')};
  p.bindings["small"] = Value::Int{Integer(1)};
  EXPECT_TRUE(p.bound_copy("small")->is<Value::Int>());
  EXPECT_EQ(p.copy_budget, 1'048'575u);
  // The string outweighs what is left, so the copy is refused and the budget drops to 0; after
  // that even a weight of 1 is too much.
  EXPECT_TRUE(p.bound_copy("big")->is<Value::None>());
  EXPECT_EQ(p.copy_budget, 0u);
  EXPECT_TRUE(p.bound_copy("small")->is<Value::None>());
}

TEST(TypstCopies, IntegerToI64Bounds) {
  EXPECT_EQ(Integer::from_str("9223372036854775807")->to_i64(), INT64_MAX);
  EXPECT_FALSE(Integer::from_str("9223372036854775808")->to_i64());
  EXPECT_EQ(Integer::from_str("-9223372036854775808")->to_i64(), INT64_MIN);
  EXPECT_FALSE(Integer::from_str("-9223372036854775809")->to_i64());
}

}  // namespace
}  // namespace velto_readers::typst
