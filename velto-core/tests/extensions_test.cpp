/*
 * Checks the lookup between extension names and bit numbers, and the set type that keeps those
 * bits in two 64-bit words. Bit n lives in word n / 64 at position n % 64, so bits 0, 63 and 79
 * test both ends of the first word and the second word.
 */
#include "velto-core/src/extensions.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace velto_core::extensions {
namespace {

TEST(Extensions, FromNameMatchesExactly) {
  struct Case {
    std::string name;
    std::optional<unsigned> bit;
  };
  // Near misses differ by case, a trailing space, one letter or a hyphen. The name with a trailing
  // NUL needs its length given, and shows that the lookup compares the full length.
  const Case cases[] = {
      {"mark", 46u},
      {"lists_without_preceding_blankline", 56u},
      {"smart", 0u},
      {"empty_paragraphs", 79u},
      {"rizozi_title_block", 28u},
      {"Smart", std::nullopt},
      {"smart ", std::nullopt},
      {"smar", std::nullopt},
      {"smartt", std::nullopt},
      {"raw-html", std::nullopt},
      {"", std::nullopt},
      {std::string("smart\0", 6), std::nullopt},
      {"lists_without_preceding_blanklines", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = Extension::from_name(c.name);
    if (c.bit) {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(got->bit(), *c.bit) << c.name;
    } else {
      EXPECT_FALSE(got.has_value()) << c.name;
    }
  }
}

TEST(Extensions, EveryNameHasItsOwnBit) {
  std::set<unsigned> bits;
  // Goes from table to bit and back; the set then proves that no two names share a bit.
  for (unsigned bit = 0; bit < 80; ++bit) {
    auto e = Extension::from_name(kExtensionNames[bit]);
    ASSERT_TRUE(e.has_value()) << kExtensionNames[bit];
    EXPECT_EQ(e->bit(), bit);
    EXPECT_EQ(e->name(), kExtensionNames[bit]);
    bits.insert(e->bit());
  }
  EXPECT_EQ(bits.size(), 80u);
  EXPECT_EQ(Extension(Extension::EmptyParagraphs).bit(), 79u);
  EXPECT_EQ(Extension(Extension::Alerts).name(), "alerts");
}

TEST(Extensions, SetOperationsUseTwoWords) {
  Extensions s;
  EXPECT_TRUE(s.is_empty());
  s.set(Extension::EmptyParagraphs);
  EXPECT_FALSE(s.is_empty());
  EXPECT_EQ(s.word(0), 0u);
  // Bit 79 is 79 - 64 = 15 in the second word.
  EXPECT_EQ(s.word(1), std::uint64_t{1} << 15);
  Extensions before = s;
  s.set(Extension::EmptyParagraphs);
  EXPECT_EQ(s, before);
  // Clearing a bit that is not set must change nothing.
  s.clear(Extension::Smart);
  EXPECT_EQ(s, before);
  s.clear(Extension::EmptyParagraphs);
  EXPECT_TRUE(s.is_empty());

  Extensions a{Extension::Smart, Extension::IgnoreLineBreaks};
  Extensions b{Extension::LatexMacros};
  EXPECT_EQ(a.unite(Extensions{}), a);
  EXPECT_EQ(a.unite(b), b.unite(a));
  EXPECT_TRUE(a.unite(b).contains(Extension::LatexMacros));
  EXPECT_TRUE(a.unite(b).contains(Extension::IgnoreLineBreaks));
  EXPECT_FALSE(a.contains(Extension::LatexMacros));
  // Bits 63 and 0; unite() returned new sets and left `a` unchanged.
  EXPECT_EQ(a.word(0), (std::uint64_t{1} << 63) | 1u);
}

}  // namespace
}  // namespace velto_core::extensions
