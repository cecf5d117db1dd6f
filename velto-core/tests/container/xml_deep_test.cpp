// Trees nested far deeper than any stack: building, copying, comparing,
// rendering and dropping them must return normally.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_core::container::xml {
namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// `depth` nested "e" elements; with `text`, every one but the innermost also
// holds that text before its child element.
Element ladder(std::size_t depth, const std::string& text = "") {
  Element inner("e");
  for (std::size_t i = 1; i < depth; ++i) {
    Element outer("e");
    if (!text.empty()) outer.push(Text{text});
    outer.push(std::move(inner));
    inner = std::move(outer);
  }
  return inner;
}

Element& innermost(Element& e) {
  Element* at = &e;
  while (!at->children.empty()) at = &std::get<Element>(at->children.back());
  return *at;
}

// The indented text of `ladder(depth, text)`, written out line by line.
std::string expected_pretty(std::size_t depth, const std::string& text) {
  std::string out = kDecl;
  for (std::size_t d = 0; d + 1 < depth; ++d) {
    out += std::string(2 * d, ' ') + "<e>\n";
    out += std::string(2 * (d + 1), ' ') + text + "\n";
  }
  out += std::string(2 * (depth - 1), ' ') + "<e />\n";
  for (std::size_t d = depth - 1; d-- > 0;) out += std::string(2 * d, ' ') + "</e>\n";
  return out;
}

TEST(XmlDeep, MillionLevelsRenderCompactlyCopyCompareAndDrop) {
  constexpr std::size_t kDepth = 1'000'000;
  Element root = ladder(kDepth);
  const std::string out = root.render_document();
  // "<e>" and "</e>" per enclosing level, "<e />" innermost.
  EXPECT_EQ(out.size(), kDecl.size() + 7 * (kDepth - 1) + 5);
  EXPECT_TRUE(out.starts_with(kDecl + "<e><e><e>"));
  EXPECT_EQ(out.substr(kDecl.size() + 3 * (kDepth - 1), 13), "<e /></e></e>");
  EXPECT_TRUE(out.ends_with("</e></e>"));

  Element copy = root;
  EXPECT_EQ(copy, root);
  innermost(copy).name = "f";
  EXPECT_NE(copy, root);
  innermost(copy).name = "e";
  innermost(copy).push_raw("<x/>");
  EXPECT_NE(copy, root);
}

// The indented form is quadratic in depth by its own rule (two spaces per
// level on every line), so depth here is bounded by output size; a small
// segment stands in for the stack a recursive walk would exhaust.
TEST(XmlDeep, IndentedLadderOnASmallStack) {
  struct Run {
    std::size_t depth;
    std::string text;
    std::string out;
  };
  for (Run run : {Run{3000, "t", {}}, Run{2, "t", {}}, Run{1, "", {}}}) {
    stack::run_on_segment(
        64 * 1024,
        [](void* p) {
          auto* r = static_cast<Run*>(p);
          r->out = ladder(r->depth, r->text).render_document_pretty();
        },
        &run);
    EXPECT_EQ(run.out, expected_pretty(run.depth, run.text)) << run.depth;
  }
}

}  // namespace
}  // namespace velto_core::container::xml
