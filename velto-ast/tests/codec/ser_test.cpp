/*
 * Pins the writer's output byte for byte. The small helpers run a single node through the writer
 * into an empty string, and table-driven cases compare the result with literal JSON: escapes, node
 * shapes, key order and number layout. The last test goes the other way round, reading a text,
 * writing it again and checking the size computed in advance against the bytes produced.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/codec/ser.hpp"

using namespace velto_ast::ast;
namespace ser = velto_ast::codec::ser;

namespace {

std::string block_json(Block b) {
  std::string out;
  ser::write_block(out, b);
  return out;
}

std::string inline_json(Inline i) {
  std::string out;
  ser::write_inline(out, i);
  return out;
}

// The rest stays at its defaults, so the expected JSON also shows how an empty attribute, caption,
// head, body list and foot are written.
Table one_column_table(ColWidth width) {
  Table t;
  t.col_specs.push_back(ColSpec{Alignment::AlignLeft, width});
  return t;
}

}  // namespace

TEST(JsonWriter, EmptyDocumentIsTheCompactTopLevelObject) {
  auto out = velto_ast::codec::to_json(Document{});
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[]})");
  EXPECT_EQ(out->size(), 55u);
}

TEST(JsonWriter, EscapesOnlyQuoteBackslashAndControls) {
  EXPECT_EQ(inline_json(Str{"\"\\\t\n\x01\x1b\x7f/é→"}),
            "{\"t\":\"Str\",\"c\":\"\\\"\\\\\\t\\n\\u0001\\u001b\x7f/é→\"}");
  std::string nul;
  // The explicit length 4 is needed because the text starts with a NUL; without it the view would
  // be empty.
  ser::write_string(nul, std::string_view("\0\b\f\r", 4));
  EXPECT_EQ(nul, R"("\u0000\b\f\r")");
}

TEST(JsonWriter, NodeShapes) {
  struct Case {
    Block block;
    const char* json;
  };
  Header h;
  h.level = 2;
  OrderedList ol;
  ol.list_attributes = ListAttributes{-3, ListNumberStyle::LowerRoman, ListNumberDelim::OneParen};
  // One item holding no blocks, written as [[]], as opposed to no items, [].
  ol.items.push_back(Blocks{});
  Inlines quoted;
  quoted.push_back(Quoted{QuoteType::DoubleQuote, {}});
  quoted.push_back(Space{});
  // The minimum is spelled as a subtraction because 9223372036854775808 does not fit a long long
  // before the minus sign applies.
  Citation cit{"doe", {}, {}, CitationMode::AuthorInText, 1, -9223372036854775807LL - 1};
  Inlines cite;
  cite.push_back(Cite{{cit}, {}});
  Figure fig;
  // A short caption that is present but empty gives [[],[]] below, while the table's absent one
  // gives [null,[]].
  fig.caption = Caption{Inlines{}, {}};
  // Rules the cases pin down: a node without content has no "c" key, enum values become objects
  // with only a "t", a Format is a bare string, and an empty attribute is still written in full as
  // ["",[],[]].
  const Case cases[] = {
      {HorizontalRule{}, R"({"t":"HorizontalRule"})"},
      {h, R"({"t":"Header","c":[2,["",[],[]],[]]})"},
      {ol, R"({"t":"OrderedList","c":[[-3,{"t":"LowerRoman"},{"t":"OneParen"}],[[]]]})"},
      {Para{quoted},
       R"({"t":"Para","c":[{"t":"Quoted","c":[{"t":"DoubleQuote"},[]]},{"t":"Space"}]})"},
      {Plain{cite},
       R"({"t":"Plain","c":[{"t":"Cite","c":[[{"citationId":"doe","citationPrefix":[],"citationSuffix":[],"citationMode":{"t":"AuthorInText"},"citationNoteNum":1,"citationHash":-9223372036854775808}],[]]}]})"},
      {CodeBlock{make_attr("id", {"a", "b"}, {{"k", "v"}}), "x"},
       R"({"t":"CodeBlock","c":[["id",["a","b"],[["k","v"]]],"x"]})"},
      {RawBlock{Format{"html"}, "<br>"}, R"({"t":"RawBlock","c":["html","<br>"]})"},
      {fig, R"({"t":"Figure","c":[["",[],[]],[[],[]],[]]})"},
      {TableBlock{one_column_table(ColWidth{})},
       R"({"t":"Table","c":[["",[],[]],[null,[]],[[{"t":"AlignLeft"},{"t":"ColWidthDefault"}]],[["",[],[]],[]],[],[["",[],[]],[]]]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(block_json(c.block), c.json);
}

// "alpha" goes in first but "Zeta" is written first, since Z is byte 0x5A and a is 0x61.
TEST(JsonWriter, MetadataKeysInByteOrder) {
  Document doc;
  doc.meta.emplace("alpha", MetaBool{true});
  doc.meta.emplace("Zeta", MetaString{"z"});
  EXPECT_EQ(ser::write_document_string(doc),
            R"({"rizozi-api-version":[1,23,1,2],"meta":{"Zeta":{"t":"MetaString","c":"z"},)"
            R"("alpha":{"t":"MetaBool","c":true}},"blocks":[]})");
}

TEST(JsonWriter, WidthLayout) {
  struct Case {
    double value;
    const char* text;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Plain decimals run from 0.00001 up to 1e15, and whole numbers there end in ".0"; 0.000001 and
  // 1e16 already switch to an exponent, without ".0". Digits are the fewest that restore the
  // double, so 123456789012345678.0 becomes 1.2345678901234568e17. Negative zero keeps its sign,
  // and values JSON cannot express become null.
  const Case cases[] = {
      {0.0, "0.0"},       {-0.0, "-0.0"},      {1.0, "1.0"},         {100.0, "100.0"},
      {12.5, "12.5"},     {0.5, "0.5"},        {0.25, "0.25"},       {0.00001, "0.00001"},
      {0.000001, "1e-6"}, {1e-7, "1e-7"},      {1.5e-7, "1.5e-7"},   {1e16, "1e16"},
      {1e15, "1000000000000000.0"},            {-2.5, "-2.5"},       {0.1 + 0.2, "0.30000000000000004"},
      {1.7976931348623157e308, "1.7976931348623157e308"},          {inf, "null"},
      {std::nan(""), "null"}, {123456789012345678.0, "1.2345678901234568e17"},
  };
  for (const Case& c : cases) {
    std::string out;
    ser::write_width(out, c.value);
    EXPECT_EQ(out, c.text) << c.value;
  }
}

// The text is sized before it is written: the count must match the bytes
// for every kind of node, escape and number layout.
TEST(JsonWriter, CountedSizeIsTheWrittenSize) {
  // Each text must already be in the writer's own form, because it is compared with the output as
  // well as measured. A new case with extra blanks or another spelling of a number would fail
  // there.
  const char* const cases[] = {
      R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[]})",
      R"({"rizozi-api-version":[1,23,1,2],"meta":{"a\"b":{"t":"MetaList","c":[{"t":"MetaBool","c":false},)"
      R"({"t":"MetaString","c":"q\"\\\u0001\u001f\b\t\n\f\r"},{"t":"MetaInlines","c":[{"t":"Space"}]},)"
      R"({"t":"MetaBlocks","c":[{"t":"Para","c":[{"t":"Str","c":"é"}]}]},)"
      R"({"t":"MetaMap","c":{"k":{"t":"MetaBool","c":true}}}]}},"blocks":[]})",
      R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"Table","c":[["t",["c"],[["k","v"]]],)"
      R"([null,[]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":0.25}],[{"t":"AlignRight"},{"t":"ColWidth","c":1.5e-7}],)"
      R"([{"t":"AlignCenter"},{"t":"ColWidth","c":1e16}],[{"t":"AlignDefault"},{"t":"ColWidth","c":1000000000000000.0}],)"
      R"([{"t":"AlignDefault"},{"t":"ColWidth","c":0.00001}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],)"
      R"([["",[],[]],[]],[[["",[],[]],2,[],[[["",[],[]],[[["",[],[]],{"t":"AlignDefault"},1,12,)"
      R"([{"t":"Plain","c":[{"t":"Str","c":"x\ty"}]}]]]]]]],[["",[],[]],[]]]}]})",
      R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[{"t":"Para","c":[{"t":"Cite","c":[[)"
      R"({"citationId":"c","citationPrefix":[],"citationSuffix":[{"t":"Str","c":"p"}],)"
      R"("citationMode":{"t":"NormalCitation"},"citationNoteNum":3,"citationHash":4294967295}],)"
      R"([{"t":"Str","c":"[@c]"}]]},{"t":"Link","c":[["",[],[]],[],["u\\","t"]]}]}]})",
  };
  for (const char* text : cases) {
    auto doc = velto_ast::codec::from_json(text);
    ASSERT_TRUE(doc) << text;
    const std::string out = ser::write_document_string(*doc);
    EXPECT_EQ(out, text);
    EXPECT_EQ(ser::document_text_size(*doc), out.size()) << text;
  }
}
