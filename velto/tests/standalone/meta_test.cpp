/*
 * Checks how metadata becomes template values, JSON and plain text. One group of functions renders
 * fields through a writer and fails as soon as the writer does. The other, plain_meta and its
 * relatives, takes no writer: it strips the formatting itself and answers with an empty result for
 * fields that aren't text.
 */
#include "velto/src/standalone/meta.hpp"

#include <gtest/gtest.h>

#include "velto/tests/support/test_writer.hpp"

namespace velto::standalone {
namespace {

namespace ast = velto_ast::ast;
using velto_core::tmpl::Value;
using velto_core::tmpl::ValueList;
using velto_core::tmpl::ValueMap;
using velto_test::paras;
using velto_test::words;

ast::MetaValue inlines_of(ast::Inlines in) { return ast::MetaInlines{std::move(in)}; }

// The test writer renders emphasis as *text*, so a result with stars shows that the field went
// through the writer, and one without them that formatting was stripped.
ast::MetaValue emphasised(const char* text) {
  ast::Inlines in;
  in.push_back(ast::Emph{words(text)});
  return inlines_of(std::move(in));
}

// Without a suffix a field made of blocks must fit inline: one paragraph gives "p", two give an
// empty string. With a suffix, blocks are rendered in full and the suffix is appended, except to
// empty blocks, which stay empty. Lists and maps hand the suffix down, so in the map "b" becomes
// "p\n\n" while the inline "k" gets nothing added.
TEST(MetaToValue, RendersEachKindThroughTheWriter) {
  const velto_test::TestWriter writer;
  const velto_core::WriterOptions options;
  struct Case {
    const char* name;
    ast::MetaValue value;
    std::optional<std::string_view> suffix;
    Value expected;
  };
  ast::MetaList list;
  list.items.push_back(ast::MetaBool{true});
  list.items.push_back(ast::MetaString{"s"});
  ast::MetaMap map;
  map.entries.emplace("k", emphasised("e"));
  map.entries.emplace("b", ast::MetaBlocks{paras({"p"})});
  ValueMap expected_map{{"k", "*e*"}, {"b", "p\n\n"}};
  Case cases[] = {
      {"string", ast::MetaString{"a b"}, std::nullopt, "a b"},
      {"empty string", ast::MetaString{""}, std::nullopt, ""},
      {"inlines", emphasised("x"), std::nullopt, "*x*"},
      {"bool", ast::MetaBool{false}, std::nullopt, false},
      {"one para, no suffix", ast::MetaBlocks{paras({"p"})}, std::nullopt, "p"},
      {"two paras, no suffix", ast::MetaBlocks{paras({"p", "q"})}, std::nullopt, ""},
      {"two paras, suffix", ast::MetaBlocks{paras({"p", "q"})}, "\n\n", "p\n\nq\n\n"},
      {"empty blocks, suffix", ast::MetaBlocks{}, "\n\n", ""},
      {"list", ast::MetaValue(list), std::nullopt, ValueList{true, "s"}},
      {"map", ast::MetaValue(map), "\n\n", expected_map},
  };
  for (const auto& c : cases) {
    auto got = meta_to_value(c.value, writer, options, c.suffix);
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

// One call yields the template value with the first suffix and the JSON with the second. Two
// paragraphs therefore end in "\n\n" on the left and "\n" on the right, while strings, booleans
// and empty blocks don't change with the suffix.
TEST(MetaToValuePair, BlocksGetTheirOwnSuffixOnEachSide) {
  const velto_test::TestWriter writer;
  ast::MetaMap map;
  map.entries.emplace("b", ast::MetaBlocks{paras({"p", "q"})});
  map.entries.emplace("e", ast::MetaBlocks{});
  map.entries.emplace("s", ast::MetaString{"t"});
  ast::MetaList list;
  list.items.push_back(ast::MetaValue(map));
  list.items.push_back(ast::MetaBool{true});
  auto got = meta_to_value_pair(ast::MetaValue(list), writer, {}, "\n\n", "\n");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->first, (Value(ValueList{ValueMap{{"b", "p\n\nq\n\n"}, {"e", ""}, {"s", "t"}}, true})));
  EXPECT_EQ(got->second,
            (Json(JsonArray{JsonObject{{"b", "p\n\nq\n"}, {"e", ""}, {"s", "t"}}, true})));
}

// The first item renders well and the second fails, so the whole list must come back as an error,
// with no partial result.
TEST(MetaToValue, FirstRenderingErrorEndsTheConversion) {
  const velto_test::TestWriter writer;
  ast::MetaList list;
  list.items.push_back(ast::MetaString{"fine"});
  list.items.push_back(ast::MetaString{"FAIL"});
  const ast::MetaValue value(list);
  auto single = meta_to_value(value, writer, {}, std::nullopt);
  ASSERT_FALSE(single);
  EXPECT_EQ(single.error().message(), velto_core::Error::container("boom").message());
  EXPECT_FALSE(meta_to_value_pair(value, writer, {}, "", ""));
}

TEST(ValueToJson, MirrorsTheValueAndWritesCompactText) {
  // The slash right after \x01 also ends the escape, because C++ would otherwise read any
  // following hex digits into it.
  const Value value = ValueMap{{"z", ValueList{true, "a\"\\\n\t\x01/é"}}, {"a", ValueMap{}}};
  const Json json = value_to_json(value);
  EXPECT_EQ(json, (Json(JsonObject{{"z", JsonArray{true, "a\"\\\n\t\x01/é"}}, {"a", JsonObject{}}})));
  EXPECT_EQ(write_json(json), R"({"a":{},"z":[true,"a\"\\\n\t\u0001/é"]})");
  EXPECT_EQ(write_json(Json(JsonObject{})), "{}");
}

// The plain string drops quote marks, notes and raw markup, so the field reads "A qc". The inline
// form differs in one point: it keeps the Quoted node, leaving it to a later writer to choose the
// quote marks. Emphasis and code shrink to their text, and a space becomes a Str of its own.
TEST(PlainMeta, ReadsTextLikeFieldsOnly) {
  ast::Inlines rich;
  rich.push_back(ast::Emph{words("A")});
  rich.push_back(ast::Space{});
  rich.push_back(ast::Quoted{ast::QuoteType::DoubleQuote, words("q")});
  rich.push_back(ast::Code{ast::Attr{}, "c"});
  rich.push_back(ast::Note{paras({"n"})});
  rich.push_back(ast::RawInline{ast::Format{"html"}, "<b>"});
  ast::Meta meta;
  meta.emplace("inl", inlines_of(rich));
  meta.emplace("str", ast::MetaString{"s"});
  meta.emplace("empty", ast::MetaString{""});
  meta.emplace("para", ast::MetaBlocks{paras({"p"})});
  meta.emplace("paras", ast::MetaBlocks{paras({"p", "q"})});
  meta.emplace("map", ast::MetaMap{});
  meta.emplace("bool", ast::MetaBool{true});

  EXPECT_EQ(plain_meta(meta, "inl"), "A qc");
  EXPECT_EQ(plain_meta(meta, "str"), "s");
  EXPECT_EQ(plain_meta(meta, "para"), "p");
  // Two paragraphs, a map, a boolean and a missing key all give an empty result, not an error, so
  // callers can't tell them apart from an empty field.
  for (const char* key : {"paras", "map", "bool", "missing"}) {
    EXPECT_EQ(plain_meta(meta, key), "") << key;
    EXPECT_TRUE(plain_meta_inlines(meta, key).empty()) << key;
  }
  ast::Inlines expected;
  expected.push_back(ast::Str{"A"});
  expected.push_back(ast::Str{" "});
  expected.push_back(ast::Quoted{ast::QuoteType::DoubleQuote, words("q")});
  expected.push_back(ast::Str{"c"});
  EXPECT_EQ(plain_meta_inlines(meta, "inl"), expected);
  EXPECT_EQ(plain_meta_inlines(meta, "str"), words("s"));
  EXPECT_TRUE(plain_meta_inlines(meta, "empty").empty());
}

// The empty string and the map are left out instead of producing empty entries, so four authors
// give two results, in their original order.
TEST(AuthorPlainInlines, DropsAuthorsWithoutPlainText) {
  ast::MetaMap named;
  named.entries.emplace("name", ast::MetaString{"N"});
  ast::MetaList authors;
  authors.items.push_back(ast::MetaString{"Ann"});
  authors.items.push_back(ast::MetaString{""});
  authors.items.push_back(ast::MetaValue(named));
  authors.items.push_back(emphasised("Bo"));
  ast::Meta meta;
  meta.emplace("author", ast::MetaValue(authors));
  EXPECT_EQ(author_plain_inlines(meta), (std::vector<ast::Inlines>{words("Ann"), words("Bo")}));

  // A field that isn't a list counts as a single author, and a missing field gives an empty
  // vector.
  ast::Meta single;
  single.emplace("author", ast::MetaBlocks{paras({"Cy"})});
  EXPECT_EQ(author_plain_inlines(single), (std::vector<ast::Inlines>{words("Cy")}));
  EXPECT_TRUE(author_plain_inlines({}).empty());
}

// With 200,000 levels of emphasis, code that used a stack frame per level would risk overflowing
// the stack, whether reading the field or destroying it. The text is moved into each new layer,
// since copying it every time would make the setup quadratic.
TEST(PlainMeta, DeeplyNestedTitle) {
  ast::Inlines text = words("deep");
  for (int i = 0; i < 200'000; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Emph{std::move(text)});
    text = std::move(outer);
  }
  ast::Meta meta;
  meta.emplace("title", inlines_of(std::move(text)));
  EXPECT_EQ(plain_meta(meta, "title"), "deep");
  EXPECT_EQ(plain_meta_inlines(meta, "title"), words("deep"));
}

}  // namespace
}  // namespace velto::standalone
