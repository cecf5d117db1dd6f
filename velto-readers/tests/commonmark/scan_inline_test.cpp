/*
 * Checks the scanners for entities, link targets, labels and HTML tags, and the unescaping built
 * on the same entity rules. The scanners take a text and an offset and give either nothing or a
 * result; where an end is checked, it lies just past the last character read. HTML tags are
 * scanned twice at each "<", with and without a memo, and both answers must agree.
 */
#include <gtest/gtest.h>

#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"

namespace {
namespace scan = velto_readers::commonmark::scan;

TEST(ScanInline, Entities) {
  struct Row {
    const char* in;
    std::optional<std::string> out;
  };
  // Zero, a surrogate and 1114112, one past the last code point, decode to U+FFFD. Eight decimal
  // or seven hexadecimal digits are too many, so those texts are no entity at all.
  const Row rows[] = {
      {"&amp;", "&"},           {"&#35;", "#"},          {"&#X22;", "\""},
      {"&#0;", "\ufffd"},       {"&#xD800;", "\ufffd"},  {"&#1114112;", "\ufffd"},
      {"&#12345678;", {}},      {"&#x1234567;", {}},     {"&#;", {}},
      {"&;", {}},               {"&bogus;", {}},         {"&amp", {}},
      {"&CounterClockwiseContourIntegral;", "\u2233"},
      {"&CounterClockwiseContourIntegralX;", {}},
  };
  for (const Row& r : rows) {
    auto got = scan::scan_entity(r.in, 0);
    EXPECT_EQ(got ? std::optional(got->first) : std::nullopt, r.out) << r.in;
    if (got) EXPECT_EQ(got->second, std::string_view(r.in).size()) << r.in;
  }
}

TEST(ScanInline, UnescapeDecodesEntitiesOnce) {
  EXPECT_EQ(scan::unescape_string("a&amp;b"), "a&b");
  EXPECT_EQ(scan::unescape_string("&bogus;"), "&bogus;");
  // The escaped ampersand can no longer start an entity, so the rest stays literal.
  EXPECT_EQ(scan::unescape_string("\\&amp;"), "&amp;");
  EXPECT_EQ(scan::unescape_string("&amp;amp;"), "&amp;");
}

TEST(ScanInline, TargetsLabelsAndEscaping) {
  // After a destination in angle brackets the title may follow without a space.
  auto t = scan::scan_inline_target("(<u>'t')", 0);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->target.url, "u");
  EXPECT_EQ(t->target.title, "t");
  EXPECT_EQ(t->end, 8u);
  EXPECT_FALSE(scan::scan_inline_target("(u 't' x)", 0));
  EXPECT_FALSE(scan::scan_inline_target("(a(b)", 0));
  auto amp = scan::scan_inline_target("( /a&amp;b \"x\\\"y\" )", 0);
  ASSERT_TRUE(amp);
  EXPECT_EQ(amp->target.url, "/a&b");
  EXPECT_EQ(amp->target.title, "x\"y");

  auto label = scan::scan_following_label("[a\\]b] x", 0);
  ASSERT_TRUE(label);
  // The label comes back raw, with its backslash; the end, 6, is just past the closing bracket.
  EXPECT_EQ(label->first, "a\\]b");
  EXPECT_EQ(label->second, 6u);
  EXPECT_FALSE(scan::scan_following_label("[a[b]", 0));
  EXPECT_FALSE(scan::scan_following_label("[a", 0));

}

// A terminator that was not found once is not searched for again, and the
// answers stay those of the memo-free scan.
TEST(ScanInline, HtmlMemoKeepsAnswers) {
  const char* texts[] = {"<!-- a <!-- b -->", "<? a <? b ?>", "<a x='1 <a y='2'>", "<![CDATA[ x"};
  for (const char* text : texts) {
    std::string_view s(text);
    // One memo serves all offsets of one text, in rising order. It must not outlive that text,
    // since a terminator missing here may be present in the next.
    scan::HtmlScanMemo memo;
    for (std::size_t p = s.find('<'); p != std::string_view::npos; p = s.find('<', p + 1)) {
      auto plain = scan::scan_html_tag(s, p);
      auto memoised = scan::scan_html_tag(s, p, &memo);
      EXPECT_EQ(plain, memoised) << text << " at " << p;
    }
  }
}

}  // namespace
