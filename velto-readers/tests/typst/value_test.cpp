/*
 * Checks the values of the Typst reader: their text, representation and type, their conversion
 * into inlines and blocks, and their equality. Later tests cover joining content, the element
 * calls, big integers and the passes that tidy inline lists. Converted content is compared as JSON
 * cut out of a serialized document. The integer arithmetic is also checked against Python, which
 * answers the same generated lines in the same field order.
 */
#include "velto-readers/src/typst/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/elements.hpp"
#include "velto-readers/src/typst/integer.hpp"
#include "velto-readers/src/typst/passes.hpp"
#include "velto-readers/tests/python_oracle.hpp"

namespace velto_readers::typst {
namespace {

// Wraps the inlines in a single Plain, so an empty list shows as a Plain with empty content. The
// cut skips the nine characters of the key and drops the document's closing brace, which works
// only while "blocks" is the last key.
std::string inlines_json(const ast::Inlines& inlines) {
  ast::Document doc;
  doc.blocks.push_back(ast::Plain{inlines});
  std::string json = *velto_ast::codec::to_json(doc);
  std::size_t at = json.find("\"blocks\":");
  return json.substr(at + 9, json.size() - at - 10);
}

// Makes the same cut but keeps the blocks as given, so a test can tell Para from Plain and see an
// empty list as [].
std::string blocks_json(const ast::Blocks& blocks) {
  ast::Document doc;
  doc.blocks = blocks;
  std::string json = *velto_ast::codec::to_json(doc);
  std::size_t at = json.find("\"blocks\":");
  return json.substr(at + 9, json.size() - at - 10);
}

// The unit decides the reported type: none gives a float, "%" a ratio and "pt" a length.
Value number(double v, std::string unit = {}) { return Value::Number{std::move(unit), v}; }
Value integer(std::int64_t v) { return Value::Int{Integer(v)}; }
Value str(std::string s) { return Value::Str{std::move(s)}; }

ast::Inlines words(std::string_view text) { return text_inlines(text); }

// One value of every kind, with its text, its representation and its type.
TEST(TypstValue, TextReprAndTypeOfEachKind) {
  // The string inside the array shows bare in the text, "1, s", but quoted in the representation,
  // which is why both columns are needed.
  std::vector<Value> items;
  items.push_back(integer(1));
  items.push_back(str("s"));
  std::vector<DictEntry> entries;
  entries.push_back({"a", str("x")});
  entries.push_back({"b", integer(-2)});
  ast::Blocks blocks;
  blocks.push_back(ast::Header{1, ast::Attr{}, words("H")});
  blocks.push_back(ast::Para{words("p q")});
  struct Row {
    Value value;
    const char* text;
    const char* repr;
    const char* type;
  };
  // Ratios are rounded down, not cut toward zero: 12.5 shows 12% and 99.9 shows 99%, but -12.5
  // shows -13%. An infinite length loses its number and shows just the unit. NaN and infinity have
  // one form as text and another as representation. Quotes inside a string are not escaped in its
  // representation.
  Row rows[] = {
      {Value::None{}, "", "none", "none"},
      {Value::Bool{true}, "true", "true", "boolean"},
      {integer(-42), "-42", "-42", "int"},
      {number(2, "pt"), "2.0pt", "2.0pt", "length"},
      {number(0.05), "0.05", "0.05", "float"},
      {number(1e7), "1.0e7", "1.0e7", "float"},
      {number(12.5, "%"), "12%", "12%", "ratio"},
      {number(-12.5, "%"), "-13%", "-13%", "ratio"},
      {number(99.9, "%"), "99%", "99%", "ratio"},
      {number(std::nan("")), "NaN", "float.nan", "float"},
      {number(-HUGE_VAL), "-\u221E", "-float.inf", "float"},
      {number(HUGE_VAL, "pt"), "pt", "pt", "length"},
      {str("say \"hi\""), "say \"hi\"", "\"say \"hi\"\"", "string"},
      {Value::Ident{"auto"}, "auto", "auto", "string"},
      {Value::Label{"sec"}, "sec", "sec", "label"},
      {Value::Array{items}, "1, s", "(1, \"s\")", "array"},
      {Value::Array{}, "", "()", "array"},
      {Value::Dict{entries}, "(a: \"x\", b: -2)", "(a: \"x\", b: -2)", "dictionary"},
      {Value::Dict{}, "()", "()", "dictionary"},
      {Value::Blocks{blocks}, "H p q", "H p q", "content"},
      {Value::Inlines{words("a b")}, "a b", "a b", "content"},
      {Value::TablePart{{}, TablePartKind::Cell}, "", "", "content"},
      {Value::Func{{}, std::string("emph")}, "", "", "function"},
      {Value::Regex{"a+"}, "/a+/", "/a+/", "regex"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.value.as_text(), row.text) << row.repr;
    EXPECT_EQ(value_repr(row.value), row.repr);
    EXPECT_EQ(type_name(&row.value), row.type) << row.repr;
  }
  // A null pointer counts as none, so a caller may ask for the type of an absent value.
  EXPECT_EQ(type_name(nullptr), "none");
  // as_number drops the unit, and a string of digits is not parsed into a number.
  EXPECT_EQ(integer(7).as_number(), 7.0);
  EXPECT_EQ(number(2.5, "em").as_number(), 2.5);
  EXPECT_EQ(str("3").as_number(), std::nullopt);
}

TEST(TypstValue, IntoInlinesAndBlocks) {
  struct Row {
    Value value;
    const char* inlines;
    const char* blocks;
  };
  // Edge white space is treated differently by the two conversions. Into inlines keeps the leading
  // Space; into blocks drops it but keeps the closing SoftBreak. The empty Plain behind the
  // paragraph vanishes in both.
  ast::Blocks plain_edges;
  ast::Inlines edged;
  edged.push_back(ast::Space{});
  edged.push_back(ast::Str{"x"});
  edged.push_back(ast::SoftBreak{});
  plain_edges.push_back(ast::Para{edged});
  plain_edges.push_back(ast::Plain{});
  // Unlike the empty Plain above, a Para without content survives the conversion into blocks.
  ast::Blocks empty_para;
  empty_para.push_back(ast::Para{});
  std::vector<Value> pair;
  pair.push_back(integer(1));
  pair.push_back(str("a b"));
  // An array is converted through its representation, so its string keeps the quotes and is then
  // split at the space inside them. Two spaces in a string become two Space items rather than one.
  // An identifier and a function yield no content, although the identifier does have a text.
  Row rows[] = {
      {Value::None{}, R"j([{"t":"Plain","c":[]}])j", "[]"},
      {Value::Bool{false}, R"j([{"t":"Plain","c":[{"t":"Str","c":"false"}]}])j",
       R"j([{"t":"Para","c":[{"t":"Str","c":"false"}]}])j"},
      {integer(-5), R"j([{"t":"Plain","c":[{"t":"Str","c":"-5"}]}])j",
       R"j([{"t":"Para","c":[{"t":"Str","c":"-5"}]}])j"},
      {str("a  b\n"), R"j([{"t":"Plain","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Space"},{"t":"Str","c":"b"},{"t":"SoftBreak"}]}])j",
       R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Space"},{"t":"Space"},{"t":"Str","c":"b"},{"t":"SoftBreak"}]}])j"},
      {Value::Ident{"auto"}, R"j([{"t":"Plain","c":[]}])j", "[]"},
      {Value::Label{"l"}, R"j([{"t":"Plain","c":[{"t":"Span","c":[["l",[],[]],[]]}]}])j",
       R"j([{"t":"Para","c":[{"t":"Span","c":[["l",[],[]],[]]}]}])j"},
      {Value::Array{pair}, R"j([{"t":"Plain","c":[{"t":"Str","c":"(1,"},{"t":"Space"},{"t":"Str","c":"\"a"},{"t":"Space"},{"t":"Str","c":"b\")"}]}])j",
       R"j([{"t":"Para","c":[{"t":"Str","c":"(1,"},{"t":"Space"},{"t":"Str","c":"\"a"},{"t":"Space"},{"t":"Str","c":"b\")"}]}])j"},
      {Value::Blocks{plain_edges}, R"j([{"t":"Plain","c":[{"t":"Space"},{"t":"Str","c":"x"},{"t":"SoftBreak"}]}])j",
       R"j([{"t":"Para","c":[{"t":"Str","c":"x"},{"t":"SoftBreak"}]}])j"},
      {Value::Blocks{empty_para}, R"j([{"t":"Plain","c":[]}])j", R"j([{"t":"Para","c":[]}])j"},
      {Value::Func{{}, std::string("f")}, R"j([{"t":"Plain","c":[]}])j", "[]"},
  };
  for (const Row& row : rows) {
    // The conversions run on clones, so the row's value is still whole for the second one and for
    // the failure message.
    EXPECT_EQ(inlines_json(row.value.clone().into_inlines()), row.inlines) << row.value.as_text();
    EXPECT_EQ(blocks_json(row.value.clone().into_blocks()), row.blocks) << row.value.as_text();
  }
}

TEST(TypstValue, StructuralEquality) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  // Numbers compare as IEEE doubles do: NaN differs from itself, and the two zeros are equal.
  EXPECT_FALSE(number(nan).eq(number(nan)));
  EXPECT_TRUE(number(0.0).eq(number(-0.0)));
  EXPECT_FALSE(number(1, "pt").eq(number(1, "em")));
  // The kind is compared too, so the integer 1 is not the float 1, and a string is not the
  // identifier with the same letters.
  EXPECT_FALSE(integer(1).eq(number(1)));
  EXPECT_FALSE(str("a").eq(Value::Ident{"a"}));
  // Parsing "-0" must drop the sign, or there would be two unequal integer zeros.
  EXPECT_TRUE(Value(Value::Int{*Integer::from_str("-0")}).eq(integer(0)));
  std::vector<DictEntry> ab;
  ab.push_back({"a", integer(1)});
  ab.push_back({"b", integer(2)});
  std::vector<DictEntry> ba;
  ba.push_back({"b", integer(2)});
  ba.push_back({"a", integer(1)});
  EXPECT_TRUE(Value(Value::Dict{ab}).eq(Value::Dict{ab}));
  // Entry order is part of a dictionary's equality: the same two pairs swapped are not equal.
  EXPECT_FALSE(Value(Value::Dict{ab}).eq(Value::Dict{ba}));
  std::vector<Arg> args;
  args.emplace_back(std::nullopt, integer(1));
  // Equal arguments are not enough for functions; one that is named and one that holds a closure
  // differ.
  EXPECT_TRUE(Value(Value::Func{args, std::string("f")}).eq(Value::Func{args, std::string("f")}));
  EXPECT_FALSE(Value(Value::Func{args, std::string("f")}).eq(Value::Func{args, Closure{}}));
}

TEST(TypstContent, JoiningAndEdges) {
  auto para = [](std::string_view t) { return ast::Block(ast::Para{words(t)}); };
  ast::Blocks a;
  a.push_back(para("a"));
  ast::Blocks b;
  b.push_back(para("b"));
  // Two paragraphs that meet are joined into one without a space: a and b become neighbouring Str
  // items in a single Para.
  append_content(a, b);
  EXPECT_EQ(blocks_json(a), R"j([{"t":"Para","c":[{"t":"Str","c":"a"},{"t":"Str","c":"b"}]}])j");
  ast::Blocks broken;
  // The closing SoftBreak keeps the paragraphs apart and is itself removed, so the result is two
  // clean Para blocks.
  broken.push_back(para("a\n"));
  append_content(broken, b);
  EXPECT_EQ(blocks_json(broken), R"j([{"t":"Para","c":[{"t":"Str","c":"a"}]},{"t":"Para","c":[{"t":"Str","c":"b"}]}])j");
  ast::Blocks plain;
  plain.push_back(ast::Plain{words("p")});
  // A Plain followed by a Para is not joined, so both blocks remain.
  append_content(plain, b);
  EXPECT_EQ(plain.size(), 2u);

  // Takes the blocks by value, so x can be used again without the padding of the call before.
  auto padded = [&](std::u32string_view source, ast::Blocks blocks) {
    pad_content_edges(blocks, source);
    return blocks_json(blocks);
  };
  ast::Blocks x;
  x.push_back(para("x"));
  EXPECT_EQ(padded(U" x ", x), R"j([{"t":"Para","c":[{"t":"Space"},{"t":"Str","c":"x"},{"t":"Space"}]}])j");
  EXPECT_EQ(padded(U"x", x), R"j([{"t":"Para","c":[{"t":"Str","c":"x"}]}])j");
  // With no block to pad, the white space gets a Plain of its own; an empty source adds nothing.
  EXPECT_EQ(padded(U"\n", {}), R"j([{"t":"Plain","c":[{"t":"SoftBreak"}]}])j");
  EXPECT_EQ(padded(U"", {}), "[]");

  ast::Blocks mixed;
  mixed.push_back(ast::Header{1, ast::Attr{}, words("h")});
  mixed.push_back(para("p"));
  // The empty figure gives no inlines and must not leave a LineBreak behind p either.
  mixed.push_back(ast::Figure{});
  EXPECT_EQ(inlines_json(blocks_to_inlines(mixed)),
            R"j([{"t":"Plain","c":[{"t":"Str","c":"h"},{"t":"LineBreak"},{"t":"Str","c":"p"}]}])j");
  // The offset counts bytes. The second letter takes bytes 1 and 2, so offset 3 has two characters
  // before it, while offset 2 falls inside that letter and gives 0.
  EXPECT_EQ(characters_before("añb", 3), Integer(2));
  EXPECT_EQ(characters_before("añb", 2), Integer(0));
}

TEST(TypstElements, LinksCitationsAndRaw) {
  auto one = [](Value v) { return inlines_json(std::move(v).into_inlines()); };
  // Without a body argument the destination also serves as the link text.
  std::vector<Arg> link;
  link.emplace_back(std::nullopt, str("docs/intro.html"));
  EXPECT_EQ(one(link_call(link)),
            R"j([{"t":"Plain","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"docs/intro.html"}],["docs/intro.html",""]]}]}])j");
  // A label becomes the local target "#intro", and the second positional argument is the text.
  std::vector<Arg> to_label;
  to_label.emplace_back(std::nullopt, Value::Label{"intro"});
  to_label.emplace_back(std::nullopt, Value::Inlines{words("see")});
  EXPECT_EQ(one(link_call(to_label)),
            R"j([{"t":"Plain","c":[{"t":"Link","c":[["",[],[]],[{"t":"Str","c":"see"}],["#intro",""]]}]}])j");
  std::vector<Arg> cite;
  cite.emplace_back(std::nullopt, Value::Label{"knuth"});
  cite.emplace_back("form", str("year"));
  // The form "year" turns into SuppressAuthor, so the citation leaves the author to the
  // surrounding text.
  auto cited = std::get<ast::Cite>(std::get<Value::Inlines>(cite_call(cite).data).inlines.front());
  EXPECT_EQ(cited.citations->front().citationMode, ast::CitationMode::SuppressAuthor);
  std::vector<Arg> raw;
  raw.emplace_back(std::nullopt, str("a = 1"));
  raw.emplace_back("block", Value::Bool{true});
  raw.emplace_back("lang", str("toml"));
  EXPECT_EQ(blocks_json(raw_call(raw).into_blocks()), R"j([{"t":"CodeBlock","c":[["",["toml"],[]],"a = 1"]}])j");
  // Only a real boolean asks for a block: with the integer 1 in its place the result is inline.
  raw[1] = Arg("block", integer(1));
  EXPECT_TRUE(raw_call(raw).is<Value::Inlines>());
  std::vector<Arg> text;
  text.emplace_back(std::nullopt, Value::Inlines{words("x")});
  text.emplace_back("weight", str("bold"));
  EXPECT_EQ(one(text_call(text)), R"j([{"t":"Plain","c":[{"t":"Strong","c":[{"t":"Str","c":"x"}]}]}])j");
  // A lone tab and two spaces plus a tab are both removed whole, and the line without indentation
  // stays as it is.
  std::vector<std::string> lines = dedent("\tx\n  \ty\nx", 4);
  EXPECT_EQ(lines, (std::vector<std::string>{"x", "y", "x"}));
}

TEST(TypstInteger, ParseAndDisplay) {
  struct Row {
    const char* text;
    const char* shown;  // nullptr: no number
  };
  // Leading zeros and a plus sign are accepted. A lone sign, an empty text, an underscore or a
  // leading space makes the parse fail instead of giving 0.
  const Row rows[] = {{"000123", "123"}, {"+5", "5"}, {"-", nullptr},       {"+", nullptr},
                      {"", nullptr},     {"1_000", nullptr}, {" 1", nullptr}, {"-0", "0"},
                      {"1000000000", "1000000000"}, {"-1", "-1"}};
  for (const Row& row : rows) {
    auto parsed = Integer::from_str(row.text);
    if (!row.shown) {
      EXPECT_FALSE(parsed) << row.text;
      continue;
    }
    ASSERT_TRUE(parsed) << row.text;
    EXPECT_EQ(parsed->to_string(), row.shown);
  }
  // Zero has a single form, without the negative flag, which equality relies on.
  EXPECT_FALSE(Integer::from_str("-0")->negative);
  // The magnitude of this value is one more than the largest int64, so code that negates it as an
  // int64 would overflow.
  Integer most_negative(std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(most_negative.to_string(), "-9223372036854775808");
  EXPECT_EQ(most_negative.to_i64(), std::numeric_limits<std::int64_t>::min());
  // This is 2^63. It would fit an unsigned 64-bit number, yet to_usize refuses it, as it does
  // negative values.
  EXPECT_EQ(Integer::from_str("9223372036854775808")->to_usize(), std::nullopt);
  EXPECT_EQ(Integer(-1).to_usize(), std::nullopt);
  // Conversion from a double cuts toward zero, so -2.7 gives -2, and NaN gives 0. Large values
  // keep their full length: 1e300 has 301 digits.
  EXPECT_EQ(Integer::from_f64(-2.7), Integer(-2));
  EXPECT_EQ(Integer::from_f64(std::nan("")), Integer());
  EXPECT_EQ(Integer::from_f64(1e300).to_string().size(), 301u);
  // The accepted range ends between these two exponents; past it the result is empty instead of an
  // ever larger number.
  EXPECT_TRUE(Integer(2).checked_pow(2500));
  EXPECT_FALSE(Integer(2).checked_pow(2501));
  EXPECT_EQ(Integer(0).checked_pow(0), Integer(1));
  EXPECT_EQ(Integer::checked_factorial(0), Integer(1));
  EXPECT_EQ(Integer::checked_factorial(1), Integer(1));
  EXPECT_FALSE(Integer::checked_factorial(100000));
  // Division by zero is reported by an empty result, which the Python comparison below depends on.
  EXPECT_FALSE(Integer(7).divide(Integer()));
}

// The arithmetic against Python's own integers on a generated table.
TEST(TypstInteger, AgreesWithPython) {
  // The fixed seed repeats the same table, so a failing line can be reproduced.
  std::mt19937_64 rng(61);
  auto random_integer = [&] {
    std::string digits = rng() % 2 ? "-" : "";
    // About three numbers in four have at most 19 digits, around the size of an int64; the others
    // may reach 60 and need several limbs or words. Leading zeros can occur and are accepted by
    // both sides.
    std::size_t length = 1 + rng() % (rng() % 4 == 0 ? 60 : 19);
    for (std::size_t i = 0; i < length; ++i) digits.push_back(static_cast<char>('0' + rng() % 10));
    return digits;
  };
  std::vector<std::string> inputs;
  std::vector<std::string> ours;
  for (int i = 0; i < 300; ++i) {
    std::string a = random_integer();
    std::string b = random_integer();
    // Random digits would hardly hit the smallest int64, so the first line sets it.
    if (i == 0) a = "-9223372036854775808";
    Integer x = *Integer::from_str(a);
    Integer y = *Integer::from_str(b);
    // The fields must come in the order of the Python script's list, since whole lines are
    // compared as text.
    std::string line = x.add(y).to_string() + " " + x.subtract(y).to_string() + " " + x.multiply(y).to_string();
    // Quotient and remainder are left out when y is zero, as in the script. Python's own division
    // rounds down, so the script divides absolute values and restores the sign: -7 by 2 gives -3
    // and remainder -1, not -4 and 1.
    if (auto qr = x.divide(y)) line += " " + qr->first.to_string() + " " + qr->second.to_string();
    std::uint32_t exponent = static_cast<std::uint32_t>(rng() % 40);
    // The result is dereferenced unchecked, so exponents below 40, like the factorials below 300,
    // have to stay within the accepted range.
    line += " " + x.checked_pow(exponent)->to_string();
    line += " " + x.greatest_common_divisor(y).to_string();
    std::uint32_t n = static_cast<std::uint32_t>(rng() % 300);
    line += " " + Integer::checked_factorial(n)->to_string();
    line += std::string(" ") + (x < y ? "<" : x == y ? "=" : ">");
    inputs.push_back(a + " " + b + " " + std::to_string(exponent) + " " + std::to_string(n));
    ours.push_back(line);
  }
  std::vector<std::string> theirs = testing::run_python_oracle(R"py(
import math
for d in docs:
    a, b, e, n = (int(x) for x in d.split())
    q = abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1) if b else None
    out = [a + b, a - b, a * b]
    if b:
        out += [q, a - q * b]
    out += [a ** e, math.gcd(a, b), math.factorial(n), "<" if a < b else "=" if a == b else ">"]
    print(" ".join(str(x) for x in out))
)py",
                                                               inputs);
  // No output means that Python could not be run, which skips the test rather than failing it.
  if (theirs.empty()) GTEST_SKIP() << "python3 not available";
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(ours[i], theirs[i]) << inputs[i];
}

}  // namespace
}  // namespace velto_readers::typst

namespace velto_readers::typst {
namespace {

ast::Inline cite(std::string key) { return citation(std::move(key), ast::CitationMode::NormalCitation); }

TEST(TypstPasses, EachPassOnOneList) {
  // The passes share one signature and edit the list in place, so a table of function pointers can
  // drive them.
  struct Row {
    void (*pass)(ast::Inlines&);
    ast::Inlines input;
    const char* output;
  };
  auto list = [](std::initializer_list<ast::Inline> items) {
    ast::Inlines out;
    for (const auto& item : items) out.push_back(item);
    return out;
  };
  const char* one_cite =
      R"j({"t":"Cite","c":[[{"citationId":"a","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"NormalCitation"},"citationNoteNum":0,"citationHash":0}],[{"t":"Str","c":"[a]"}]]})j";
  // Two citations with two Space items between them come out unchanged, separators included.
  std::string two = std::string(R"j([{"t":"Plain","c":[)j") + one_cite + R"j(,{"t":"Space"},{"t":"Space"},)j" +
                    std::string(one_cite) + "]}]";
  // A Space after the last citation must not be swallowed while looking for another one to merge.
  std::string trailing = std::string(R"j([{"t":"Plain","c":[)j") + one_cite + R"j(,{"t":"Space"}]}])j";
  // An empty Str disappears between two texts but stays when it has no text to join. In a run of
  // separators a SoftBreak wins over the Spaces around it; a run of Spaces alone shrinks to one.
  Row rows[] = {
      {merge_text_runs, list({ast::Str{"a"}, ast::Str{""}, ast::Str{"b"}}), R"j([{"t":"Plain","c":[{"t":"Str","c":"ab"}]}])j"},
      {merge_text_runs, list({ast::Space{}, ast::Str{""}}), R"j([{"t":"Plain","c":[{"t":"Space"},{"t":"Str","c":""}]}])j"},
      {collapse_separators, list({ast::Space{}, ast::SoftBreak{}, ast::Space{}}), R"j([{"t":"Plain","c":[{"t":"SoftBreak"}]}])j"},
      {collapse_separators, list({ast::Space{}, ast::Space{}, ast::Space{}}), R"j([{"t":"Plain","c":[{"t":"Space"}]}])j"},
      {merge_citations, list({cite("a"), ast::Space{}, ast::Space{}, cite("a")}), two.c_str()},
      {merge_citations, list({cite("a"), ast::Space{}}), trailing.c_str()},
  };
  for (Row& row : rows) {
    row.pass(row.input);
    EXPECT_EQ(inlines_json(row.input), row.output);
  }
  // A single Space or nothing at all between citations lets them merge: a, b and c end up in one
  // Cite, and the Space is gone.
  ast::Inlines merged = list({cite("a"), ast::Space{}, cite("b"), cite("c")});
  merge_citations(merged);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(std::get<ast::Cite>(merged[0]).citations->size(), 3u);
  // A SoftBreak is not skipped like a Space, so all three items remain.
  ast::Inlines broken = list({cite("a"), ast::SoftBreak{}, cite("b")});
  merge_citations(broken);
  EXPECT_EQ(broken.size(), 3u);
}

}  // namespace
}  // namespace velto_readers::typst
