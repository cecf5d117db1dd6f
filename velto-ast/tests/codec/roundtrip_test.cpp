/*
 * Checks that a document survives the trip through its JSON text, and that copying and comparing
 * agree with that text. Gen draws every choice from one seeded generator, and its mutually
 * recursive builders pass on a falling depth until only leaves remain. Each generated document
 * goes through to_json and from_json, then both the values and the rewritten text are compared.
 * Two hand-built inputs cover nesting far beyond what Gen reaches.
 */
#include <gtest/gtest.h>

#include <random>

#include "velto-ast/src/codec/codec.hpp"

using namespace velto_ast::ast;

namespace {

// Builds pseudo-random documents touching every variant, to depth `depth`.
class Gen {
 public:
  // A seed gives the same document only within one build: the standard leaves the distribution's
  // algorithm, and the evaluation order of arguments such as text() and meta(3), to the
  // implementation.
  explicit Gen(unsigned seed) : rng_(seed) {}

  Document document() {
    Document doc;
    doc.api_version = ApiVersion{{1, 23, 1, pick(5)}};
    doc.meta.emplace(text(), meta(3));
    doc.meta.emplace(text(), meta(3));
    doc.blocks = blocks(4);
    return doc;
  }

 private:
  // Yields 0 to n - 1. n must be at least 1, since n - 1 is unsigned and would wrap for zero.
  unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
  // Joins zero to five pieces, so empty strings occur too. Some pieces must be escaped in JSON
  // (quote, backslash, newline, \x01), others may stay raw (multi-byte UTF-8, \x7f). The bound in
  // pick(10) must follow the length of parts.
  Text text() {
    static const char* parts[] = {"a", "é", "\"", "\\", "\n", "\x01", "→", " ", "x/y", "\x7f"};
    Text t;
    for (unsigned i = pick(6); i > 0; --i) t += parts[pick(10)];
    return t;
  }
  std::int64_t integer() {
    static const std::int64_t vals[] = {0, 1, -3, 42, INT64_MIN, INT64_MAX};
    return vals[pick(6)];
  }
  Attr attr() {
    if (pick(2)) return Attr{};
    return make_attr(text(), {text()}, {{text(), text()}});
  }
  Target target() { return Target{text(), text()}; }
  Inlines inlines(int depth) {
    Inlines out;
    for (unsigned i = pick(4); i > 0; --i) out.push_back(inline_(depth));
    return out;
  }
  Blocks blocks(int depth) {
    Blocks out;
    for (unsigned i = pick(4); i > 0; --i) out.push_back(block(depth));
    return out;
  }
  std::vector<Blocks> block_lists(int depth) {
    std::vector<Blocks> out;
    for (unsigned i = pick(3); i > 0; --i) out.push_back(blocks(depth));
    return out;
  }
  Caption caption(int depth) {
    Caption c;
    // Unset and set-but-empty are different values, written as null and [], and must stay apart on
    // the way back.
    if (pick(2)) c.short_caption = inlines(depth);
    c.blocks = blocks(depth);
    return c;
  }
  std::vector<Row> rows(int depth) {
    std::vector<Row> out;
    for (unsigned i = pick(3); i > 0; --i) {
      Row r{attr(), {}};
      for (unsigned j = pick(3); j > 0; --j)
        r.cells.push_back(Cell{attr(), Alignment(pick(4)), integer(), integer(), blocks(depth)});
      out.push_back(std::move(r));
    }
    return out;
  }
  // The nested cases build their children with d, one less than depth, so the recursion ends at a
  // Str. The case labels plus the default must match the bound in pick(20).
  Inline inline_(int depth) {
    if (depth <= 0) return Str{text()};
    const int d = depth - 1;
    switch (pick(20)) {
      case 0: return Str{text()};
      case 1: return Inline::Emph(inlines(d));
      case 2: return Inline::Underline(inlines(d));
      case 3: return Inline::Strong(inlines(d));
      case 4: return Inline::Strikeout(inlines(d));
      case 5: return Inline::Superscript(inlines(d));
      case 6: return Inline::Subscript(inlines(d));
      case 7: return Inline::SmallCaps(inlines(d));
      case 8: return Quoted{QuoteType(pick(2)), inlines(d)};
      case 9: {
        Cite c;
        c.citations->push_back(
            Citation{text(), inlines(d), inlines(d), CitationMode(pick(3)), integer(), integer()});
        c.content = inlines(d);
        return c;
      }
      case 10: return Code{attr(), text()};
      case 11: return Space{};
      case 12: return SoftBreak{};
      case 13: return LineBreak{};
      case 14: return Math{MathType(pick(2)), text()};
      case 15: return RawInline{Format{text()}, text()};
      case 16: return Link{attr(), inlines(d), target()};
      case 17: return Image{attr(), inlines(d), target()};
      case 18: return Note{blocks(d)};
      default: return Span{attr(), inlines(d)};
    }
  }
  Block block(int depth) {
    if (depth <= 0) return Plain{inlines(0)};
    const int d = depth - 1;
    switch (pick(14)) {
      case 0: return Plain{inlines(d)};
      case 1: return Para{inlines(d)};
      case 2: return LineBlock{{inlines(d), inlines(d)}};
      case 3: return CodeBlock{attr(), text()};
      case 4: return RawBlock{Format{text()}, text()};
      case 5: return BlockQuote{blocks(d)};
      case 6:
        return OrderedList{
            ListAttributes{integer(), ListNumberStyle(pick(7)), ListNumberDelim(pick(4))},
            block_lists(d)};
      case 7: return BulletList{block_lists(d)};
      case 8: return DefinitionList{{DefinitionItem{inlines(d), block_lists(d)}}};
      case 9: return Header{integer(), attr(), inlines(d)};
      case 10: return HorizontalRule{};
      case 11: {
        // Finite values only: the writer turns infinities and NaN into null, which carries no
        // number to read back. 0.1 + 0.2 needs 17 significant digits to return as the same double.
        static const double widths[] = {0.5, 1.0, 0.1 + 0.2, 1e-7, 123456.789, 1e300};
        Table t;
        t.attr = attr();
        t.caption = caption(d);
        t.col_specs.push_back(ColSpec{Alignment(pick(4)), ColWidth{}});
        t.col_specs.push_back(ColSpec{Alignment(pick(4)), ColWidth{widths[pick(6)]}});
        t.head = TableHead{attr(), rows(d)};
        t.bodies.push_back(TableBody{attr(), integer(), rows(d), rows(d)});
        t.foot = TableFoot{attr(), rows(d)};
        return TableBlock{std::move(t)};
      }
      case 12: return Figure{attr(), caption(d), blocks(d)};
      default: return Div{attr(), blocks(d)};
    }
  }
  std::mt19937 rng_;

 public:
  MetaValue meta(int depth) {
    // At depth 0 the choice narrows to cases 2 and 3, which hold no nested values; above that, all
    // six can come up.
    const unsigned k = depth <= 0 ? 2 + pick(2) : pick(6);
    switch (k) {
      case 0: {
        MetaMap m;
        m.entries.emplace(text(), meta(depth - 1));
        m.entries.emplace(text(), meta(depth - 1));
        return m;
      }
      case 1: return MetaList{{meta(depth - 1), meta(depth - 1)}};
      case 2: return MetaBool{pick(2) == 1};
      case 3: return MetaString{text()};
      case 4: return MetaInlines{inlines(depth)};
      default: return MetaBlocks{blocks(depth)};
    }
  }
};

}  // namespace

TEST(JsonRoundTrip, GeneratedCorpusReadsBackEqual) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    Gen gen(seed);
    const Document doc = gen.document();
    auto json = velto_ast::codec::to_json(doc);
    ASSERT_TRUE(json);
    auto back = velto_ast::codec::from_json(*json);
    ASSERT_TRUE(back) << back.error().message() << "\n" << *json;
    EXPECT_EQ(*back, doc) << "seed " << seed;
    EXPECT_EQ(*velto_ast::codec::to_json(*back), *json);
    // The model's own copy and comparison, checked against the text form.
    const Document copy = doc;
    EXPECT_EQ(*velto_ast::codec::to_json(copy), *json);
    // Seeds 1001 to 1200 never overlap the loop's 1 to 200, yet different seeds may still draw
    // equal documents. The next check therefore asks that value equality and text equality agree,
    // not that the documents differ.
    const Document other = Gen(seed + 1000).document();
    EXPECT_EQ(copy == other, *velto_ast::codec::to_json(other) == *json);
    EXPECT_FALSE(copy != doc);
  }
}

// A million levels, each stage on the ordinary stack of the test thread:
// reading, copying, comparing, writing and destroying continue on fresh
// segments or work iteratively.
TEST(JsonRoundTrip, MillionLevelsDeep) {
  constexpr int kDepth = 1'000'000;
  std::string json = R"({"rizozi-api-version":[1,23,1,2],"meta":{},"blocks":[)";
  // Each level takes 23 bytes here and 2 in the closing loop, about 25 MB in all. The layout must
  // be exactly the writer's compact form, because the output is compared with this string at the
  // end.
  for (int i = 0; i < kDepth; ++i) json += R"({"t":"BlockQuote","c":[)";
  json += R"({"t":"Para","c":[{"t":"Str","c":"deep"}]})";
  for (int i = 0; i < kDepth; ++i) json += "]}";
  json += "]}";

  auto doc = velto_ast::codec::from_json(json);
  ASSERT_TRUE(doc) << doc.error().message();
  Document copy = *doc;
  EXPECT_TRUE(copy == *doc);
  // Change the innermost text: the comparison must walk all the way down.
  Block* b = &copy.blocks[0];
  while (auto* q = std::get_if<BlockQuote>(b)) b = &q->content[0];
  std::get<Str>(std::get<Para>(*b).content[0]).text = "other";
  EXPECT_FALSE(copy == *doc);
  // Written after the edit to copy, so a match with the input also shows that the edit did not
  // reach doc.
  auto out = velto_ast::codec::to_json(*doc);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, json);
}

// The 200,000 nested arrays sit under an extra key of the Para, so the reader has to get past them
// without exhausting the stack. The input also has an empty version list and no "meta"; only
// success is checked.
TEST(JsonRoundTrip, DeepSkippedValue) {
  std::string json = R"({"rizozi-api-version":[],"blocks":[{"t":"Para","c":[],"x":)";
  json += std::string(200'000, '[') + std::string(200'000, ']') + "}]}";
  EXPECT_TRUE(velto_ast::codec::from_json(json));
}
