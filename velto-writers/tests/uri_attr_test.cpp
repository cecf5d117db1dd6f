/*
 * Pins how the writers' URI checks and HTML attribute rendering treat ordinary and awkward input.
 * The URI half covers escaping, scheme names, whole-URI checks and the match between a link's
 * label and its target. The attribute half covers text escaping, known attribute names and the
 * rendering of an id, classes and key-value pairs with an escape function the caller passes in.
 * The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "velto-writers/src/common/html_attr.hpp"
#include "velto-writers/src/common/uri.hpp"

namespace uri = velto_writers::common::uri;
namespace ha = velto_writers::common::html_attr;

TEST(Uri, EscapeUriEscapesOnlyTheUnsafeCharacters) {
  // The percent sign of %41 and the two UTF-8 bytes stay as they are, so a URI that is already
  // escaped is not escaped twice.
  EXPECT_EQ(uri::escape_uri("http://x/a b|c\xC3\xA9%41"), "http://x/a%20b%7Cc\xC3\xA9%41");
  EXPECT_EQ(uri::escape_uri("\t\n\f\r\"<>[]^`{}"), "%09%0A%0C%0D%22%3C%3E%5B%5D%5E%60%7B%7D");
  EXPECT_EQ(uri::escape_uri("\x01\\"), "\x01\\");
}

TEST(Uri, SchemeChecks) {
  EXPECT_TRUE(uri::is_known_scheme("HTTPS"));
  EXPECT_TRUE(uri::is_known_scheme("mailto"));
  EXPECT_TRUE(uri::is_known_scheme("z39.50s"));
  EXPECT_TRUE(uri::is_known_scheme("aaa"));
  EXPECT_FALSE(uri::is_known_scheme("javascript"));
  EXPECT_FALSE(uri::is_known_scheme(""));
  // Only the shape counts here, a letter and then letters, digits, plus, hyphen or dot; the scheme
  // need not be a known one.
  EXPECT_TRUE(uri::is_uri_scheme("a+b-c.d9"));
  EXPECT_FALSE(uri::is_uri_scheme("9a"));
  EXPECT_FALSE(uri::is_uri_scheme(""));
  EXPECT_FALSE(uri::is_uri_scheme("a_b"));
}

TEST(Uri, IsUri) {
  struct Case { const char* text; bool expected; };
  const Case cases[] = {
      {"http://example.com/a?b=c#d", true},
      {"HTTP://example.com", true},
      {"https://example.com/\xC3\xA9t\xC3\xA9", true},
      {"http://example.com/%2f%A0", true},
      {"example.com", false},
      {"javascript:alert(1)", false},
      {"http://example.com/a b", false},
      {"http://example.com/%4", false},
      {"http://example.com/%", false},
      {"http://example.com/%zz", false},
      {"http://x/a\\b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(uri::is_uri(c.text), c.expected) << c.text;
  // Empty text passes, as it holds nothing to refuse. DEL fails even with the flag set to true.
  EXPECT_TRUE(uri::is_percent_escaped_uri("", false));
  EXPECT_FALSE(uri::is_percent_escaped_uri("\xC3\xA9", false));
  EXPECT_FALSE(uri::is_percent_escaped_uri("a\x7F", true));
}

TEST(Uri, LabelMatchesUrl) {
  EXPECT_TRUE(uri::label_matches_url("http://x/a b", "http://x/a%20b"));
  EXPECT_TRUE(uri::label_matches_url("http://x/%zz", "http://x/%zz"));
  EXPECT_FALSE(uri::label_matches_url("http://x/%g", "http://x/%g1"));
  // A malformed UTF-8 byte does not match its own percent escape, unlike the space and %20 above.
  EXPECT_FALSE(uri::label_matches_url("http://x/\xFF", "http://x/%FF"));
  EXPECT_FALSE(uri::label_matches_url("http://x/a", "http://x/%4"));
  EXPECT_FALSE(uri::label_matches_url("other", "http://x"));
}

TEST(HtmlAttr, Escapes) {
  EXPECT_EQ(ha::escape_xml("a&b<c>\"'", false), "a&amp;b&lt;c&gt;\"'");
  EXPECT_EQ(ha::escape_attr("\"'"), "&quot;'");
  EXPECT_EQ(ha::escape_html_attr("\"&'<>\x01"), "&quot;&amp;&#39;&lt;&gt;\x01");
}

TEST(HtmlAttr, KnownAttributes) {
  for (const char* name : {"data-x", "aria-label", "xmlns", "xml:lang", "epub:type", "width",
                           "abbr", "wrap", "onwheel"})
    EXPECT_TRUE(ha::is_known_attribute(name)) << name;
  // Only "data" is expected to be known: the comparison yields true for it and false for the other
  // four. "Width" shows that case matters.
  for (const char* name : {"xmlns:epub", "Width", "foo", "", "data"})
    EXPECT_EQ(ha::is_known_attribute(name), std::string_view(name) == "data") << name;
}

TEST(HtmlAttr, RenderAttrTokens) {
  auto attr = velto_ast::ast::make_attr("a", {"b", "c"}, {{"width", "50%"}, {"foo", "1<2"}});
  EXPECT_EQ(ha::render_attr_tokens(attr, ha::escape_attr),
            R"( id="a" class="b c" width="50%" data-foo="1&lt;2")");
  EXPECT_EQ(ha::render_attr_tokens({}, ha::escape_attr), "");
  // The empty class still takes part in the join, which is why a space precedes x.
  EXPECT_EQ(ha::render_attr_tokens(velto_ast::ast::make_attr("", {"", "x"}), ha::escape_attr),
            R"( class=" x")");
}

TEST(HtmlAttr, KeysThatAreNotAttributeNamesAreLeftOut) {
  auto attr = velto_ast::ast::make_attr(
      "", {}, {{"a\"b", "1"}, {"x>y", "2"}, {"k=v", "3"}, {"two words", "4"}, {"", "5"},
               {"ok", "6"}, {"a/b", "7"}, {"t\tab", "8"}});
  // A refused key takes its value with it, and the pairs after it are still rendered.
  EXPECT_EQ(ha::render_attr_tokens(attr, ha::escape_attr), R"( data-ok="6")");
}
