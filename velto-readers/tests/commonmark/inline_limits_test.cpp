// Hostile nesting: each kind of inline wrapper nested 100,000 deep must read,
// write and read back as JSON, with the tree's depth bounded.
#include <string>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {
using namespace cm_test;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Deepest bracket nesting of a JSON text, strings skipped.
std::size_t json_depth(std::string_view json) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

TEST(InlineLimits, DeepNestingOfEachKindStaysBounded) {
  constexpr std::size_t kDeep = 100000;
  struct Kind {
    const char* name;
    std::string input;
    Extension extension;
  };
  const Kind kinds[] = {
      {"inline notes", repeat("^[", kDeep) + "a" + repeat("]", kDeep), Extension::InlineNotes},
      {"emphasis", repeat("*a ", kDeep) + "x" + repeat(" b*", kDeep), Extension::Smart},
      {"strong and emphasis alternating", repeat("*_a ", kDeep) + "x" + repeat(" b_*", kDeep), Extension::Smart},
      {"quotes", repeat("\"a ", kDeep) + "x" + repeat(" b\"", kDeep), Extension::Smart},
      {"mark spans", repeat("==a ", kDeep) + "x" + repeat(" b==", kDeep), Extension::Mark},
      {"links in images", repeat("![", kDeep) + "a" + repeat("](u)", kDeep), Extension::Smart},
      {"images in links", repeat("[![", kDeep) + "a" + repeat("](u)](v)", kDeep), Extension::Smart},
      {"bracketed spans", repeat("[", kDeep) + "a" + repeat("]{.c}", kDeep), Extension::BracketedSpans},
      {"unclosed notes", repeat("^[", kDeep), Extension::InlineNotes},
  };
  for (const Kind& k : kinds) {
    for (bool greedy : {false, true}) {
      velto_core::ReaderOptions options;
      options.extensions.set(k.extension);
      options.greedy_paragraphs = greedy;
      auto doc = velto_readers::commonmark::CommonmarkReader{}.read(k.input, options);
      ASSERT_TRUE(doc) << k.name;
      auto json = velto_ast::codec::to_json(*doc);
      ASSERT_TRUE(json) << k.name;
      // Wrappers are bounded at 128 levels; each costs a few JSON levels.
      EXPECT_LT(json_depth(*json), 128u * 6) << k.name;
      auto back = velto_ast::codec::from_json(*json);
      ASSERT_TRUE(back) << k.name;
      EXPECT_TRUE(back->blocks == doc->blocks) << k.name;
    }
  }
}

// Text past the bound stays literal: the innermost 128 pairs nest and the
// rest of the delimiters are kept as text.
TEST(InlineLimits, DelimitersPastTheBoundStayText) {
  std::string md = repeat("*a ", 200) + "x" + repeat(" b*", 200);
  auto blocks = read(md);
  ASSERT_EQ(blocks.size(), 1u);
  const auto& para = std::get<ast::Para>(blocks[0]);
  std::size_t depth = 0;
  const ast::Inlines* level = &para.content;
  for (;;) {
    const ast::Emph* e = nullptr;
    for (const auto& in : *level) {
      if ((e = std::get_if<ast::Emph>(&in))) break;
    }
    if (!e) break;
    ++depth;
    level = &e->content;
  }
  EXPECT_EQ(depth, 128u);
  ASSERT_FALSE(para.content.empty());
  EXPECT_EQ(para.content.front(), ast::Inline(ast::Str{"*a"}));
}

}  // namespace
