// Attribute blocks, labels and reference definitions.
#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace {

namespace scan = velto_readers::commonmark::scan;
using velto_ast::ast::make_attr;
using velto_readers::commonmark::attr::parse_attributes_bytes_with;

TEST(CommonmarkAttr, Blocks) {
  struct Row {
    const char* text;
    bool replace_id;
    std::optional<velto_ast::ast::Attr> attr;
  };
  const Row rows[] = {
      {"{#a .b k=v}", false, make_attr("a", {"b"}, {{"k", "v"}})},
      {"{#a #b}", true, make_attr("b")},
      {"{#a #b}", false, make_attr("a")},
      {"{ }", false, make_attr()},
      {"{#a", false, std::nullopt},
      {"{# a}", false, std::nullopt},
      {"{.}", false, std::nullopt},
      {"{k =v}", false, std::nullopt},
      {"{-}", false, std::nullopt},
      {"{=html}", false, std::nullopt},
      {"{k=\"a'\\\"b\"}", false, make_attr({}, {}, {{"k", "a'\"b"}})},
      {"{k=\"open}", false, std::nullopt},
      {"{a=b=c}", false, make_attr({}, {}, {{"a", "b=c"}})},
      {"{.a.b}", false, make_attr({}, {"a.b"})},
      {"{k='v'.c}", false, make_attr({}, {"c"}, {{"k", "v"}})},
  };
  for (const Row& r : rows) {
    auto got = parse_attributes_bytes_with(r.text, 0, r.replace_id);
    ASSERT_EQ(got.has_value(), r.attr.has_value()) << r.text;
    if (got) EXPECT_EQ(got->first, *r.attr) << r.text;
  }
  EXPECT_EQ(parse_attributes_bytes_with("x{.a} tail", 1, false)->second, 5u);

  auto target = make_attr("a", {"x"}, {{"k", "1"}});
  velto_readers::commonmark::attr::merge(target, make_attr("b", {"x", "y"}, {{"k", "2"}}));
  EXPECT_EQ(target, make_attr("a", {"x", "x", "y"}, {{"k", "1"}, {"k", "2"}}));
  auto empty_id = make_attr();
  velto_readers::commonmark::attr::merge(empty_id, make_attr("b"));
  EXPECT_EQ(empty_id.identifier, "b");
}

TEST(CommonmarkScan, Labels) {
  EXPECT_EQ(scan::normalize_label("  Foo\n  BAR "), "foo bar");
  EXPECT_EQ(scan::normalize_label("\xE1\xBA\x9E"), "ss");
  EXPECT_EQ(scan::normalize_label(" \n "), "");
  EXPECT_EQ(scan::unescape_string("a\\*b\\c"), "a*b\\c");
}

TEST(CommonmarkScan, TrimUnicode) {
  struct Row {
    std::string_view text, end_trimmed, trimmed;
  };
  const Row rows[] = {
      {"", "", ""},
      {" \t\n\r\v\f", "", ""},
      {" a b \n", " a b", "a b"},
      {"a\xE3\x80\x80 ", "a", "a"},                         // ideographic space before ASCII
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x", "x"},               // no-break spaces
      {"caf\xC3\xA9  ", "caf\xC3\xA9", "caf\xC3\xA9"},          // a letter ending in a multi-byte tail
      {"\xE2\x80 ", "\xE2\x80", "\xE2\x80"},                  // a truncated sequence is not white
      {"x\x1F", "x\x1F", "x\x1F"},                              // control, not white space
  };
  for (const Row& r : rows) {
    EXPECT_EQ(scan::trim_unicode_end(r.text), r.end_trimmed) << r.text;
    EXPECT_EQ(scan::trim_unicode(r.text), r.trimmed) << r.text;
  }
}

// Lines end at each line feed, the last one at the text's end; a final line
// feed starts no line.  Feeds at every offset of one to five stretches of
// sixteen bytes, side by side and apart, at the start and at the end; and
// texts long enough that the count of feeds is summed over many steps.
TEST(CommonmarkScan, SplitLines) {
  auto by_find = [](std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  };
  EXPECT_TRUE(scan::split_lines("").empty());
  EXPECT_EQ(scan::split_lines("\n"), std::vector<std::string_view>{""});
  EXPECT_EQ(scan::split_lines("a\n\nb"), (std::vector<std::string_view>{"a", "", "b"}));
  for (const std::size_t size : {15, 16, 17, 33, 40, 64, 65, 80}) {
    for (std::size_t i = 0; i < size; ++i) {
      for (std::size_t j = i; j < size; ++j) {
        std::string text(size, 'x');
        text[i] = '\n';
        text[j] = '\n';
        const std::vector<std::string_view> lines = scan::split_lines(text);
        ASSERT_EQ(lines, by_find(text)) << size << " " << i << " " << j;
        // Views of the text itself, not copies.
        for (std::string_view line : lines)
          ASSERT_TRUE(line.data() >= text.data() && line.data() + line.size() <= text.data() + size);
      }
    }
  }
  const std::string feeds(5000, '\n');
  EXPECT_EQ(scan::split_lines(feeds), by_find(feeds));
  std::string mixed;
  for (std::size_t i = 0; i < 3000; ++i) mixed += std::string((i * 7) % 50, 'x') + '\n';
  EXPECT_EQ(scan::split_lines(mixed), by_find(mixed));
  mixed += "end";
  EXPECT_EQ(scan::split_lines(mixed), by_find(mixed));
}

// An indented code block's lines lose up to four spaces each.  Lines short
// and long, several in one stretch of sixteen bytes, indented by none to
// six spaces, with and without a last line feed, come out as the rule for
// one line at a time has them.
TEST(CommonmarkScan, StripCodeIndent) {
  const struct {
    std::string_view text, expected;
  } rows[] = {
      {"", ""},
      {"    a\n", "a\n"},
      {"  \n", "\n"},
      {"      a\n  b", "  a\nb"},
      {"\n\n    \n", "\n\n\n"},
      {"\ta\n", "\ta\n"},  // only spaces are indentation here
  };
  for (const auto& r : rows) EXPECT_EQ(scan::strip_code_indent(r.text), r.expected) << r.text;
  std::string text, expected;
  for (std::size_t i = 0; i < 400; ++i) {
    const std::size_t indent = (i * 5) % 7;
    const std::string rest((i * 13) % 41, static_cast<char>('a' + i % 26));
    text += std::string(indent, ' ') + rest + '\n';
    expected += std::string(indent > 4 ? indent - 4 : 0, ' ') + rest + '\n';
    ASSERT_EQ(scan::strip_code_indent(text), expected) << i;
    const std::string_view unfed(text.data(), text.size() - 1);
    ASSERT_EQ(scan::strip_code_indent(unfed), expected.substr(0, expected.size() - 1)) << i;
  }
}

TEST(CommonmarkScan, ReferenceDefinitions) {
  struct Row {
    const char* text;
    bool greedy;
    bool found;
    const char* label = "";
    const char* url = "";
    const char* title = "";
    const char* rest = "";
  };
  const Row rows[] = {
      {"[foo]: /url 'title'", false, true, "foo", "/url", "title", ""},
      {"[Foo Bar]:\n/url\n'T'", false, true, "foo bar", "/url", "T", ""},
      {"[foo]: /url 'title' ok", false, false},
      {"[foo]: /url\n'title' ok", false, true, "foo", "/url", "", "'title' ok"},
      {"    [foo]: /url", false, false},
      {"[]: /x", false, false},
      {"[ ]: /x", false, false},
      {"[a]: my file.html 'T'", true, true, "a", "my file.html", "T", ""},
      {"[a]: 'T'", true, true, "a", "", "T", ""},
      {"[a]: /x 'T' y", true, false},
      {"[a]: my file.html", false, false},
      {"[a]:\n\n", false, false},
      {"[a]:\n\n", true, false},
      {"[a]: <> \nrest", false, true, "a", "", "", "rest"},
      {"[a]: /u\\*v", false, true, "a", "/u*v", "", ""},
  };
  for (const Row& r : rows) {
    auto d = scan::parse_link_reference_definition(r.text, r.greedy);
    ASSERT_EQ(d.has_value(), r.found) << r.text;
    if (!d) continue;
    EXPECT_EQ(d->label, r.label) << r.text;
    EXPECT_EQ(d->url, r.url) << r.text;
    EXPECT_EQ(d->title, r.title) << r.text;
    EXPECT_EQ(d->rest, r.rest) << r.text;
  }
  EXPECT_EQ(scan::parse_abbreviation_definition("*[HTML]: Hyper Text\nmore"), "more");
  EXPECT_FALSE(scan::parse_abbreviation_definition("*[a]b"));
  EXPECT_FALSE(scan::parse_abbreviation_definition("*[a\n]: x"));
}

TEST(CommonmarkScan, Destinations) {
  EXPECT_EQ(scan::scan_destination("<a b>", 0)->text, "a b");
  EXPECT_FALSE(scan::scan_destination("<a\nb>", 0));
  EXPECT_FALSE(scan::scan_destination("<a", 0));
  auto d = scan::scan_destination("a(b)c)", 0);
  EXPECT_EQ(d->text, "a(b)c");
  EXPECT_EQ(d->end, 5u);
  EXPECT_FALSE(scan::scan_destination("a(b", 0));
  EXPECT_EQ(scan::scan_destination(" x", 0)->text, "");
  EXPECT_EQ(scan::scan_title("(a (b) c)", 0)->text, "a (b");
}

}  // namespace
