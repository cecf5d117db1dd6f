// Links and spans found after the inline parse still keep the tree within
// the reader's nesting bound, also inside deeply nested notes.
#include <algorithm>
#include <concepts>
#include <string>

#include "velto-readers/src/commonmark/emphasis.hpp"
#include "velto-readers/tests/commonmark/helpers.hpp"

namespace {
using namespace cm_test;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

template <class T>
concept HoldsInlines = requires(const T& t) {
  { t.content } -> std::same_as<const ast::Inlines&>;
};

std::size_t depth(const ast::Inlines& list);

// Wrappers above the deepest leaf, notes and their paragraphs counted as one.
std::size_t depth(const ast::Inline& in) {
  if (auto* note = std::get_if<ast::Note>(&in)) {
    std::size_t d = 0;
    for (const ast::Block& b : note->content) {
      if (auto* p = std::get_if<ast::Para>(&b)) d = std::max(d, depth(p->content));
    }
    return 1 + d;
  }
  return std::visit(
      [](const auto& v) -> std::size_t {
        if constexpr (HoldsInlines<std::decay_t<decltype(v)>>) {
          return 1 + depth(v.content);
        } else {
          return 0;
        }
      },
      in.variant());
}

std::size_t depth(const ast::Inlines& list) {
  std::size_t d = 0;
  for (const ast::Inline& in : list) d = std::max(d, depth(in));
  return d;
}

TEST(AutolinkSpanLimits, BuiltLinksAndSpansStayWithinTheBound) {
  constexpr std::size_t kDeep = 400;
  Extensions e;
  for (Extension x : {Extension::InlineNotes, Extension::NativeSpans, Extension::AutolinkBareUris}) e.set(x);
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"spans in nested notes", repeat("^[<span>", kDeep) + "x" + repeat("</span>]", kDeep)},
      {"urls in nested emphasis", repeat("*http://a.b ", kDeep) + "x" + repeat(" b*", kDeep)},
      // Under the bound of note parses, so every note is built.
      {"urls in nested notes", repeat("^[http://a.b ", 120) + "x" + repeat("]", 120)},
      {"spans around nested emphasis",
       repeat("<span>", kDeep) + repeat("*a ", kDeep) + "x" + repeat(" b*", kDeep) + repeat("</span>", kDeep)},
  };
  for (const Case& c : cases) {
    ast::Blocks doc = read("z " + c.input, e);
    ASSERT_EQ(doc.size(), 1u) << c.name;
    const ast::Inlines& content = std::get<ast::Para>(doc[0]).content;
    std::size_t d = depth(content);
    EXPECT_LE(d, velto_readers::commonmark::emphasis::kMaxInlineDepth) << c.name;
    EXPECT_GT(d, 100u) << c.name;
  }
}

}  // namespace
