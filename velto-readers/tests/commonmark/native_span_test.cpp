#include <string>

#include "velto-readers/src/commonmark/inline/native_span.hpp"
#include "velto-readers/tests/commonmark/inline_json.hpp"

namespace {
using namespace cm_test;

// Raw HTML is what the tags arrive as; the spans are then paired from it.
const Extensions kSpans = Extensions{Extension::RawHtml, Extension::NativeSpans};
const Extensions kRawOnly = Extensions{Extension::RawHtml};

std::string html(std::string_view t) { return RAW("html", t); }
// "a b" as a list, and as items to splice into one.
std::string ab() { return J(S("a"), SP, S("b")); }
std::string ab_items() { return join({S("a"), SP, S("b")}); }

TEST(NativeSpans, PairsTagsIntoSpansWithTheirAttributes) {
  expect_json_cases(with_extensions({
      {"<span>a b</span>", J(SPAN(attr(), ab()))},
      {"<span id=\"x\" class=\"c d\" style=\"color: red\">a b</span>",
       J(SPAN(attr("x", "[\"c\",\"d\"]", "[[\"style\",\"color: red\"]]"), ab()))},
      {"<span id=a id=b class=c class='d e'>a b</span>", J(SPAN(attr("a", "[\"c\"]"), ab()))},
      {"<span hidden data-x = 'v' title=\"\">a b</span>",
       J(SPAN(attr("", "[]", "[[\"hidden\",\"\"],[\"data-x\",\"v\"],[\"title\",\"\"]]"), ab()))},
      // Upper-case tag names pair; upper-case attribute names are ordinary pairs.
      {"<SPAN ID=\"u\" Class='k'>a b</Span >",
       J(SPAN(attr("", "[]", "[[\"ID\",\"u\"],[\"Class\",\"k\"]]"), ab()))},
      {"<span title=\"a&amp;b &#65; &nope; &\">a b</span>",
       J(SPAN(attr("", "[]", "[[\"title\",\"a&b A &nope; &\"]]"), ab()))},
      {"<span\nid=x>a b</span>", J(SPAN(attr("x"), ab()))},
      // The spans pair after emphasis: a pair inside one emphasis is fine.
      {"*<span>a</span>* b", J(E(J(SPAN(attr(), J(S("a"))))), SP, S("b"))},
      {"[<span>a</span>](/u)", J(LINK(J(SPAN(attr(), J(S("a")))), "/u"))},
      {"<span>a</span> b <span>c</span>", J(SPAN(attr(), J(S("a"))), SP, S("b"), SP, SPAN(attr(), J(S("c"))))},
  }, kSpans, true));
}

TEST(NativeSpans, NestedSpansPairInsideOut) {
  expect_json_cases(with_extensions({
      {"<span id=o><span id=i>a</span> b</span>",
       J(SPAN(attr("o"), J(SPAN(attr("i"), J(S("a"))), SP, S("b"))))},
      {"<span id=o>a <span id=i>b</span></span></span>",
       J(SPAN(attr("o"), J(S("a"), SP, SPAN(attr("i"), J(S("b"))))), html("</span>"))},
  }, kSpans, true));
}

TEST(NativeSpans, UnpairedAndForeignTags) {
  expect_json_cases(with_extensions({
      // An opener without closer is rebuilt, its values in double quotes.
      {"<span id=a class='b c' title=x>a b", J(html("<span id=\\\"a\\\" class=\\\"b c\\\" title=\\\"x\\\">"), ab_items())},
      {"<span   >a b", J(html("<span>"), ab_items())},
      {"a b</span>", J(S("a"), SP, S("b"), html("</span>"))},
      // Tags on two sides of an emphasis boundary do not pair.
      {"<span>a *b</span>*", J(html("<span>"), S("a"), SP, E(J(S("b"), html("</span>"))))},
      {"<span>[a</span>](/u)", J(html("<span>"), LINK(J(S("a"), html("</span>")), "/u"))},
      {"<span/>a</span>", J(html("<span/>"), S("a"), html("</span>"))},
      {"<spans>a</spans>", J(html("<spans>"), S("a"), html("</spans>"))},
      {"<span-x>a</span-x>", J(html("<span-x>"), S("a"), html("</span-x>"))},
      {"<b>a</b>", J(html("<b>"), S("a"), html("</b>"))},
  }, kSpans, true));
}

// A decoded value goes back into the rebuilt tag escaped, so that it cannot
// end its attribute or open markup of its own.
TEST(NativeSpans, RebuiltTagsEscapeDecodedValues) {
  expect_json_cases(with_extensions({
      {"<span title=\"a&quot;onclick=&quot;x\">a",
       J(html("<span title=\\\"a&quot;onclick=&quot;x\\\">"), S("a"))},
      {"<span id='&lt;b&gt;' class=\"&amp;\">a", J(html("<span id=\\\"&lt;b>\\\" class=\\\"&amp;\\\">"), S("a"))},
      {"<span title='say \"hi\"'>a", J(html("<span title=\\\"say &quot;hi&quot;\\\">"), S("a"))},
  }, kSpans, true));
}

TEST(NativeSpans, ExtensionOff) {
  expect_json_cases({
      {"<span id=x>a b</span>", J(html("<span id=x>"), ab_items(), html("</span>")), kRawOnly, true},
      // Without raw HTML in Markdown mode the tags are text, so nothing pairs.
      {"<span>a</span>", J(S("<span>a</span>")), Extensions{Extension::NativeSpans}, true},
  });
}

std::size_t span_depth(const ast::Inlines& list) {
  std::size_t deepest = 0;
  for (const ast::Inline& in : list) {
    if (auto* s = std::get_if<ast::Span>(&in)) deepest = std::max(deepest, 1 + span_depth(s->content));
  }
  return deepest;
}

std::size_t raw_count(const ast::Inlines& list) {
  std::size_t n = 0;
  for (const ast::Inline& in : list) {
    if (std::holds_alternative<ast::RawInline>(in)) ++n;
    if (auto* s = std::get_if<ast::Span>(&in)) n += raw_count(s->content);
  }
  return n;
}

// Nesting is written by the input; past the bound the tags stay raw HTML,
// each deep opener keeping its own closer, and the outer spans still pair.
TEST(NativeSpans, NestingIsBounded) {
  constexpr std::size_t kLevels = 300;
  std::string text;
  for (std::size_t i = 0; i < kLevels; ++i) text += "<span>";
  text += "x";
  for (std::size_t i = 0; i < kLevels; ++i) text += "</span>";
  ast::Blocks doc = read(text, kSpans, true);
  ASSERT_EQ(doc.size(), 1u);
  const ast::Inlines& content = std::get<ast::Para>(doc[0]).content;
  ASSERT_EQ(content.size(), 1u);
  EXPECT_EQ(span_depth(content), velto_readers::commonmark::emphasis::kMaxInlineDepth);
  EXPECT_EQ(raw_count(content), 2 * (kLevels - velto_readers::commonmark::emphasis::kMaxInlineDepth));
}

TEST(NativeSpans, ClassifiesTagText) {
  using velto_readers::commonmark::inline_::native_span::classify_span_tag;
  struct Case {
    std::string_view text;
    bool span;
    bool closing;
  };
  const Case cases[] = {
      {"<span>", true, false},   {"</span>", true, true},   {"</SPAN \n>", true, true},
      {"<span", false, false},   {"</span", false, false},  {"<", false, false},
      {"<span >x", false, false}, {"<span a='x>", false, false}, {"<span />", false, false},
      {"</span x>", false, false}, {"<span a=\"1\"b=2>", false, false}, {"<span a=>", false, false},
      {"<span a=`x>", false, false}, {"<span\ta\n=\nb>", true, false},
  };
  for (const Case& c : cases) {
    auto tag = classify_span_tag(c.text);
    EXPECT_EQ(tag.has_value(), c.span) << c.text;
    if (tag) EXPECT_EQ(tag->closing, c.closing) << c.text;
  }
}

}  // namespace
