// Values nested far deeper than the call stack allows are copied, compared,
// shown and freed, inside the evaluator and outside it.
#include <gtest/gtest.h>

#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/parser.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {
namespace {

constexpr std::size_t kDeep = 300'000;

// (((...(leaf)...))) with `depth` arrays around the leaf; every level but
// the innermost also holds a small dictionary, so both container kinds and
// their keys are walked.
Value deep_array(std::size_t depth, Value leaf) {
  Value v = std::move(leaf);
  for (std::size_t i = 0; i < depth; ++i) {
    Value::Array a;
    a.items.push_back(std::move(v));
    if (i > 0) {
      Value::Dict d;
      d.entries.push_back(DictEntry{"k", Value::Str{"v"}});
      a.items.push_back(std::move(d));
    }
    v = std::move(a);
  }
  return v;
}

// A function value whose bound arguments nest `depth` deep.
Value deep_function(std::size_t depth) {
  Value v = Value::Str{"x"};
  for (std::size_t i = 0; i < depth; ++i) {
    Value::Func f{{}, std::string("f")};
    f.args.emplace_back(std::optional<std::string>("a"), std::move(v));
    v = std::move(f);
  }
  return v;
}

// Emphasis nested `depth` deep around a word.
Value deep_content(std::size_t depth) {
  ast::Inlines inlines;
  inlines.push_back(ast::Str{"w"});
  for (std::size_t i = 0; i < depth; ++i) {
    ast::Inlines outer;
    outer.push_back(ast::Emph{std::move(inlines)});
    outer.push_back(ast::Space{});
    inlines = std::move(outer);
  }
  return Value::Inlines{std::move(inlines)};
}

TEST(TypstDeepValues, CopyCompareShowAndFree) {
  Value a = deep_array(kDeep, Value::Str{"x"});
  Value b = a.clone();
  EXPECT_TRUE(a.eq(b));
  EXPECT_TRUE(b.eq(a));
  // The innermost leaf differs: the comparison has to walk all the way down.
  Value c = deep_array(kDeep, Value::Str{"y"});
  EXPECT_FALSE(a.eq(c));
  // One level less is a different shape.
  EXPECT_FALSE(a.eq(deep_array(kDeep - 1, Value::Str{"x"})));

  std::string repr = value_repr(a);
  ASSERT_EQ(repr.size(), kDeep * 2 + 3 + (kDeep - 1) * std::string(", (k: \"v\")").size());
  EXPECT_EQ(repr.substr(0, 4), "((((");
  EXPECT_EQ(repr.substr(kDeep - 2, 6), "((\"x\")");
  EXPECT_EQ(repr.substr(repr.size() - 9), "(k: \"v\"))");
  // The text form joins items without the quotes and brackets of a string
  // (and a dictionary keeps its representation).
  std::string text = a.as_text();
  EXPECT_EQ(text.substr(0, 3), "x, ");
  EXPECT_EQ(text.size(), 1 + (kDeep - 1) * std::string(", (k: \"v\")").size());
  ast::Inlines shown = Value(a).into_inlines();
  EXPECT_EQ(ast::to_plain_text(shown), repr);

  // Copy-assignment over a deep value frees the old one, then copies.
  b = c;
  EXPECT_TRUE(b.eq(c));
  // A deep value replaced by a scalar, and destroyed at the end of scope.
  c = Value::None{};
  EXPECT_TRUE(c.is<Value::None>());

  Value f = deep_function(kDeep);
  Value g = f;
  EXPECT_TRUE(f.eq(g));
  EXPECT_FALSE(f.eq(deep_function(kDeep - 1)));
}

// Nested arrays flatten and nested block content becomes inlines at any
// depth.
TEST(TypstDeepValues, FlattenAndContentToInlines) {
  std::vector<Value> flat;
  flatten_values({deep_array(kDeep, Value::Str{"x"}), Value::Int{Integer(1)}}, flat);
  ASSERT_EQ(flat.size(), 1 + (kDeep - 1) + 1);
  EXPECT_TRUE(flat.front().eq(Value::Str{"x"}));
  EXPECT_TRUE(flat[1].is<Value::Dict>());
  EXPECT_TRUE(flat.back().eq(Value::Int{Integer(1)}));

  ast::Blocks blocks;
  blocks.push_back(ast::Para{text_inlines("w")});
  for (std::size_t i = 0; i < kDeep; ++i) {
    ast::Blocks outer;
    outer.push_back(ast::BlockQuote{std::move(blocks)});
    blocks = std::move(outer);
  }
  EXPECT_EQ(ast::to_plain_text(blocks_to_inlines(std::move(blocks))), "w");
}

// Small values keep the text forms the evaluator shows.
TEST(TypstDeepValues, ShallowForms) {
  struct Case {
    Value value;
    const char* repr;
    const char* text;
  };
  Value::Dict d;
  d.entries.push_back(DictEntry{"a", Value::Int{Integer(1)}});
  d.entries.push_back(DictEntry{"b", Value::Array{{Value::Str{"s"}, Value::None{}}}});
  const Case cases[] = {
      {Value::Array{}, "()", ""},
      {Value::Array{{Value::Str{"s"}}}, "(\"s\")", "s"},
      {Value::Array{{Value::Int{Integer(1)}, Value::Array{{Value::Bool{true}}}}}, "(1, (true))", "1, true"},
      {d, "(a: 1, b: (\"s\", none))", "(a: 1, b: (\"s\", none))"},
      {Value::Dict{}, "()", "()"},
      {Value::Regex{"a+"}, "/a+/", "/a+/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_repr(c.value), c.repr);
    EXPECT_EQ(c.value.as_text(), c.text);
    EXPECT_TRUE(c.value.eq(c.value.clone()));
  }
  // Dictionaries compare keys in order; arguments compare their names.
  Value::Dict swapped;
  swapped.entries.push_back(d.entries[1]);
  swapped.entries.push_back(d.entries[0]);
  EXPECT_FALSE(Value(d).eq(swapped));
  Value::Func named{{}, std::string("f")};
  named.args.emplace_back(std::optional<std::string>("a"), Value::None{});
  Value::Func positional{{}, std::string("f")};
  positional.args.emplace_back(std::nullopt, Value::None{});
  EXPECT_FALSE(Value(named).eq(positional));
}

// The evaluator copies, compares, shows and splices a deep bound value, and
// frees it with the reading.
TEST(TypstDeepValues, EvaluatorWalksDeepBindings) {
  constexpr std::size_t kDepth = 200'000;
  auto parser = std::make_unique<Parser>(normalize("#(a == b) #(a == c)\n\n#repr(a)\n\n#a\n"));
  parser->copy_budget = std::uint64_t{1} << 40;
  parser->steps_left = std::uint64_t{1} << 40;
  parser->bindings.emplace("a", deep_array(kDepth, Value::Str{"x"}));
  parser->bindings.emplace("b", deep_array(kDepth, Value::Str{"x"}));
  parser->bindings.emplace("c", deep_array(kDepth, Value::Str{"z"}));
  ast::Blocks blocks = parser->blocks(0);
  ASSERT_FALSE(parser->failure);
  ASSERT_EQ(blocks.size(), 3u);
  std::string text = ast::to_plain_text(blocks_to_inlines(blocks));
  EXPECT_NE(text.find("true false"), std::string::npos);
  EXPECT_NE(text.find("((((\"x\")"), std::string::npos);
  parser.reset();

  // Content: compared by its text, spliced into a paragraph and written.
  parser = std::make_unique<Parser>(normalize("#(c == d) #(c == e)\n\n#c\n"));
  parser->copy_budget = std::uint64_t{1} << 40;
  parser->steps_left = std::uint64_t{1} << 40;
  parser->bindings.emplace("c", deep_content(kDepth));
  parser->bindings.emplace("d", deep_content(kDepth));
  parser->bindings.emplace("e", Value::Str{"w"});
  ast::Document doc;
  doc.blocks = parser->blocks(0);
  ASSERT_FALSE(parser->failure);
  parser.reset();
  ASSERT_EQ(doc.blocks.size(), 2u);
  EXPECT_EQ(ast::to_plain_text(blocks_to_inlines({doc.blocks[0]})), "true false");
  auto json = velto_ast::codec::to_json(doc);
  ASSERT_TRUE(json);
  EXPECT_GT(json->size(), kDepth * std::string("{\"t\":\"Emph\",\"c\":[").size());
}

}  // namespace
}  // namespace velto_readers::typst
