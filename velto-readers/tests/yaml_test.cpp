/*
 * Checks the YAML subset reader by feeding it short texts and comparing compact renderings of the
 * result. The table tests run parse, which wants a mapping at the top, and parse_document, which
 * takes other top-level forms too, and turn the tree into one line with show. Further tests probe
 * the nesting limit, cut-off and junk bytes, line folding and the canonical spelling of numbers.
 * The oracle tests render the tree as JSON instead and compare it with what PyYAML prints for the
 * same input, once where both must agree and once where they must differ.
 */
#include "velto-readers/src/yaml/yaml.hpp"

#include <gtest/gtest.h>

#include "velto-readers/tests/python_oracle.hpp"

#include <string>
#include <vector>

namespace velto_readers::yaml {
namespace {

// Compact rendering of a tree: plain as is, "quoted", |block|, {k: v}, [a, b].
std::string show(const Yaml& y);

// Keeps a rendering on one line by spelling out line feeds, carriage returns and tabs. Backslashes
// and quotes pass through unescaped, so a real backslash followed by "n" looks the same as a line
// feed; keep that in mind when adding cases.
std::string show_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Keeps entries in their stored order and repeats duplicate keys, so a table can check both. Keys
// carry no mark of their quoting.
std::string show_entries(const Entries& entries) {
  std::string out = "{";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += ", ";
    out += show_text(entries[i].first) + ": " + show(entries[i].second);
  }
  return out + "}";
}

// Tells the scalar styles apart by their delimiters, and recurses through show_entries for maps
// and through itself for sequences. An empty plain scalar renders as nothing, so a sequence
// holding one such item looks like an empty one: "[,]" and "[]" both give "[]" here, and only the
// JSON rendering separates them.
std::string show(const Yaml& y) {
  if (auto* p = std::get_if<Yaml::Plain>(&y.value)) return show_text(p->text);
  if (auto* q = std::get_if<Yaml::Quoted>(&y.value)) return "\"" + show_text(q->text) + "\"";
  if (auto* b = std::get_if<Yaml::Block>(&y.value)) return "|" + show_text(b->text) + "|";
  if (auto* m = std::get_if<Yaml::Map>(&y.value)) return show_entries(m->entries);
  std::string out = "[";
  // The sequence is the one alternative left at this point; std::get would throw for any other.
  const auto& items = std::get<Yaml::Seq>(y.value).items;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + show(items[i]);
  return out + "]";
}

// Separates the two ways parse can yield no entries: the outer result is empty when reading fails,
// the inner one when the text is read but its top level is no mapping, as with "- a".
std::string show_parse(std::string_view text) {
  auto r = parse(text);
  if (!r) return "FAIL";
  if (!*r) return "REFUSED";
  return show_entries(**r);
}

// Has no "REFUSED" outcome, because parse_document hands back a tree of whatever form it finds at
// the top.
std::string show_document(std::string_view text) {
  auto r = parse_document(text);
  return r ? show(*r) : "FAIL";
}

TEST(YamlParse, MappingsSequencesAndScalars) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Reading stops without failure at a line that cannot continue the top-level mapping, and the
  // rest is dropped: "a: 1\n- x\nb: 2" keeps only a, and after "  a: 1\n  b: 2" a less indented
  // "c: 3" is left out. A deeper "b: 2" under "a: 1" fails instead, since it would continue the
  // scalar with text that holds a colon and a blank.
  const Case cases[] = {
      {"title: Hello", "{title: Hello}"},
      {"", "{}"},
      {"# only a comment\n\n", "{}"},
      {"- a", "REFUSED"},
      {"[1, 2]", "REFUSED"},
      {"just text", "REFUSED"},
      {"a: 1\nb:\n  c: 2", "{a: 1, b: {c: 2}}"},
      {"a:\n- x\n- y", "{a: [x, y]}"},
      {"a: hello\n  world", "{a: hello world}"},
      {"a: hello\n\n  world", "FAIL"},
      {"a: 1\n  b: 2", "FAIL"},
      {"a: x # c", "{a: x}"},
      {"a: x#c", "{a: x#c}"},
      {"a: b: c", "FAIL"},
      {"a: x:y", "{a: x:y}"},
      {"a: b:", "FAIL"},
      {"a: :", "FAIL"},
      {"a: : b", "FAIL"},
      {"a: 'it''s'", "{a: \"it's\"}"},
      {"a: 'c:\\d' tail", "{a: \"c:\\d\"}"},
      {"a: \"q\\\"\\t\\n\\\\\\/\\u00e9\"", "{a: \"q\"\\t\\n\\/u00e9\"}"},
      {"a: \"open", "FAIL"},
      {"a: \"ends\\", "FAIL"},
      {"\"quoted key\": 1\n'k''2' junk: 2", "{quoted key: 1, k'2: 2}"},
      {"a:\n- b: 1\n  c: 2\n- d", "{a: [{b: 1, c: 2}, d]}"},
      {"a:\n-   b: 1\n    c: 2", "{a: [{b: 1, c: 2}]}"},
      {"a: 1\na: 2", "{a: 1, a: 2}"},
      {"a: [a, ]", "{a: [a]}"},
      {"a: [,]", "{a: []}"},
      {"a: []", "{a: []}"},
      {"a: {k:v}", "{a: {k: v}}"},
      {"a: {a}", "FAIL"},
      {"a: [a] trailing", "{a: [a]}"},
      {"a: [a, [b, {c: 'd'}], x:y#z]", "{a: [a, [b, {c: \"d\"}], x:y#z]}"},
      {"a: [a b c", "FAIL"},
      {"a: [a x] ", "{a: [a x]}"},
      {"a: {k: v w}", "{a: {k: v w}}"},
      {"a: {k: v] }", "FAIL"},
      {"a: 1\r\nb: two\r\n", "{a: 1, b: two}"},
      {"  a: 1\n  b: 2\nc: 3", "{a: 1, b: 2}"},
      {"a: 1\n- x\nb: 2", "{a: 1}"},
      {"a: 1\n---\n", "FAIL"},
      {"a: 1\n\tb: 2", "FAIL"},
      {"a:\n\tc: 3", "FAIL"},
      {"\ta: 1", "REFUSED"},
      {"a:\tb\nc:\t\t'd'", "{a: b, c: \"d\"}"},
      {"a: 1\n\t\nb: 2", "FAIL"},
      {"a:\n  # note\n  b: 1", "{a: {b: 1}}"},
      {"a:\n    deep\nb: 1", "FAIL"},
      {"a:\n    - x\n    - y\nb: 1", "{a: [x, y], b: 1}"},
      {"a:\n  - - x", "{a: [- x]}"},
      {"a: #c\n  b: 1", "{a: {b: 1}}"},
      {"a:", "{a: }"},
  };
  for (const auto& c : cases) EXPECT_EQ(show_parse(c.input), c.expected) << c.input;
}

TEST(YamlParse, BlockScalars) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Without a digit in the header the least indented line sets the indentation: for "    x\n  y"
  // it is two, so x keeps two spaces. With "|2" it is given, and "   x" keeps one. Carriage
  // returns stay in block text, although plain scalars lose them at the line's end.
  const Case cases[] = {
      {"a: |\n  l1\n  l2\n", "{a: |l1\\nl2\\n|}"},
      {"a: |-\n  l1\n  l2\n", "{a: |l1\\nl2|}"},
      {"a: |+\n  l1\n\n\nb: 1", "{a: |l1\\n\\n\\n|, b: 1}"},
      {"a: >\n  l1\n  l2\n\n  l3\n", "{a: |l1 l2\\nl3\\n|}"},
      {"a: |2\n   x\n  y\n", "{a: | x\\ny\\n|}"},
      {"a: | # note\n  x\n", "{a: |x\\n|}"},
      {"a: |\nb: 1", "{a: ||, b: 1}"},
      {"a: |+\nb: 1", "{a: |\\n|, b: 1}"},
      {"a: |\n  x\r\n  y\r\n", "{a: |x\\r\\ny\\r\\n|}"},
      {"a: |\n  x\n\t\nb: 1", "FAIL"},
      {"a: |\n    x\n  y\n", "{a: |  x\\ny\\n|}"},
      {"- |\n  x\n- y", "REFUSED"},
  };
  for (const auto& c : cases) EXPECT_EQ(show_parse(c.input), c.expected) << c.input;
}

TEST(YamlParseDocument, TopLevelForms) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // An empty "- " item takes the items after it even at its own indentation, so "- \n- a\n- b" is
  // a single item holding [a, b]. A sequence ends at the first line that is no item, which drops
  // "b: 1" after "- a".
  const Case cases[] = {
      {"- a", "[a]"},
      {"[1, 2]", "[1, 2]"},
      {"just text", "just text"},
      {"just\n  more text", "just more text"},
      {"'q' x", "\"q\""},
      {"|\n x\n", "|x\\n|"},
      {"", "{}"},
      {"- \n- a\n- b", "[[a, b]]"},
      {"- a\n-\n  - b", "[a, [b]]"},
      {"- a: 1\n  b: 2\n- c", "[{a: 1, b: 2}, c]"},
      {"k: v", "{k: v}"},
      {"- a\nb: 1", "[a]"},
      {"- - a", "[- a]"},
  };
  for (const auto& c : cases) EXPECT_EQ(show_document(c.input), c.expected) << c.input;
}

// Nesting: 512 levels below the top-level collection read, one more fails.
TEST(YamlParse, NestingLimit) {
  // Writes levels + 1 lines of "k:", each one space deeper, and a closing "k: v". With 511 that
  // makes 512 mappings below the top-level one, the deepest that is still read.
  auto nested_maps = [](int levels) {
    std::string s;
    for (int i = 0; i <= levels; ++i) s += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
    return s + std::string(static_cast<std::size_t>(levels + 1), ' ') + "k: v\n";
  };
  EXPECT_TRUE(parse(nested_maps(511)).has_value());
  EXPECT_FALSE(parse(nested_maps(512)).has_value());

  // Opens levels + 1 brackets. The outermost one does not count towards the limit, so 512 means
  // 513 brackets and still passes.
  auto nested_flow = [](int levels) {
    return "a: " + std::string(static_cast<std::size_t>(levels + 1), '[') + "x" +
           std::string(static_cast<std::size_t>(levels + 1), ']');
  };
  EXPECT_TRUE(parse(nested_flow(512)).has_value());
  EXPECT_FALSE(parse(nested_flow(513)).has_value());
  // Never closed, so failure is certain either way; the point is that a million openings come back
  // as a failure instead of exhausting the stack.
  EXPECT_FALSE(parse("a: " + std::string(1000000, '[')).has_value());
  EXPECT_FALSE(parse_document(std::string(1000000, '{')).has_value());
}

// Every prefix of a document and arbitrary bytes give a result or a failure.
TEST(YamlParse, TruncatedAndJunkInput) {
  const std::string doc =
      "title: \"A \\\"b\\\"\"\nlist:\n  - 'x'\n  - k: [1, {a: b}]\n    l: |+\n      t\n\n"
      "block: >-\n  f\n  g\n";
  // Must hold first: if the whole document failed early, its prefixes would not reach the later
  // constructs.
  ASSERT_TRUE(parse(doc).has_value());
  // Runs from the empty prefix to the whole text. The results are discarded, because a cut may
  // leave valid or invalid input and only returning normally matters.
  for (std::size_t cut = 0; cut <= doc.size(); ++cut) {
    (void)parse(doc.substr(0, cut));
    (void)parse_document(doc.substr(0, cut));
  }
  std::string junk;
  // Unsigned multiplication wraps, and the shift keeps the top byte, so the bytes look scattered
  // yet are the same on each run: 1 gives 0x9E, 2 gives 0x3C.
  for (unsigned i = 0; i < 20000; ++i) junk.push_back(static_cast<char>((i * 2654435761u) >> 24));
  (void)parse(junk);
  (void)parse_document(junk);
  EXPECT_FALSE(parse("a: \"\xC3").has_value());
  // A backslash before a multi-byte character drops only itself and keeps all bytes of the
  // character. U+2028 neither ends the line nor is trimmed inside quotes.
  EXPECT_EQ(show_parse("a: \"\\\xC3\xA9\"\nb: '\xE2\x80\xA8x\xE2\x80\xA8'"),
            "{a: \"\xC3\xA9\", b: \"\xE2\x80\xA8x\xE2\x80\xA8\"}");
  // An em space after the colon does not separate key from value, so the first line is no entry.
  // The next check shows that wide and no-break spaces are still trimmed from the end of a plain
  // scalar.
  EXPECT_EQ(show_parse("a:\xE2\x80\x83x y\xC2\xA0\nb: 1"), "REFUSED");
  EXPECT_EQ(show_parse("a: x\xC2\xA0\xE3\x80\x80\nb: 1"), "{a: x, b: 1}");
}

TEST(YamlFold, JoinsAndBreaks) {
  // Neighbouring non-empty lines are joined by one space, while each empty line between them
  // becomes one line feed and takes the place of that space.
  EXPECT_EQ(fold({"a", "b", "", "c"}), "a b\nc");
  // A leading empty line counts as a line feed too. Indentation is kept and the joining space
  // added, so "a" and "  b" end up three spaces apart.
  EXPECT_EQ(fold({"", "a", "  b", "", "", "c"}), "\na   b\n\nc");
  EXPECT_EQ(fold({}), "");
}

TEST(YamlNumbers, Canonicalize) {
  struct Case {
    const char* input;
    const char* expected;  // nullptr: not a number
  };
  // Whole values within the signed 64-bit range come out as plain integers, even from "1e3" or
  // "-1.5e3"; one step past the range switches to exponent form. All digits survive there, as the
  // 42-digit case shows, so a conversion through double would break these. A sign is read after a
  // radix prefix, not before it.
  const Case cases[] = {
      {"007", "7"},
      {"+5", "5"},
      {"-0", "0"},
      {"-12", "-12"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"9223372036854775808", "9.223372036854775808e18"},
      {"-9223372036854775809", "-9.223372036854775809e18"},
      {"123456789012345678901234567890123456789012", "1.23456789012345678901234567890123456789012e41"},
      {"0x1F", "31"},
      {"0o17", "15"},
      {"0x-1", "-1"},
      {"0xFFFFFFFFFFFFFFFF", "1.8446744073709551615e19"},
      {"0x7fffffffffffffffffffffffffffffff", "1.70141183460469231731687303715884105727e38"},
      {"0x-80000000000000000000000000000000", "-1.70141183460469231731687303715884105728e38"},
      {"0x80000000000000000000000000000000", nullptr},
      {"0x", nullptr},
      {"0x-", nullptr},
      {"0xg", nullptr},
      {"0o8", nullptr},
      {"0X1F", nullptr},
      {"-0x1", nullptr},
      {"1.50", "1.5"},
      {"1.0", "1"},
      {"1.", "1"},
      {"100.0", "100"},
      {"1e3", "1000"},
      {"1e19", "1.0e19"},
      {"1E+2", "100"},
      {"0.1", "0.1"},
      {"0.05", "5.0e-2"},
      {"0.0001", "1.0e-4"},
      {"1234567.8", "1234567.8"},
      {"12345678.9", "1.23456789e7"},
      {"-1.5e3", "-1500"},
      {"-0.0", "0"},
      {"922337203685477580.7e1", "9223372036854775807"},
      {"922337203685477580.8e1", "9.223372036854775808e18"},
      {"-922337203685477580.8e1", "-9223372036854775808"},
      {"1e9223372036854775807", "1.0e9223372036854775806"},
      {"1e9223372036854775808", nullptr},
      {"abc", nullptr},
      {".5", nullptr},
      {"1.5x", nullptr},
      {"1_000", nullptr},
      {"0b101", nullptr},
      {".inf", nullptr},
      {"1e", nullptr},
      {"1e+", nullptr},
      {" 1", nullptr},
      {"", nullptr},
      {"-", nullptr},
  };
  for (const auto& c : cases) {
    auto got = canonicalize_number(c.input);
    if (c.expected == nullptr) {
      // The streamed part is evaluated only when the expectation fails, that is when a value
      // exists, so the dereference is valid.
      EXPECT_FALSE(got.has_value()) << c.input << " gave " << *got;
    } else {
      EXPECT_EQ(got.value_or("none"), c.expected) << c.input;
    }
  }
}

// PyYAML's BaseLoader (every scalar a string) as an oracle on inputs inside the
// subset.  Both sides are rendered as JSON with scalars as strings.
using testing::json_string;

// Drops the difference between plain, quoted and block scalars, which the oracle does not report
// either. The separators ", " and ": " match the defaults of Python's json.dumps, because the
// results are compared as text.
std::string to_json(const Yaml& y) {
  if (auto* m = std::get_if<Yaml::Map>(&y.value)) {
    std::string out = "{";
    for (std::size_t i = 0; i < m->entries.size(); ++i) {
      out += (i > 0 ? ", " : "") + json_string(m->entries[i].first) + ": " +
             to_json(m->entries[i].second);
    }
    return out + "}";
  }
  if (auto* s = std::get_if<Yaml::Seq>(&y.value)) {
    std::string out = "[";
    for (std::size_t i = 0; i < s->items.size(); ++i) out += (i > 0 ? ", " : "") + to_json(s->items[i]);
    return out + "]";
  }
  return std::visit(
      [](const auto& v) -> std::string {
        // The lambda is compiled for every alternative, including the map and sequence already
        // handled above, which have no text member; the other branch exists for them.
        if constexpr (requires { v.text; }) {
          return json_string(v.text);
        } else {
          return "";
        }
      },
      y.value);
}

// One JSON line per input, "ERROR" where PyYAML rejects it; empty when the
// oracle is not available.
std::vector<std::string> oracle(const std::vector<std::string>& inputs) {
  // Escaped line feeds keep each result on one line, so line i belongs to input i. An empty
  // document loads as None and is printed as {}, the form parse_document gives it.
  return testing::run_python_oracle(
      "import json, yaml\n"
      "for d in docs:\n"
      "  try:\n"
      "    v = yaml.load(d.decode('utf-8'), Loader=yaml.BaseLoader)\n"
      "    print(json.dumps({} if v is None else v, ensure_ascii=False))\n"
      "  except yaml.YAMLError:\n"
      "    print('ERROR')\n",
      inputs);
}

// Uses the word the Python script prints for a rejected input, so a rejection on both sides
// compares equal.
std::string ours_as_json(const std::string& input) {
  auto r = parse_document(input);
  return r ? to_json(*r) : "ERROR";
}

TEST(YamlOracle, AgreesWithReferenceInsideTheSubset) {
  const std::vector<std::string> inputs = {
      "title: Hello",
      "a: 1\nb:\n  c: 2\n  d: [x, y]",
      "a:\n- x\n- y",
      "a:\n  - x\n  - y\nb: z",
      "a: hello\n  world\n  again",
      "a: x # c",
      "a: x#c",
      "a: x:y",
      "a: 'it''s'",
      "a: \"tab\\there\\nline \\\"q\\\" back\\\\slash\"",
      "'k': v\n\"k2\": w",
      "a: |\n  l1\n  l2\n",
      "a: |-\n  l1\n  l2\n",
      "a: |+\n  l1\n\n\nb: 1",
      "a: >\n  l1\n  l2\n\n  l3\n",
      "a: |2\n   x\n  y\n",
      "a: | # note\n  x\n",
      "a: >-\n  one\n  two\nb: 3",
      "a:\n- b: 1\n  c: 2\n- d",
      "- a\n- b: c\n  d: e\n-   f: g\n    h: [1, 2]",
      "[1, 2]",
      "[a, ]",
      "{k: v, l: [1, {m: n}]}",
      "a: {k: v w, 'q': \"r\"}",
      "just text",
      "a: 1\r\nb: two\r\n",
      "a:\n  # note\n  b: 1",
      "authors:\n  - name: A\n    affil: X\n  - name: B\ndate: 2020-01-01\nempty:\nend: ~",
      "a: 0x1F\nb: true\nc: 1.50",
      "a: \u00e9t\u00e9 \u2014 \u65e5\u672c",
      "a: [x y, 'z, w']",
  };
  auto expected = oracle(inputs);
  if (expected.empty()) GTEST_SKIP() << "python3 with PyYAML is not available";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(ours_as_json(inputs[i]), expected[i]) << inputs[i];
  }
}

// The subset's own choices where full YAML reads differently: each case holds
// what we return, and the oracle must disagree with it.
TEST(YamlOracle, ExpectedDifferences) {
  struct Case {
    const char* input;
    const char* ours;
  };
  // In the folding case the indentation is two, so "    more" keeps two spaces and gains the
  // joining one, which gives three. A repeated key is written twice in the expected JSON,
  // something a Python dictionary cannot produce.
  const Case cases[] = {
      {"- - a", "[\"- a\"]"},                             // nested compact sequences not read
      {"a: \"\\u00e9\"", "{\"a\": \"u00e9\"}"},          // no \u escapes
      {"a: hello\n\n  world", "ERROR"},                   // a blank line ends a plain scalar
      {"a: [1,\n  2]", "ERROR"},                          // flow stays on its line
      {"a: \"x\n  y\"", "ERROR"},                         // quoted scalars stay on their line
      {"a: {k:v}", "{\"a\": {\"k\": \"v\"}}"},           // no space needed after a flow colon
      {"a: [a] trailing", "{\"a\": [\"a\"]}"},           // text after a flow closes is ignored
      {"a: 'q' trailing", "{\"a\": \"q\"}"},              // text after a quote closes is ignored
      {"a: 1\na: 2", "{\"a\": \"1\", \"a\": \"2\"}"},    // duplicate keys kept
      {"a: [,]", "{\"a\": [\"\"]}"},                      // empty flow item
      {"- \n- a\n- b", "[[\"a\", \"b\"]]"},
      {"a: >-\n  l1\n    more", "{\"a\": \"l1   more\"}"},          // deeper lines fold too
      {"a: |\n  x", "{\"a\": \"x\\n\"}"},                         // clip adds LF at end of text
      {"a:\n  next line", "ERROR"},                                 // a value starts on its key's line
      {"just\ntext", "\"just\""},                                   // top-level scalar owns its line                 // an empty item takes the items after it
  };
  std::vector<std::string> inputs;
  for (const auto& c : cases) inputs.emplace_back(c.input);
  auto reference = oracle(inputs);
  // Our own result is checked even when the oracle is unavailable; only the comparison with it is
  // left out, so this test does not skip.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(ours_as_json(inputs[i]), cases[i].ours) << inputs[i];
    // Fails once both sides agree, which means the case belongs in the list of agreeing inputs
    // instead.
    if (!reference.empty()) EXPECT_NE(reference[i], cases[i].ours) << inputs[i];
  }
}

}  // namespace
}  // namespace velto_readers::yaml
