#include "velto-readers/src/uri_escape.hpp"

#include <gtest/gtest.h>

namespace velto_readers::uri_escape {
namespace {

TEST(UriEscape, AsciiAndUnicodeWhiteSpace) {
  struct Case {
    const char* text;
    WhiteSpace space;
    const char* escaped;
  };
  const Case cases[] = {
      {"a b<c>", WhiteSpace::Ascii, "a%20b%3Cc%3E"},
      {"100%\\\xc3\xa9|", WhiteSpace::Ascii, "100%\\\xc3\xa9%7C"},
      {"%41{x}\"[]^`", WhiteSpace::Ascii, "%41%7Bx%7D%22%5B%5D%5E%60"},
      // A no-break space and a vertical tab are white space only by Unicode.
      {"a\xc2\xa0" "b\vc", WhiteSpace::Ascii, "a\xc2\xa0" "b\vc"},
      {"a\xc2\xa0" "b\vc", WhiteSpace::Unicode, "a%C2%A0b%0Bc"},
      {"#?&\xe2\x80\x83", WhiteSpace::Unicode, "#?&%E2%80%83"},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_uri(c.text, c.space), c.escaped) << c.text;
}

}  // namespace
}  // namespace velto_readers::uri_escape
