/*
 * Pins down the exact markup rendered for inline elements. Most cases go through render_inline,
 * which takes one inline and a flavour; the tests that depend on line breaking wrap their inlines
 * in a block and call render_with_flavor with a wrap mode and a column limit. Expected strings are
 * compared whole, so attribute order and the choice of escaped quotes count.
 */
#include <gtest/gtest.h>

#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::html {
namespace {

using namespace testing;

ast::Inline span(ast::Attr attr, std::string_view text) { return ast::Span{attr, words(text)}; }

ast::Inline link(std::string_view url, std::string_view title, ast::Inlines content) {
  return ast::Link{ast::Attr{}, std::move(content), ast::Target{std::string(url), std::string(title)}};
}

ast::Inline image(ast::Attr attr, std::string_view alt) {
  // Empty text becomes an empty list directly, so the cases without alternative text do not depend
  // on what words returns for an empty string.
  return ast::Image{std::move(attr), alt.empty() ? ast::Inlines{} : words(alt),
                    ast::Target{"i.png", ""}};
}

// A code span whose attribute box was written through and left empty.
ast::Inline code_with_empty_box(std::string_view text) {
  ast::Code c{{}, std::string(text)};
  // The mutable access through attr is the point here, as clearing an empty identifier changes
  // nothing; the result must still be a bare code tag.
  c.attr->identifier.clear();
  return c;
}

// Quotes stay as they are in text and inline code but are escaped in attribute values. A link
// inside a link becomes a span, as HTML forbids nested anchors. Classes such as mark, dfn and kbd
// turn into elements, nested in class order with underline innermost; the id and leftover classes
// go on the outermost one. Epub3 writes an empty alt where Html5 omits it, Slides uses data-src,
// and Epub2 drops data-cites.
TEST(HtmlInlines, Markup) {
  struct Case {
    // The trailing underscore is needed because inline is a C++ keyword.
    ast::Inline inline_;
    HtmlFlavor flavor;
    std::string expected;
  } cases[] = {
      {ast::Str{"a<b & \"c\" 'd'"}, HtmlFlavor::Html5, "a&lt;b &amp; \"c\" 'd'"},
      {ast::Emph{inlines(ast::Strong{words("x")})}, HtmlFlavor::Html5, "<em><strong>x</strong></em>"},
      {ast::Strikeout{words("x")}, HtmlFlavor::Html5, "<del>x</del>"},
      {ast::SmallCaps{words("x")}, HtmlFlavor::Html5, "<span class=\"smallcaps\">x</span>"},
      {ast::Quoted{ast::QuoteType::SingleQuote, words("q")}, HtmlFlavor::Html5, "\u2018q\u2019"},
      {ast::Quoted{ast::QuoteType::DoubleQuote, words("q")}, HtmlFlavor::Html5, "\u201Cq\u201D"},
      {ast::Cite{{ast::Citation{"a"}, ast::Citation{"b\""}}, words("[@a]")}, HtmlFlavor::Html5,
       "<span class=\"citation\" data-cites=\"a b&quot;\">[@a]</span>"},
      {ast::Cite{{ast::Citation{"a"}}, words("[@a]")}, HtmlFlavor::Epub2,
       "<span class=\"citation\">[@a]</span>"},
      {ast::Code{ast::Attr{"i", {"py"}, {}}, "a < \"b\""}, HtmlFlavor::Html5,
       "<code id=\"i\" class=\"py\">a &lt; \"b\"</code>"},
      {ast::Code{{}, "a<b & \"c\""}, HtmlFlavor::Html5, "<code>a&lt;b &amp; \"c\"</code>"},
      {ast::Code{{}, "x"}, HtmlFlavor::Xhtml1, "<code>x</code>"},
      {code_with_empty_box("a<b"), HtmlFlavor::Html5, "<code>a&lt;b</code>"},
      {ast::LineBreak{}, HtmlFlavor::Html5, "<br />"},
      {ast::RawInline{{"tex"}, "\\x"}, HtmlFlavor::Html5, ""},
      {ast::RawInline{{"html5"}, "<b>"}, HtmlFlavor::Html5, "<b>"},
      {link("u\"", "say \"hi\"", words("t")), HtmlFlavor::Html5,
       "<a href=\"u&quot;\" title=\"say &quot;hi&quot;\">t</a>"},
      {link("o", "", inlines(ast::Str{"a"}, link("i", "", words("b")))), HtmlFlavor::Html5,
       "<a href=\"o\">a<span>b</span></a>"},
      {image(ast::Attr{"p", {}, {{"width", "50%"}}}, "a cat"), HtmlFlavor::Html5,
       "<img src=\"i.png\" id=\"p\" style=\"width:50.0%\" alt=\"a cat\" />"},
      {image({}, ""), HtmlFlavor::Html5, "<img src=\"i.png\" />"},
      {image({}, ""), HtmlFlavor::Epub3, "<img src=\"i.png\" alt=\"\" />"},
      {image({}, "a"), HtmlFlavor::Slides, "<img data-src=\"i.png\" alt=\"a\" />"},
      {span({}, "x"), HtmlFlavor::Html5, "<span>x</span>"},
      {span(ast::Attr{"", {"underline"}, {}}, "x"), HtmlFlavor::Html5, "<u>x</u>"},
      {span(ast::Attr{"s", {"underline", "c"}, {}}, "x"), HtmlFlavor::Html5,
       "<span id=\"s\" class=\"c\"><u>x</u></span>"},
      {span(ast::Attr{"", {"kbd", "underline"}, {}}, "x"), HtmlFlavor::Html5, "<kbd><u>x</u></kbd>"},
      {span(ast::Attr{"s", {"x", "mark", "dfn"}, {{"k", "v"}}}, "y"), HtmlFlavor::Html5,
       "<mark id=\"s\" class=\"x\" data-k=\"v\"><dfn>y</dfn></mark>"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_inline(c.inline_, c.flavor), c.expected);
}

TEST(HtmlInlines, MathByMethod) {
  ast::Inline inline_math = ast::Math{ast::MathType::InlineMath, "x^2 < 'a'"};
  ast::Inline display = ast::Math{ast::MathType::DisplayMath, "y"};
  // Without the flag used below, TeX is wrapped in \( \) or \[ \]. Apostrophes are escaped here,
  // unlike in ordinary text.
  EXPECT_EQ(render_inline(inline_math), "<span class=\"math inline\">\\(x^2 &lt; &#39;a&#39;\\)</span>");
  EXPECT_EQ(render_inline(display), "<span class=\"math display\">\\[y\\]</span>");
  // The true argument selects output without TeX delimiters, and the limit of 10 columns forces
  // breaks. The space inside the class value is not a place to break, so "math inline" stays
  // together.
  auto katex = [](const ast::Inline& m) {
    return render_with_flavor(blocks(ast::Plain{inlines(m)}), HtmlFlavor::Html5,
                              velto_core::WrapMode::Auto, 10, true, nullptr);
  };
  // Spaces inside TeX are break opportunities like any other.
  EXPECT_EQ(katex(inline_math), "<span\nclass=\"math inline\">x^2\n&lt;\n&#39;a&#39;</span>");
  EXPECT_EQ(katex(display), "<span\nclass=\"math display\">y</span>");
}

TEST(HtmlInlines, SoftBreaksAndSpacesByWrapMode) {
  // Holds one soft break and one run of two spaces, the two things the wrap modes treat
  // differently.
  ast::Blocks doc = blocks(ast::Para{inlines(ast::Str{"a"}, ast::SoftBreak{}, ast::Str{"b"},
                                             ast::Space{}, ast::Space{}, ast::Str{"c"})});
  auto with = [&](velto_core::WrapMode wrap) {
    // At 72 columns the short text never needs wrapping, so any line feed in the result comes from
    // the soft break.
    return render_with_flavor(doc, HtmlFlavor::Html5, wrap, 72, false, nullptr);
  };
  EXPECT_EQ(with(velto_core::WrapMode::None), "<p>a b c</p>");
  EXPECT_EQ(with(velto_core::WrapMode::Auto), "<p>a b c</p>");
  // Preserve alone keeps the soft break as a line feed and both spaces; the other two modes turn
  // each run into one space.
  EXPECT_EQ(with(velto_core::WrapMode::Preserve), "<p>a\nb  c</p>");
}

}  // namespace
}  // namespace velto_writers::html
