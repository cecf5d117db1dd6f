/*
 * Checks how notebook JSON becomes metadata, attribute text, integers and payload bytes, and how
 * terminal escapes and malformed JSON are handled. Most cases parse a literal with json(), pass it
 * to the function under test and compare the result; meta_text() flattens metadata trees so that
 * they compare as strings. The error cases call parse_json directly, because json() takes success
 * for granted.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-readers/src/ipynb/json.hpp"
#include "velto-readers/src/ipynb/outputs.hpp"
#include "velto-readers/src/ipynb/values.hpp"

namespace velto_readers::ipynb {
namespace {

namespace ast = velto_ast::ast;

// Dereferences the result unchecked, so the text must be valid JSON.
Json json(std::string_view text) { return *parse_json(text); }

// Tags each value with its kind and recurses into lists and maps, so a number and a string with
// the same characters stay distinct: N(3) against S(3). Unexpected shapes give "?".
std::string meta_text(const ast::MetaValue& v) {
  return std::visit(
      [](const auto& m) -> std::string {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, ast::MetaString>) return "S(" + m.text + ")";
        if constexpr (std::is_same_v<T, ast::MetaBool>) return m.value ? "B(true)" : "B(false)";
        if constexpr (std::is_same_v<T, ast::MetaInlines>) {
          // Numbers: one word, so a writer can tell them from strings.
          if (m.content.size() != 1 || !std::holds_alternative<ast::Str>(m.content.front())) return "?";
          return "N(" + std::get<ast::Str>(m.content.front()).text + ")";
        }
        if constexpr (std::is_same_v<T, ast::MetaList>) {
          std::string out = "L[";
          for (const auto& i : m.items) out += meta_text(i) + ";";
          return out + "]";
        }
        if constexpr (std::is_same_v<T, ast::MetaMap>) {
          std::string out = "M{";
          for (const auto& [k, i] : m.entries) out += k + "=" + meta_text(i) + ";";
          return out + "}";
        }
        return "?";
      },
      v.variant());
}

TEST(IpynbValues, MetaValue) {
  // Whole floats lose their fraction and negative zero its sign. Large values print as plain
  // digits: 1e23 must give a one and 23 zeros, not the digits of the nearest double.
  struct Case {
    std::string_view json, shown;
  } cases[] = {
      {"null", "S()"},
      {"true", "B(true)"},
      {"18446744073709551615", "N(18446744073709551615)"},
      {"-12", "N(-12)"},
      {"3.0", "N(3)"},
      {"1e20", "N(100000000000000000000)"},
      {"1e23", "N(100000000000000000000000)"},
      {"-2.0", "N(-2)"},
      {"-0.0", "N(0)"},
      {"0.0", "N(0)"},
      {"0.25", "N(0.25)"},
      {"1e-7", "N(1.0e-7)"},
      {"\"x\"", "S(x)"},
      {"[1,\"a\",[false]]", "L[N(1);S(a);L[B(false);];]"},
      {"{\"b\":1,\"a\":{\"c\":null}}", "M{a=M{c=S();};b=N(1);}"},
  };
  for (const Case& c : cases) EXPECT_EQ(meta_text(meta_value(json(c.json))), c.shown) << c.json;
}

TEST(IpynbValues, AttributeValueAndCompactJson) {
  // Strings that look like unsigned integers or booleans, and the empty string, keep their quotes,
  // while "-5" and "3.5" lose them. Unlike in metadata, 3.0 keeps its fraction. Object keys come
  // out sorted.
  struct Case {
    std::string_view json, text;
  } cases[] = {
      {"\"\"", "\"\""},       {"\"42\"", "\"42\""},   {"\"true\"", "\"true\""}, {"\"false\"", "\"false\""},
      {"\"-5\"", "-5"},       {"\"3.5\"", "3.5"},     {"\"x1\"", "x1"},         {"42", "42"},
      {"true", "true"},       {"null", "null"},       {"[\"a\",\"b\"]", "[\"a\",\"b\"]"},
      {"2.5", "2.5"},         {"3.0", "3.0"},         {"-7", "-7"},
      {"{\"b\":[1,{\"z\":\"q\\\"\\n\"}],\"a\":{}}", "{\"a\":{},\"b\":[1,{\"z\":\"q\\\"\\n\"}]}"},
  };
  for (const Case& c : cases) EXPECT_EQ(attribute_value(json(c.json)), c.text) << c.json;
}

TEST(IpynbValues, TextsIntegersPayloads) {
  // Array members that are not strings are skipped, so the 1 leaves no trace.
  Json lines = json("[\"a\\n\",1,\"b\"]");
  EXPECT_EQ(text_of(&lines), "a\nb");
  Json n = json("5");
  EXPECT_EQ(text_of(&n), "");
  Json seven = json("7");
  EXPECT_EQ(integer_value(&seven), 7);
  // One more than the largest signed 64-bit integer, so there is no value rather than a wrapped
  // one.
  Json big = json("9223372036854775808");
  EXPECT_EQ(integer_value(&big), std::nullopt);
  Json f = json("4.0");
  EXPECT_EQ(integer_value(&f), std::nullopt);
  auto bytes = [](std::string_view mime, std::string_view text) {
    auto b = decode_payload(mime, json(text));
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(bytes("image/png", "\"aGk=\""), "hi");
  // The parts are joined before decoding; "aG" and "k=" only form the payload together.
  EXPECT_EQ(bytes("image/png", "[\"aG\",\"k=\"]"), "hi");
  EXPECT_EQ(bytes("image/png", "\"a!b\""), "a!b");
  EXPECT_EQ(bytes("image/svg+xml", "\"aGk=\""), "aGk=");
}

TEST(IpynbValues, StripAnsi) {
  // A sequence runs through its final letter, and one cut off by the end of the text is dropped up
  // to there. Without a bracket only the escape character goes, so "(B" stays.
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"\x1b[0;31mError\x1b[0m", "Error"}, {"\x1b(B", "(B"},   {"a\x1b[", "a"},    {"a\x1b[12", "a"},
      {"a\x1b", "a"},                      {"\x1b\x1b[1mx", "x"}, {"plain", "plain"}, {"\x1b[?25hz", "z"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_ansi(c.in), c.out) << c.in;
}

TEST(IpynbJson, Errors) {
  struct Case {
    std::string_view in, message;
  } cases[] = {
      {"{\"a\": x}", "at line 1 column 7"},
      {"[1,\n2,\n", "at line 3 column 1"},
      {"{} x", "at line 1 column 4"},
  };
  for (const Case& c : cases) {
    auto r = parse_json(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_TRUE(r.error().message().starts_with("JSON error: ")) << r.error();
    EXPECT_TRUE(r.error().message().ends_with(c.message)) << r.error();
  }
  // The limit is inclusive: 128 levels parse, and the 129th bracket is refused at its own column.
  std::string ok(128, '[');
  ok += std::string(128, ']');
  EXPECT_TRUE(parse_json(ok));
  std::string deep(129, '[');
  deep += std::string(129, ']');
  auto refused = parse_json(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "JSON error: nesting deeper than 128 arrays or objects at line 1 column 129");
  // A million levels are refused by the same scan, before any value is built.
  std::string million = "{\"a\":" + std::string(1'000'000, '[');
  auto far = parse_json(million);
  ASSERT_FALSE(far);
  // The object is level 1 and its prefix takes 5 columns, so the 128th bracket is level 129, at
  // column 5 + 128 = 133.
  EXPECT_TRUE(far.error().message().ends_with("at line 1 column 133")) << far.error();
  // Brackets inside strings do not count.
  EXPECT_TRUE(parse_json("[\"" + std::string(200, '[') + "\\\"\"]"));
}

}  // namespace
}  // namespace velto_readers::ipynb
