/*
 * Checks the string helpers for references and paths by calling them on literals. The tests share
 * no state, and the table-driven ones stream the input into the failure message so that a failing
 * row can be found.
 */
#include "velto-readers/src/epub/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace velto_readers::epub {
namespace {

// An escape that is cut short or not hexadecimal stays as text, and "+" is not a space. Decoded
// bytes that are not UTF-8 become U+FFFD: in "%c3%a9t%c3" the first two bytes form one letter, the
// lone last one is replaced.
TEST(EpubText, PercentDecode) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"a%2", "a%2"},          {"%e2%82%ac", "\u20ac"}, {"%ff", "\ufffd"},
      {"%E2%82%AC", "\u20ac"}, {"a%20b", "a b"},        {"a+b", "a+b"},
      {"%zz%", "%zz%"},        {"%", "%"},              {"%4", "%4"},
      {"%41%4", "A%4"},        {"", ""},                {"%c3%a9t%c3", "\u00e9t\ufffd"},
      {"\xff" "a", "\ufffd" "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(EpubText, HasScheme) {
  struct Case {
    std::string_view in;
    bool scheme;
  } cases[] = {
      {"mailto:x", true},   {"a:", true},           {"ftp://h/x", true}, {"a+b-c.d:x", true},
      {"ch1.xhtml#x", false}, {"1ab:x", false},     {":x", false},       {"a b:x", false},
      {"a", false},         {"#x:y", false},        {"../a:b", false},   {"data:image/png", true},
  };
  for (const Case& c : cases) EXPECT_EQ(has_scheme(c.in), c.scheme) << c.in;
}

// A ".." with nothing left to remove is dropped: from "a/b", four of them remove two segments and
// the rest do nothing, leaving "c".
TEST(EpubText, JoinNorm) {
  struct Case {
    std::string_view base, rel, out;
  } cases[] = {
      {"OEBPS/text", "../images/a.png", "OEBPS/images/a.png"},
      {"", "../a.png", "a.png"},
      {"a", "./b//c/", "a/b/c"},
      {"", "/x.opf", "x.opf"},
      {"a/b", "../../../../c", "c"},
      {"a", "..", ""},
      {"", "", ""},
      {"a", "", "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_norm(c.base, c.rel), c.out) << c.base << " + " << c.rel;
}

TEST(EpubText, DirectoriesSegmentsTokens) {
  EXPECT_EQ(directory_of("OEBPS/content.opf"), "OEBPS");
  EXPECT_EQ(directory_of("content.opf"), "");
  EXPECT_EQ(directory_of("/content.opf"), "");
  EXPECT_EQ(directory_of("a/b/c.xhtml"), "a/b");
  // The segment keeps its percent escapes; decoding is a separate step.
  EXPECT_EQ(last_segment("Text/ch%2001.xhtml"), "ch%2001.xhtml");
  EXPECT_EQ(last_segment("ch1.xhtml"), "ch1.xhtml");
  EXPECT_TRUE(has_token("cover-image nav", "cover-image"));
  EXPECT_TRUE(has_token("nav\u2003cover-image", "cover-image"));  // an em space
  EXPECT_FALSE(has_token("cover-images", "cover-image"));
  EXPECT_EQ(tokens("  a\tb\n c "), (std::vector<std::string_view>{"a", "b", "c"}));
}

}  // namespace
}  // namespace velto_readers::epub
