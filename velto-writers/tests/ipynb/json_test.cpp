/*
 * Checks the JSON side of the notebook writer: the exact text printed for values, and the
 * conversion of strings into source lines, metadata, execution counts and cell ids. Most tests
 * build a value, print it through one helper and compare the whole text, so layout and escaping
 * are pinned along with content. Input that does not qualify is expected to fall back to a string,
 * to null or to a generated id, not to an error.
 */
#include "velto-writers/src/ipynb/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velto_writers::ipynb {
namespace {

std::string printed(const Json& value) {
  std::string out;
  value.write_to(out, 0);
  return out;
}

// Nesting indents by one space per level, while empty arrays and objects stay on one line. Numbers
// keep their source text, so 1.50 does not lose its zero.
TEST(IpynbJsonPrinter, Layout) {
  JsonArray inner;
  inner.push_back(json_number("1"));
  inner.push_back(Json{JsonArray{}});
  JsonObject object;
  object.emplace_back("a", Json{std::move(inner)});
  object.emplace_back("b", Json{JsonObject{}});
  EXPECT_EQ(printed(Json{std::move(object)}), "{\n \"a\": [\n  1,\n  []\n ],\n \"b\": {}\n}");
  JsonObject single;
  single.emplace_back("x", Json{JsonNull{}});
  EXPECT_EQ(printed(Json{std::move(single)}), "{\n \"x\": null\n}");
  EXPECT_EQ(printed(Json{true}), "true");
  EXPECT_EQ(printed(json_number("1.50")), "1.50");
}

// Tab, line feed and carriage return have short escapes; form feed, backspace and other control
// characters here use the four-digit form. Slash, DEL and non-ASCII text pass through unchanged.
TEST(IpynbJsonPrinter, EscapeString) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"\t\f\u00e9", "\"\\t\\u000c\u00e9\""}, {"a\"b\\c", "\"a\\\"b\\\\c\""}, {"\n\r\b", "\"\\n\\r\\u0008\""},
      {"\x1b/\x7f", "\"\\u001b/\x7f\""},        {"", "\"\""},
  };
  for (const Case& c : cases) {
    std::string out;
    escape_string(c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// A line feed stays with the line it ends, and a final one opens no further entry: "a\n" gives one
// string, "a\n\n" two.
TEST(IpynbJsonPrinter, SourceLines) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"", "[]"},
      {"a\nb", "[\n \"a\\n\",\n \"b\"\n]"},
      {"a\n\n", "[\n \"a\\n\",\n \"\\n\"\n]"},
      {"a\n", "[\n \"a\\n\"\n]"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(source_lines(c.in)), c.out) << c.in;
}

// The whole input must parse, apart from surrounding spaces; otherwise the original text becomes
// the string, quotes included. That is why the surrogate pair comes back with its quotes and
// backslashes escaped.
TEST(IpynbJsonPrinter, MetadataValues) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"3", "3"}, {" 3 ", "3"}, {"3.0", "3.0"}, {"-2.5e+3", "-2.5e+3"}, {"0", "0"}, {"-0.5", "-0.5"},
      // Runs that are no JSON numbers stay strings, so the notebook parses.
      {"007", "\"007\""}, {"1.", "\"1.\""}, {"-.5", "\"-.5\""}, {".5", "\".5\""}, {"1e", "\"1e\""},
      {"-", "\"-\""}, {"1-2", "\"1-2\""}, {"2024-01-01", "\"2024-01-01\""}, {"1.0.0", "\"1.0.0\""},
      {"true", "true"}, {"True", "\"True\""}, {"null", "null"}, {"truex", "\"truex\""},
      {"[1, 2]", "[\n 1,\n 2\n]"}, {"[1,]", "\"[1,]\""}, {"[]", "[]"}, {"{}", "{}"},
      // Keys keep their order; a repeated key is written once, the first wins.
      {"{\"b\": 1, \"a\": 2, \"b\": 3}", "{\n \"b\": 1,\n \"a\": 2\n}"},
      {"\"hi\"", "\"hi\""}, {"hi", "\"hi\""}, {"12abc", "\"12abc\""}, {"", "\"\""},
      {"\"\\ud83d\\ude00\"", "\"\\\"\\\\ud83d\\\\ude00\\\"\""}, {"\"\\u00e9\\/\"", "\"\u00e9/\""},
      {"[\"a\" \"b\"]", "\"[\\\"a\\\" \\\"b\\\"]\""}, {"{\"a\" 1}", "\"{\\\"a\\\" 1}\""},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(parse_metadata_value(c.in)), c.out) << c.in;
  // Past 100 levels a value stays the string it is.
  std::string ok = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(std::holds_alternative<JsonArray>(parse_metadata_value(ok).value));
  std::string deep = std::string(101, '[') + std::string(101, ']');
  EXPECT_EQ(std::get<std::string>(parse_metadata_value(deep).value), deep);
}

TEST(IpynbJsonPrinter, AttributeMetadataAndCounts) {
  // Values pass through the metadata parser, so b prints as the number 1. The first b wins,
  // skipped keys vanish, and the output is sorted by key, unlike a parsed object, which keeps its
  // order.
  JsonObject meta = attribute_metadata({{"b", "1"}, {"a", "x"}, {"b", "2"}, {"ab", "y"}, {"skip", "z"}}, {"skip"});
  EXPECT_EQ(printed(Json{std::move(meta)}), "{\n \"a\": \"x\",\n \"ab\": \"y\",\n \"b\": 1\n}");
  struct Case {
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string_view out;
  } cases[] = {
      {{{"execution_count", "12"}}, "12"},   {{{"execution_count", "12 "}}, "null"},
      {{{"execution_count", "1e3"}}, "null"}, {{{"execution_count", "9223372036854775808"}}, "null"},
      {{{"execution_count", "-9223372036854775808"}}, "-9223372036854775808"},
      {{{"execution_count", "+07"}}, "7"},   {{{"execution_count", "-0"}}, "0"},
      {{{"execution_count", "+-1"}}, "null"}, {{{"execution_count", "-"}}, "null"},
      {{{"execution_count", ""}}, "null"},   {{}, "null"},
      {{{"execution_count", "x"}, {"execution_count", "3"}}, "null"},
  };
  // Counts must fit a signed 64-bit integer: 9223372036854775808 is one too large, while its
  // negative is just in range. A sign and leading zeros are normalised, so +07 gives 7. The first
  // execution_count decides even when it is invalid and a later one is not.
  for (const Case& c : cases) EXPECT_EQ(printed(execution_count_json(c.attributes)), c.out);
}

TEST(IpynbJsonPrinter, CellIds) {
  // The fixed results pin the derivation from counter and text, so ids stay the same between runs.
  EXPECT_EQ(generated_id(0, "abc"), "fab56d30-ad3d-4133-99e9-6e054ae874d2");
  EXPECT_EQ(generated_id(1, ""), "07f8c207-b4ba-4a34-ae97-3844e7564890");
  CellIds ids;
  EXPECT_EQ(ids.next_id("intro", "x"), "intro");
  // The counter is already 1, because the accepted "intro" used up 0.
  EXPECT_EQ(ids.next_id("", ""), generated_id(1, ""));
  // Identifiers the format refuses, and repeated ones, are replaced; the
  // counter advances for every cell.
  EXPECT_EQ(ids.next_id("sec.1", "s"), generated_id(2, "s"));
  EXPECT_EQ(ids.next_id("\u00e9", "s"), generated_id(3, "s"));
  EXPECT_EQ(ids.next_id("intro", "s"), generated_id(4, "s"));
  EXPECT_EQ(ids.next_id(std::string(65, 'a'), "s"), generated_id(5, "s"));
  // 64 characters is the longest id kept; 65 was replaced above.
  EXPECT_EQ(ids.next_id(std::string(64, 'a'), "s"), std::string(64, 'a'));
  EXPECT_EQ(ids.next_id("A-z_09", "s"), "A-z_09");
}

}  // namespace
}  // namespace velto_writers::ipynb
