// The native writer's output reads back through the native reader to the
// same document, as a block list and in the standalone form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/native/native.hpp"
#include "velto-writers/src/native/native.hpp"
#include "velto/src/convert.hpp"

namespace velto {
namespace {

namespace ast = velto_ast::ast;

// Adds commas but no brackets; callers supply those. An empty list gives an empty string, which is
// how row({}) below becomes a row without cells.
std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& i : items) {
    if (!out.empty()) out += ',';
    out += i;
  }
  return out;
}

// A corpus as JSON: every block and inline constructor, every value of every
// enumeration, every table part and every metadata value.
std::string corpus_blocks() {
  // Covers an identifier, two classes, and one key with a value beside one with an empty value.
  const std::string attr = R"(["id",["a","b"],[["k","v"],["k2",""]]])";
  const std::string none = R"(["",[],[]])";
  // After JSON decoding the text holds an accented letter, a tab, a quote, and a backslash
  // followed by the digit 7. The last two must come back as two characters, not as a numeric
  // escape.
  const std::string str = R"({"t":"Str","c":"w\u00e9\t\"\\7"})";
  // In the Code entry U+000E is followed by "H". Haskell string syntax names that control \SO and
  // U+0001 \SOH, so the two characters have to be kept apart in the text form.
  std::vector<std::string> inlines = {
      str,
      R"({"t":"Space"})",
      R"({"t":"SoftBreak"})",
      R"({"t":"LineBreak"})",
      R"({"t":"Code","c":[)" + attr + R"(,"c\u000e\u0048"]})",
      R"({"t":"RawInline","c":["tex","\\x"]})",
      R"({"t":"Link","c":[)" + attr + R"(,[)" + str + R"(],["http://u/?a=1&b","t"]]})",
      R"({"t":"Image","c":[)" + none + R"(,[],["i.png",""]]})",
      R"({"t":"Note","c":[{"t":"Para","c":[)" + str + R"(]}]})",
      R"({"t":"Span","c":[)" + attr + R"(,[]]})",
  };
  // These seven share one shape, a tag with a list of inlines, so only the name changes.
  for (const char* styled :
       {"Emph", "Underline", "Strong", "Strikeout", "Superscript", "Subscript", "SmallCaps"})
    inlines.push_back(R"({"t":")" + std::string(styled) + R"(","c":[)" + str + "]}");
  for (const char* q : {"SingleQuote", "DoubleQuote"})
    inlines.push_back(R"({"t":"Quoted","c":[{"t":")" + std::string(q) + R"("},[]]})");
  for (const char* m : {"InlineMath", "DisplayMath"})
    inlines.push_back(R"({"t":"Math","c":[{"t":")" + std::string(m) + R"("},"x^2"]})");
  std::vector<std::string> citations;
  // Runs through -2, -1 and 0, giving negative and zero note numbers with hashes 2000, 1000 and 0.
  // It also makes the three citation ids distinct.
  std::int64_t n = -2;
  for (const char* mode : {"AuthorInText", "SuppressAuthor", "NormalCitation"}) {
    citations.push_back(R"({"citationId":"k)" + std::to_string(n) + R"(","citationPrefix":[)" + str +
                        R"(],"citationSuffix":[{"t":"Space"}],"citationMode":{"t":")" + mode +
                        R"("},"citationNoteNum":)" + std::to_string(n) +
                        R"(,"citationHash":)" + std::to_string(-n * 1000) + "}");
    ++n;
  }
  inlines.push_back(R"({"t":"Cite","c":[[)" + join(citations) + R"(],[)" + str + "]]}");
  const std::string all_inlines = "[" + join(inlines) + "]";

  // Besides one of each kind, the list seeks out edges: empty items and definitions, header levels
  // of -3 and the largest 64-bit signed integer, and a figure caption with its short form present
  // in one and null in the other.
  std::vector<std::string> blocks = {
      R"({"t":"Plain","c":)" + all_inlines + "}",
      R"({"t":"Para","c":)" + all_inlines + "}",
      R"({"t":"LineBlock","c":[[)" + str + R"(],[]]})",
      R"({"t":"CodeBlock","c":[)" + attr + R"(,"line\n\tline"]})",
      R"({"t":"RawBlock","c":["html","<b>"]})",
      R"({"t":"BlockQuote","c":[{"t":"HorizontalRule"}]})",
      R"({"t":"BulletList","c":[[{"t":"Plain","c":[]}],[]]})",
      R"({"t":"DefinitionList","c":[[[)" + str + R"(],[[{"t":"Para","c":[]}],[]]],[[],[]]]})",
      R"({"t":"Header","c":[-3,)" + attr + R"(,[)" + str + "]]}",
      R"({"t":"Header","c":[9223372036854775807,)" + none + R"(,[]]})",
      R"({"t":"HorizontalRule"})",
      R"({"t":"Figure","c":[)" + attr + R"(,[[)" + str + R"(],[{"t":"Plain","c":[]}]],[{"t":"Para","c":[]}]]})",
      R"({"t":"Figure","c":[)" + none + R"(,[null,[]],[]]})",
      R"({"t":"Div","c":[)" + attr + R"(,[{"t":"Div","c":[)" + none + R"(,[]]}]]})",
  };
  const char* styles[] = {"DefaultStyle", "Example",    "Decimal",   "LowerRoman",
                          "UpperRoman",   "LowerAlpha", "UpperAlpha"};
  const char* delims[] = {"DefaultDelim", "Period", "OneParen", "TwoParens"};
  // Seven lists cover each style once, while i % 4 cycles through the delimiters. Start numbers
  // run from -10 to 32 in steps of 7, so negative ones are included.
  for (int i = 0; i < 7; ++i)
    blocks.push_back(R"({"t":"OrderedList","c":[[)" + std::to_string(i * 7 - 10) + R"(,{"t":")" +
                     styles[i] + R"("},{"t":")" + delims[i % 4] +
                     R"("}],[[{"t":"Plain","c":[]}]]]})");

  // Builds a cell from its attributes, alignment, row span, column span and one Plain block. The
  // spans are not checked here, which lets the table below use -1 and 0.
  auto cell = [&](const char* align, int rows, int cols) {
    return "[" + attr + R"(,{"t":")" + align + R"("},)" + std::to_string(rows) + "," +
           std::to_string(cols) + R"(,[{"t":"Plain","c":[)" + str + "]}]]";
  };
  auto row = [&](std::vector<std::string> cells) { return "[" + attr + ",[" + join(cells) + "]]"; };
  // Columns try an ordinary width, a negative zero, a very small one and the default. After the
  // header come two bodies, the first with 2 row-head columns, its own header row and a row
  // without cells, the second entirely empty; a footer row ends the table.
  const std::string table =
      R"({"t":"Table","c":[)" + attr + R"(,[[],[{"t":"Para","c":[]}]],[[{"t":"AlignLeft"},{"t":"ColWidth","c":0.25}],[{"t":"AlignRight"},{"t":"ColWidth","c":-0.0}],[{"t":"AlignCenter"},{"t":"ColWidth","c":1.0e-9}],[{"t":"AlignDefault"},{"t":"ColWidthDefault"}]],)" +
      "[" + attr + ",[" + row({cell("AlignLeft", 1, 2), cell("AlignDefault", -1, 0)}) + "]]," +
      "[[" + attr + ",2,[" + row({cell("AlignRight", 2, 1)}) + "],[" + row({}) + "," +
      row({cell("AlignCenter", 1, 1)}) + "]],[" + none + ",0,[],[]]]," + "[" + attr + ",[" +
      row({cell("AlignLeft", 1, 1)}) + "]]]}";
  blocks.push_back(table);
  return "[" + join(blocks) + "]";
}

std::string corpus_meta() {
  // The keys include an empty one and a non-ASCII one, and the containers include an empty list
  // and an empty map nested in others.
  return R"({"":{"t":"MetaString","c":""},"b":{"t":"MetaBool","c":true},"f":{"t":"MetaBool","c":false},)"
         R"("list":{"t":"MetaList","c":[{"t":"MetaString","c":"s"},{"t":"MetaList","c":[]}]},)"
         R"("map":{"t":"MetaMap","c":{"z":{"t":"MetaInlines","c":[{"t":"Str","c":"z"}]},"a":{"t":"MetaMap","c":{}}}},)"
         R"("blocks":{"t":"MetaBlocks","c":[{"t":"Para","c":[{"t":"Str","c":"p"}]}]},)"
         R"("\u00e4":{"t":"MetaInlines","c":[]}})";
}

ast::Document from_json(std::string_view blocks, std::string_view meta) {
  auto doc = velto_ast::codec::from_json(R"({"rizozi-api-version":[1,23,1,2],"meta":)" +
                                         std::string(meta) + R"(,"blocks":)" +
                                         std::string(blocks) + "}");
  EXPECT_TRUE(doc) << doc.error().message();
  // A parse failure is reported and then replaced by an empty document, so the caller continues
  // without touching a missing value.
  return doc ? std::move(*doc) : ast::Document{};
}

// Goes through both output forms, because they carry different amounts: the plain form is only a
// block list, while the standalone form must restore the metadata as well. A failed ASSERT leaves
// this helper, not the test that called it.
void expect_round_trip(const ast::Document& doc) {
  const velto_writers::native::NativeWriter writer;
  const velto_readers::native::NativeReader reader;
  auto text = writer.write(doc, velto_core::WriterOptions{});
  ASSERT_TRUE(text) << text.error().message();
  auto back = reader.read(*text, velto_core::ReaderOptions{});
  ASSERT_TRUE(back) << back.error().message();
  // The block list has no place for metadata, so the reader must return none even when the source
  // document had some.
  EXPECT_TRUE(back->meta.empty());
  EXPECT_TRUE(back->blocks == doc.blocks) << *text;

  auto whole = writer.standalone_document(doc, velto_core::WriterOptions{});
  // There are two layers to check, the result and the value inside it, before the double
  // dereference below.
  ASSERT_TRUE(whole && *whole);
  auto back_whole = reader.read(**whole, velto_core::ReaderOptions{});
  ASSERT_TRUE(back_whole) << back_whole.error().message();
  EXPECT_TRUE(*back_whole == doc) << **whole;
}

TEST(NativeRoundTrip, EveryConstructorAndValue) {
  const ast::Document doc = from_json(corpus_blocks(), corpus_meta());
  // An empty document would round-trip trivially, so this makes sure the corpus really was parsed;
  // it holds 22 blocks.
  ASSERT_GT(doc.blocks.size(), 20u);
  expect_round_trip(doc);
  // A metadata-free document and the single-block and inline forms.
  expect_round_trip(from_json("[]", "{}"));
}

TEST(NativeRoundTrip, EveryScalarValueInAStr) {
  std::string text;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not scalar values and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    velto_ast::unicode::append_utf8(text, c);
    // Digits after every escape kind, and "H" after each control.
    if (c % 97 == 0) text += "7H";
  }
  ast::Document doc;
  ast::Inlines inlines;
  inlines.push_back(ast::Str{text});
  doc.blocks.push_back(ast::Para{std::move(inlines)});
  // All the scalar values sit in one Str, so a failure prints the complete text.
  expect_round_trip(doc);
}

TEST(NativeRoundTrip, ThroughThePipeline) {
  // The standalone form ignores any template.
  velto_core::WriterOptions options;
  options.standalone = true;
  options.template_text = std::make_shared<const std::string>("$body$ and nothing else");
  auto out = convert("native", "native", velto_core::as_bytes("[ Str \"a\" ]"), {}, options);
  ASSERT_TRUE(out) << out.error().message();
  // The input is a bare list of inlines, which the reader wraps in a Plain block. Nothing of the
  // template shows up, and the standalone form ends with a line feed, unlike the body form below.
  EXPECT_EQ(std::get<std::string>(*out),
            "Rizozi Meta { unMeta = fromList [] } [ Plain [ Str \"a\" ] ]\n");
  // A single inline without brackets is accepted too and gives the same one-block document.
  auto body = convert("native", "native", velto_core::as_bytes("Str \"a\""), {}, {});
  ASSERT_TRUE(body);
  EXPECT_EQ(std::get<std::string>(*body), "[ Plain [ Str \"a\" ] ]");
  // The leading Str makes this a list of inlines, so the Para after it is rejected as an unknown
  // inline rather than read as a block.
  auto bad = convert("native", "json", velto_core::as_bytes("[ Str \"a\" , Para [] ]"), {}, {});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "I/O error: unknown inline 'Para'");
}

}  // namespace
}  // namespace velto
