/*
 * Checks the arithmetic, negation, ordering and truth rules for script values. Small builders make
 * the operands, and results are mostly compared as one string of type name and representation, so
 * a wrong type fails even when the number is right. Separate cases cover the limits on repeated
 * strings and on large integers.
 */
#include "velto-readers/src/typst/operators.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace velto_readers::typst {
namespace {

Value integer(std::int64_t v) { return Value::Int{Integer(v)}; }
Value number(double v, std::string unit = {}) { return Value::Number{std::move(unit), v}; }
Value str(std::string s) { return Value::Str{std::move(s)}; }
Value array(std::initializer_list<std::int64_t> items) {
  std::vector<Value> out;
  for (auto i : items) out.push_back(integer(i));
  return Value::Array{std::move(out)};
}
Value dict(std::initializer_list<std::pair<const char*, std::int64_t>> entries) {
  std::vector<DictEntry> out;
  for (auto [k, v] : entries) out.push_back({k, integer(v)});
  return Value::Dict{std::move(out)};
}

// Each result as its type and representation.
std::string shown(const Value& v) { return type_name(&v) + " " + value_repr(v); }

TEST(TypstOperators, Combine) {
  struct Row {
    Value left;
    Value right;
    char op;
    const char* result;
  };
  // Integer division stays an integer when exact (10/5 is 2), turns into a float otherwise (10/4
  // is 2.5), and returns the left operand for a zero divisor. Mixed lengths add their numbers and
  // keep the left unit. A repeat count of 2.7 is cut to 2, and a negative one gives an empty
  // string. Merged dictionaries take the right value but keep the left key's place. Several
  // unmatched pairs are joined as text whatever the operator, so 3 * "ab" is "3ab".
  Row rows[] = {
      {integer(2), integer(3), '+', "int 5"},
      {integer(2), number(3), '+', "float 5.0"},
      {number(1.5), number(1.5), '+', "float 3.0"},
      {integer(10), integer(4), '/', "float 2.5"},
      {integer(10), integer(5), '/', "int 2"},
      {integer(10), integer(0), '/', "int 10"},
      {number(10), integer(0), '/', "float 10.0"},
      {integer(-7), integer(2), '-', "int -9"},
      {number(50, "%"), integer(2), '*', "ratio 100%"},
      {integer(2), number(50, "%"), '*', "ratio 100%"},
      {number(1, "pt"), number(2, "em"), '+', "length 3.0pt"},
      {str("ab"), integer(3), '*', "string \"ababab\""},
      {str("ab"), number(2.7), '*', "string \"abab\""},
      {str("ab"), integer(-1), '*', "string \"\""},
      {array({1, 2}), integer(2), '*', "array (1, 2, 1, 2)"},
      {array({1, 2}), array({3}), '+', "array (1, 2, 3)"},
      {dict({{"a", 1}, {"b", 2}}), dict({{"a", 3}, {"c", 4}}), '+', "dictionary (a: 3, b: 2, c: 4)"},
      {str("x"), str("y"), '-', "string \"xy\""},
      {Value::None{}, Value::None{}, '+', "string \"\""},
      {str("a"), integer(1), '+', "string \"a1\""},
      {integer(3), str("ab"), '*', "string \"3ab\""},
      {array({1, 2}), str("s"), '+', "string \"1, 2s\""},
      {Value::Label{"l"}, integer(2), '*', "label l"},
  };
  for (Row& row : rows) {
    // The description has to be built before the call, because both operands are moved into
    // combine.
    std::string what = shown(row.left) + " " + row.op + " " + shown(row.right);
    EXPECT_EQ(shown(combine(std::move(row.left), std::move(row.right), row.op)), row.result) << what;
  }
  // Repetition stops at 1,048,576 copies, so two million requested copies of a two-byte string
  // give 2,097,152 bytes.
  EXPECT_EQ(combine(str("ab"), integer(2'000'000), '*').get_if<Value::Str>()->text.size(), 2u * 1'048'576);
}

TEST(TypstOperators, ProductsPastTheCapBecomeFloats) {
  Value v = integer(1'000'000'000);
  // Each step adds nine digits, and the loop ends at the first float. The 2600 rounds are a bound
  // that keeps the test finite if the switch to floats never comes.
  for (int i = 0; i < 2600 && v.is<Value::Int>(); ++i) v = combine(std::move(v), integer(1'000'000'000), '*');
  ASSERT_TRUE(v.is<Value::Number>());
  EXPECT_TRUE(std::isinf(v.get_if<Value::Number>()->value));
  // Dividing two operands past the cap takes the float path at once.
  Integer big = *Integer::from_str(std::string(2501 * 9, '7'));
  Value q = combine(Value::Int{big}, Value::Int{big}, '/');
  EXPECT_TRUE(q.is<Value::Number>());  // both infinite as floats
}

TEST(TypstOperators, NegateOrderAndTruth) {
  EXPECT_EQ(shown(negate(integer(5))), "int -5");
  EXPECT_EQ(shown(negate(integer(0))), "int 0");
  EXPECT_EQ(shown(negate(number(2, "pt"))), "length -2.0pt");
  // Negative zero compares equal to zero, so the sign bit is tested directly.
  EXPECT_TRUE(std::signbit(negate(number(0)).get_if<Value::Number>()->value));
  EXPECT_EQ(shown(negate(str("a"))), "string \"a\"");

  EXPECT_EQ(order(integer(1), number(1.5)), Ordering::Less);
  // NaN has no order, and the comparison reports it as equal instead of failing.
  EXPECT_EQ(order(number(NAN), integer(1)), Ordering::Equal);
  EXPECT_EQ(order(str("ab"), str("abc")), Ordering::Less);
  // The first byte, 0xC3, is above 'z' (0x7A) when unsigned. As a signed char it would be negative
  // and reverse the result.
  EXPECT_EQ(order(str("\xC3\xA9"), str("z")), Ordering::Greater);  // bytes, unsigned

  struct Row {
    Value value;
    bool truth;
  };
  // NaN counts as true because it is not zero, while a function is false and a label is true.
  Row rows[] = {{Value::None{}, false}, {Value::Bool{true}, true}, {integer(0), false}, {integer(-1), true},
                {number(0), false},     {number(NAN), true},     {str(""), false},    {str("x"), true},
                {array({}), false},     {Value::Func{}, false},  {Value::Label{"l"}, true}};
  for (const Row& row : rows) EXPECT_EQ(truth(row.value), row.truth) << shown(row.value);
}

}  // namespace
}  // namespace velto_readers::typst
