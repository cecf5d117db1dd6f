// Native spans and bare-URI autolinks switched by the format name's
// defaults and suffixes.
#include <gtest/gtest.h>

#include <string_view>

#include "velto/src/convert.hpp"

namespace velto {
namespace {

namespace ast = velto_ast::ast;
using velto_core::as_bytes;

// What the first paragraph of the read document holds at its top level.
struct Found {
  bool span = false;
  bool link = false;
  // Lets EXPECT_EQ compare both flags at once, so a row fails on an unexpected node as well as on
  // a missing one.
  bool operator==(const Found&) const = default;
};

// A failed read, an empty document and a first block that is not a paragraph all give a Found with
// both flags false.
Found read_first_para(std::string_view from, std::string_view text) {
  auto read = read_document(from, as_bytes(text), {});
  Found found;
  if (!read || read->document.blocks.empty()) return found;
  auto* para = std::get_if<ast::Para>(&read->document.blocks[0]);
  if (!para) return found;
  // Looks at direct children only, so a link inside a span would set just the span flag.
  for (const ast::Inline& in : para->content) {
    found.span |= std::holds_alternative<ast::Span>(in);
    found.link |= std::holds_alternative<ast::Link>(in);
  }
  return found;
}

TEST(MarkdownFormats, SpansAndBareLinksFollowTheExtensionSet) {
  struct Case {
    std::string_view from;
    std::string_view text;
    Found expected;
  };
  constexpr std::string_view kSpan = "a <span class=\"c\">b</span>";
  constexpr std::string_view kUrl = "see http://example.org/x.";
  const Case cases[] = {
      {"markdown", kSpan, {true, false}},
      {"markdown-native_spans", kSpan, {false, false}},
      {"markdown_strict", kSpan, {false, false}},
      {"markdown_strict+native_spans", kSpan, {true, false}},
      {"gfm", kUrl, {false, true}},
      {"gfm-autolink_bare_uris", kUrl, {false, false}},
      {"commonmark", kUrl, {false, false}},
      {"commonmark+autolink_bare_uris", kUrl, {false, true}},
      {"commonmark+autolink_bare_uris", "www.example.org", {false, true}},
      {"markdown", kUrl, {false, false}},
      {"markdown+autolink_bare_uris", kUrl, {false, true}},
      {"markdown+autolink_bare_uris", "www.example.org", {false, false}},
      {"markdown_github", "mail me@example", {false, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_first_para(c.from, c.text), c.expected) << c.from << ": " << c.text;
}

}  // namespace
}  // namespace velto
