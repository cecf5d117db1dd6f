/*
 * Pins the contents of three lookup tables, for named character entities, emoji shortcodes and URL
 * schemes, and then the reader that turns a whole character reference into text. The tables are
 * checked by their exact size and by sample keys, so adding or removing an entry means changing a
 * count here. The reference cases run through one loop that compares the decoded text and the
 * offset where reading stopped.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "velto-readers/src/emoji.hpp"
#include "velto-readers/src/entities.hpp"
#include "velto-readers/src/url_schemes.hpp"

namespace ent = velto_readers::entities;

namespace {

TEST(LookupTables, CountsAndLookups) {
  EXPECT_EQ(ent::named_count(), 2125u);
  EXPECT_EQ(velto_readers::emoji::shortcode_count(), 255u);
  EXPECT_EQ(velto_readers::url_schemes::scheme_count(), 253u);

  EXPECT_EQ(ent::lookup_named("nbsp"), "\u00A0");
  EXPECT_EQ(ent::lookup_named("AElig"), "\u00C6");
  EXPECT_EQ(ent::lookup_named("aelig"), "\u00E6");
  // One name may stand for more than one code point, so results are strings and not single
  // characters.
  EXPECT_EQ(ent::lookup_named("NotEqualTilde"), "\u2242\u0338");
  EXPECT_EQ(ent::lookup_named("fjlig"), "fj");
  EXPECT_EQ(ent::lookup_named("zwnj"), "\u200C");
  // Names match by exact case and without the closing semicolon, which the caller has to strip
  // first.
  EXPECT_EQ(ent::lookup_named("Amp"), std::nullopt);
  EXPECT_EQ(ent::lookup_named("amp;"), std::nullopt);

  EXPECT_EQ(velto_readers::emoji::lookup("+1"), "\U0001F44D");
  EXPECT_EQ(velto_readers::emoji::lookup("heart"), "\u2764\uFE0F");
  EXPECT_EQ(velto_readers::emoji::lookup("zzz"), "\U0001F4A4");
  EXPECT_EQ(velto_readers::emoji::lookup("Smile"), std::nullopt);

  EXPECT_TRUE(velto_readers::url_schemes::is_scheme("https"));
  EXPECT_TRUE(velto_readers::url_schemes::is_scheme("z39.50s"));
  EXPECT_TRUE(velto_readers::url_schemes::is_scheme("aaa"));
  // Schemes are stored in lower case and the lookup does not fold, so a caller must lower the text
  // before asking.
  EXPECT_FALSE(velto_readers::url_schemes::is_scheme("HTTPS"));
  EXPECT_FALSE(velto_readers::url_schemes::is_scheme("doi"));
}

TEST(ReadReference, Forms) {
  struct Case {
    std::u32string buffer;
    std::size_t limit;  // 0 means the buffer's length
    bool hex;
    std::optional<std::string> text;
    // Compared only when a reference is found, so the 0 in the failing rows is never read.
    std::size_t end;
  };
  // Zero, a surrogate and a value just above U+10FFFF give U+FFFD, while the eleven-digit number
  // is refused outright. The semicolon is required. With a limit of 4, `&#65;` still reads,
  // because its semicolon sits at index 4, whereas the semicolon of `&amp;` lies beyond a limit of
  // 3.
  const std::vector<Case> cases = {
      {U"&amp;x", 0, true, "&", 5},
      {U"&nbsp;", 0, true, "\u00A0", 6},
      {U"&#65;", 0, true, "A", 5},
      {U"&#x41;", 0, true, "A", 6},
      {U"&#X41;", 0, true, "A", 6},
      {U"&#xe9;", 0, true, "\u00E9", 6},
      {U"&#00065;", 0, true, "A", 8},
      {U"&#0;", 0, true, "\uFFFD", 4},
      {U"&#xD800;", 0, true, "\uFFFD", 8},
      {U"&#x110000;", 0, true, "\uFFFD", 10},
      {U"&#99999999999;", 0, true, std::nullopt, 0},
      {U"&#x41;", 0, false, std::nullopt, 0},
      {U"&foo;", 0, true, std::nullopt, 0},
      {U"&amp", 0, true, std::nullopt, 0},
      {U"&", 0, true, std::nullopt, 0},
      {U"&;", 0, true, std::nullopt, 0},
      {U"&#;", 0, true, std::nullopt, 0},
      {U"&#x;", 0, true, std::nullopt, 0},
      {U"&#65", 0, true, std::nullopt, 0},
      {U"&#+65;", 0, true, std::nullopt, 0},
      {U"&amp;", 3, true, std::nullopt, 0},
      {U"&#65;", 4, true, "A", 5},
  };
  for (const auto& c : cases) {
    auto r = ent::read_reference(c.buffer, 0, c.limit == 0 ? c.buffer.size() : c.limit, c.hex);
    // The size stands in for the buffer in the message, since a std::u32string cannot be written
    // to a char stream.
    ASSERT_EQ(r.has_value(), c.text.has_value()) << c.buffer.size();
    if (r) {
      EXPECT_EQ(r->text, *c.text);
      EXPECT_EQ(r->end, c.end);
    }
  }
  // The "&" need not start the buffer.
  auto mid = ent::read_reference(U"a &lt; b", 2, 8, false);
  ASSERT_TRUE(mid);
  EXPECT_EQ(mid->text, "<");
  // The end is counted from the start of the buffer and not from the `&`: the semicolon is at
  // index 5.
  EXPECT_EQ(mid->end, 6u);
}

}  // namespace
