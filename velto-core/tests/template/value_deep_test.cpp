// Context values nested far deeper than any stack: every operation on them,
// and a render that looks into them, must return normally.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "velto-core/tests/template/support.hpp"

namespace velto_core::tmpl {
namespace {

constexpr std::size_t kDepth = 1'000'000;

enum class Shape { Lists, Maps, Alternating };

// `leaf` inside `kDepth` levels of one-item lists, one-entry maps (key "k"),
// or both in turn.
Value nested(Shape shape, const std::string& leaf) {
  Value v(leaf);
  for (std::size_t i = 0; i < kDepth; ++i) {
    if (shape == Shape::Lists || (shape == Shape::Alternating && i % 2 == 0)) {
      ValueList list;
      list.push_back(std::move(v));
      v = Value(std::move(list));
    } else {
      ValueMap map;
      map.emplace("k", std::move(v));
      v = Value(std::move(map));
    }
  }
  return v;
}

Value& leaf_of(Value& v) {
  Value* at = &v;
  for (;;) {
    if (auto* list = std::get_if<ValueList>(at)) {
      at = &list->front();
    } else if (auto* map = std::get_if<ValueMap>(at)) {
      at = &map->begin()->second;
    } else {
      return *at;
    }
  }
}

TEST(TemplateValueDeep, CopyCompareTestAndDrop) {
  struct Case {
    Shape shape;
    std::string leaf;
    bool truthy;
    std::string text;
  };
  const Case cases[] = {
      {Shape::Lists, "x", true, "x"},
      // An empty text at the bottom makes the whole ladder of lists false.
      {Shape::Lists, "", false, ""},
      {Shape::Maps, "", true, "true"},
      {Shape::Alternating, "x", true, "true"},
  };
  for (const Case& c : cases) {
    const Value original = nested(c.shape, c.leaf);
    EXPECT_EQ(original.is_truthy(), c.truthy) << c.leaf;
    EXPECT_EQ(pipe::stringify(original), c.text);

    Value copy = original;
    EXPECT_EQ(copy, original);
    leaf_of(copy) = Value(true);
    EXPECT_NE(copy, original);
    copy = original;
    EXPECT_EQ(copy, original);
    leaf_of(copy) = Value(c.leaf + "y");
    EXPECT_NE(copy, original);
  }
}

TEST(TemplateValueDeep, RenderLooksIntoADeepContext) {
  const Value context = testing::map({{"v", nested(Shape::Lists, "x")}});
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"$v$", "x"},
      {"$if(v)$yes$endif$", "yes"},
      {"$v/first/length$", "1"},
      {"$for(v)$[$it$]$endfor$", "[x]"},
      {"$v/pairs/length$", "1"},
      {"$for(v/pairs)$$it.key$$endfor$", "1"},
  };
  for (const Case& c : cases) EXPECT_EQ(testing::render(c.source, context), c.expected) << c.source;
}

}  // namespace
}  // namespace velto_core::tmpl
