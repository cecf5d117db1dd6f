#include "velto-writers/src/html/helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "velto-writers/tests/html/support.hpp"

namespace velto_writers::html::helpers {
namespace {

namespace ast = velto_ast::ast;

// Markers shown as visible text, so expectations read as markup.
std::string shown(std::string s) {
  for (char& c : s)
    if (c == kSpaceMarker) c = ' ';
  return s;
}

TEST(HtmlEscape, FlagsSelectWhatIsEscaped) {
  struct Case {
    std::string_view text;
    bool quotes, apostrophes;
    std::string_view expected;
  } cases[] = {
      {"a<b & c>d", false, false, "a&lt;b &amp; c&gt;d"},
      {"say \"it's\"", false, false, "say \"it's\""},
      {"say \"it's\"", true, false, "say &quot;it's&quot;"},
      {"say \"it's\"", true, true, "say &quot;it&#39;s&quot;"},
      {"", true, true, ""},
      // C0 controls other than tab, line feed and carriage return, the
      // renderer's marker bytes among them, are no text a page may hold.
      {std::string_view("a\0b\x01" "c\x1f\x7f", 7), false, false, "abc\x7f"},
      {"t\tl\nc\r", false, false, "t\tl\nc\r"},
  };
  for (const auto& c : cases) {
    std::string out = "prefix:";
    escape_into(out, c.text, c.quotes, c.apostrophes);
    EXPECT_EQ(out, "prefix:" + std::string(c.expected)) << c.text;
    std::string one_by_one = "prefix:";
    for (char ch : c.text) escape_char(ch, c.quotes, c.apostrophes, one_by_one);
    EXPECT_EQ(one_by_one, out);
  }
  EXPECT_EQ(escape_attr("\"'<"), "&quot;&#39;&lt;");
}

// Long texts (code, raw HTML) are scanned 8, 16 or 32 bytes at a time
// and written in pieces: every byte value at offsets within and across
// chunks, past a piece's end and at a text's end, and a text dense with
// bytes to rewrite, come out as the byte-by-byte rule has them.
TEST(HtmlEscape, LongTextsFollowTheByteRule) {
  std::vector<std::string> texts;
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at : {0, 7, 8, 13, 31, 39, 47, 63, 511, 512, 519}) {
      std::string t(std::max<std::size_t>(at + 9, 40), 'x');
      t[at] = static_cast<char>(b);
      texts.push_back(std::move(t));
    }
    // Short texts, and the last bytes of longer ones, which a step of
    // sixteen or eight leaves over.
    for (std::size_t n = 1; n <= 40; ++n) {
      std::string t(n, 'x');
      t[n - 1] = static_cast<char>(b);
      texts.push_back(t);
      t[n - 1] = 'x';
      t[n / 2] = static_cast<char>(b);
      texts.push_back(std::move(t));
    }
  }
  // Two bytes to rewrite or keep in one chunk or in two, at every pair of
  // offsets, with the text's end far and near: each hit of a chunk is
  // written where the one before it left.
  for (const std::size_t size : {32, 40}) {
    for (std::size_t i = 0; i < size; ++i) {
      for (std::size_t j = i + 1; j < size; ++j) {
        for (const char first : {'<', '"', '\n', '\x01'}) {
          for (const char second : {'&', '\'', '\x1f', '\t'}) {
            std::string t(size, 'x');
            t[i] = first;
            t[j] = second;
            texts.push_back(std::move(t));
          }
        }
      }
    }
  }
  texts.push_back(std::string(48, '<'));
  texts.push_back(std::string(1100, '"'));  // the longest escape throughout
  const std::string_view mix("<&\"'>\tq\0\x01\x02\x03\n\x7f\xc3\xa9", 15);
  std::string dense;
  for (std::size_t i = 0; i < 1500; ++i) dense += mix[(i * 7) % mix.size()];
  texts.push_back(dense);
  const struct {
    bool quotes, apostrophes;
  } flags[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const std::string& text : texts) {
    for (const auto& f : flags) {
      std::string out = "prefix:";
      escape_into(out, text, f.quotes, f.apostrophes);
      std::string one_by_one = "prefix:";
      for (char ch : text) escape_char(ch, f.quotes, f.apostrophes, one_by_one);
      ASSERT_EQ(out, one_by_one) << f.quotes << f.apostrophes << " " << text.size();
    }
    std::string protected_text = "prefix:";
    protect_into(protected_text, text);
    std::string one_by_one = "prefix:";
    for (char ch : text) protect_char(ch, one_by_one);
    ASSERT_EQ(protected_text, one_by_one) << text.size();
  }
}

TEST(HtmlEscape, ProtectAndRestoreRoundTripMarkers) {
  const std::string raw("x\0y\x01z\x02w\x03v", 9);
  std::string protected_text;
  protect_into(protected_text, raw);
  EXPECT_EQ(protected_text.find('\0'), std::string::npos);
  EXPECT_EQ(protected_text.find('\x02'), std::string::npos);
  EXPECT_EQ(restore(protected_text), raw);
  // Unknown escapes and a trailing escape marker are kept as they are.
  EXPECT_EQ(restore("a\x01qb\x01"), "a\x01qb\x01");
  EXPECT_EQ(restore("plain text"), "plain text");
}

TEST(HtmlEscape, StripXmlInvalidRemovesOnlyDisallowedCharacters) {
  EXPECT_EQ(strip_xml_invalid("caf\u00e9 \t\n"), "caf\u00e9 \t\n");
  EXPECT_EQ(strip_xml_invalid(std::string("a\0b\x02" "c\x1f" "d", 7)), "abcd");
  EXPECT_EQ(strip_xml_invalid("x\uFFFEy"), "xy");
  // The edges of ASCII: carriage return and DEL stay, a vertical tab goes;
  // bytes that decode to no character stay as they are.
  EXPECT_EQ(strip_xml_invalid("\r\x7f \x80\xff" "a\x0b" "b"), "\r\x7f \x80\xff" "ab");
}

TEST(HtmlAttributes, KeyValuesByFlavour) {
  ast::Attr attr{"x", {"a", "", "b"}, {{"k", "v"}, {"aria-label", "l"}, {"title", "t"}}};
  struct Case {
    HtmlFlavor flavor;
    bool id_last;
    std::string_view expected;
  } cases[] = {
      {HtmlFlavor::Html5, false, R"( id="x" class="a b" data-k="v" aria-label="l" title="t")"},
      {HtmlFlavor::Slides, false, R"( id="x" class="a b" data-k="v" aria-label="l" title="t")"},
      {HtmlFlavor::Xhtml1, false, R"( id="x" class="a b" k="v" aria-label="l" title="t")"},
      {HtmlFlavor::Epub2, false, R"( id="x" class="a b" title="t")"},
      {HtmlFlavor::Html5, true, R"( class="a b" data-k="v" aria-label="l" title="t" id="x")"},
  };
  for (const auto& c : cases) {
    std::string out;
    render_attr_into(out, attr, c.id_last, c.flavor);
    EXPECT_EQ(shown(out), c.expected) << static_cast<int>(c.flavor);
  }
}

TEST(HtmlAttributes, Epub2KeepsUniversalAndSizeKeys) {
  ast::Attr attr{"", {}, {{"width", "1"}, {"height", "2"}, {"style", "s"}, {"onclick", "f"},
                          {"data-x", "y"}, {"o", "z"}, {"on", "w"}}};
  std::string out;
  render_attr_into(out, attr, false, HtmlFlavor::Epub2);
  EXPECT_EQ(shown(out), R"( width="1" height="2" style="s" onclick="f" on="w")");
}

TEST(HtmlAttributes, DuplicateEmptyAndInvalidKeysAreLeftOut) {
  ast::Attr attr{"", {"", ""},
                 {{"k", "first"}, {"k", "second"}, {"", "empty"}, {"a b", "1"}, {"x\"y", "2"},
                  {"q>", "3"}, {"ok", "v\"'"}}};
  for (auto flavor : {HtmlFlavor::Html5, HtmlFlavor::Xhtml1}) {
    std::string out;
    render_attr_into(out, attr, false, flavor);
    std::string prefix = flavor == HtmlFlavor::Html5 ? "data-" : "";
    EXPECT_EQ(shown(out), " " + prefix + "k=\"first\" " + prefix + "ok=\"v&quot;&#39;\"");
  }
}

TEST(HtmlAttributes, HeadingAttrKeepsOnlyUniversalPairs) {
  ast::Attr attr{"h", {"c"}, {{"lang", "en"}, {"data-x", "1"}, {"onload", "f"}, {"o", "2"}}};
  ast::Attr expected{"h", {"c"}, {{"lang", "en"}, {"onload", "f"}}};
  EXPECT_EQ(heading_attr_html4(attr), expected);
}

TEST(HtmlAttributes, AppendTrailingNewlineOnlyToText) {
  std::string empty, text = "a";
  append_trailing_newline(empty);
  append_trailing_newline(text);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(text, "a\n");
}

}  // namespace
}  // namespace velto_writers::html::helpers
