/*
 * Checks the Unicode functions in two ways: against a data file read from the source tree, for the
 * category and lowercase form of the whole code point range, and against hand-picked rows for
 * UTF-8, string case mappings, decomposition and properties. The first test loads the file into a
 * table and then loops over it. The last one inspects the width tables themselves, first their
 * order, gaps and row counts, then single code points through the range lookup. The tests share no
 * state, so they can run in any order.
 */
#include "velto-ast/src/unicode/unicode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>
#include <sstream>
#include <vector>

#include "velto-ast/src/unicode/width_tables.hpp"

namespace u = velto_ast::unicode;

namespace {

std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) u::append_utf8(out, c);
  return out;
}

// The reference dump holds Python's own answers for every code point.
struct Reference {
  // Stays an empty string where no C line of the file covers the code point.
  std::vector<std::string> category;  // per code point
  // Sparse: a code point without an entry is expected to lower to itself. The value is a string
  // because one code point can lower to several, as U+0130 does to i and U+0307.
  std::map<char32_t, std::u32string> lower;
};

// Reads two kinds of line, with numbers in hex: C with a first and last code point and a category,
// L with a code point and its lowercase sequence. Other lines are skipped. A file that cannot be
// opened yields no lines, so the result has empty categories and no mappings.
Reference load_reference() {
  Reference ref;
  ref.category.assign(0x110000, "");
  std::ifstream in(std::filesystem::path(VELTO_SOURCE_DIR) / "velto-ast/tests/data" /
                   "unicode_reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string kind;
    ls >> kind;
    if (kind == "C") {
      std::string cat;
      unsigned long first = 0, last = 0;
      ls >> std::hex >> first >> last >> cat;
      // The range includes `last`, which has to stay below 0x110000, the size assigned above,
      // since the index is unchecked.
      for (unsigned long c = first; c <= last; ++c) ref.category[c] = cat;
    } else if (kind == "L") {
      unsigned long cp = 0, m = 0;
      ls >> std::hex >> cp;
      // Takes numbers up to the end of the line, so a mapping can have any length.
      std::u32string mapped;
      while (ls >> m) mapped.push_back(static_cast<char32_t>(m));
      ref.lower[static_cast<char32_t>(cp)] = mapped;
    }
  }
  return ref;
}

TEST(Unicode, CategoryAndLowerMatchPythonForEveryCodePoint) {
  Reference ref = load_reference();
  // Stops here when the file was missing or barely read; otherwise the loop would only report
  // wrong mismatches.
  ASSERT_EQ(ref.category[0x41], "Lu");
  ASSERT_GT(ref.lower.size(), 1000u);
  // Shared by both checks below: the eleventh failure of either kind ends the test, which keeps a
  // broken table from flooding the log.
  std::size_t mismatches = 0;
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (u::category_name(u::general_category(c)) != ref.category[c]) {
      ADD_FAILURE() << "category of U+" << std::hex << static_cast<unsigned>(c);
      if (++mismatches > 10) return;
    }
    // Surrogates have a category to compare but no UTF-8 form, so lowering them into a string has
    // no meaningful expected value.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string lowered;
    u::append_lower(lowered, c);
    auto it = ref.lower.find(c);
    std::string expected = it == ref.lower.end() ? u::encode(c) : utf8(it->second);
    if (lowered != expected) {
      ADD_FAILURE() << "lower of U+" << std::hex << static_cast<unsigned>(c);
      if (++mismatches > 10) return;
    }
  }
}

TEST(Unicode, DecodeAndEncode) {
  struct Case {
    std::string bytes;
    char32_t cp;
    // Bytes consumed. Malformed input consumes one byte, even when several belong to the broken
    // sequence, so decoding resumes at the very next byte.
    std::size_t len;
  };
  const std::vector<Case> cases = {
      {"A", U'A', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\x80", 0xFFFD, 1},          // overlong
      {"\xE0\x80\xAF", 0xFFFD, 1},      // overlong
      {"\xED\xA0\x80", 0xFFFD, 1},      // surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xE2\x82", 0xFFFD, 1},          // truncated
      {"\x80", 0xFFFD, 1},              // stray continuation
      {"\xC3(", 0xFFFD, 1},
  };
  for (const auto& c : cases) {
    u::Decoded d = u::decode(c.bytes, 0);
    EXPECT_EQ(d.code_point, c.cp) << c.bytes;
    EXPECT_EQ(d.length, c.len) << c.bytes;
    // The rows expecting U+FFFD are the malformed ones. They cannot round-trip, because encoding
    // U+FFFD gives its own three bytes and not the input.
    if (c.cp != 0xFFFD) EXPECT_EQ(u::encode(c.cp), c.bytes);
  }
  // The characters end at offsets 1, 3, 7 and 8: one byte for the letter, two for U+00E9, four for
  // U+1F600 and one stray byte. The calls below pass these end offsets and expect the character
  // just before each.
  const std::string mixed = "a\xC3\xA9\xF0\x9F\x98\x80\x80";
  EXPECT_EQ(u::decode_before(mixed, 1).code_point, U'a');
  EXPECT_EQ(u::decode_before(mixed, 3).code_point, 0xE9u);
  EXPECT_EQ(u::decode_before(mixed, 3).length, 2u);
  EXPECT_EQ(u::decode_before(mixed, 7).code_point, 0x1F600u);
  EXPECT_EQ(u::decode_before(mixed, 8).code_point, 0xFFFDu);  // stray continuation
  EXPECT_EQ(u::decode_before(mixed, 8).length, 1u);
  // Values that are no Unicode scalar, a surrogate or one past U+10FFFF, encode as U+FFFD.
  EXPECT_EQ(u::encode(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(u::encode(0x110000), "\xEF\xBF\xBD");
  EXPECT_TRUE(u::is_valid_utf8("a\xC3\xA9\xF0\x9F\x98\x80"));
  EXPECT_FALSE(u::is_valid_utf8("a\xC3"));
  // The stray byte counts as one character: a, U+00E9, the stray byte and z make four.
  EXPECT_EQ(u::char_count("a\xC3\xA9\x80z"), 4u);
}

TEST(Unicode, StringCaseMappings) {
  struct Case {
    // Folding is not lowercasing: it expands sharp s to ss and uses the plain sigma even at the
    // end of a word. The malformed byte in the last row turns into U+FFFD under all three
    // mappings.
    std::string in, lower, upper, folded;
  };
  const std::vector<Case> cases = {
      {"ABC def", "abc def", "ABC DEF", "abc def"},
      {"Straße", "straße", "STRASSE", "strasse"},
      {"İ", "i\xCC\x87", "İ", "i\xCC\x87"},
      {"ﬁ", "ﬁ", "FI", "fi"},
      {"\u0390", "\u0390", "\u0399\u0308\u0301", "\u03B9\u0308\u0301"},
      // Final sigma: only at the end of a word that has a cased letter before.
      {"ΟΔΟΣ", "οδος", "ΟΔΟΣ", "οδοσ"},
      {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος", "ΟΔΟΣ ΟΔΟΣ", "οδοσ οδοσ"},
      {"Σ", "σ", "Σ", "σ"},
      {"ΣΑ", "σα", "ΣΑ", "σα"},
      {"Α'Σ'", "α'ς'", "Α'Σ'", "α'σ'"},
      {"ΑΣ'Α", "ασ'α", "ΑΣ'Α", "ασ'α"},
      {"\xFF", "\xEF\xBF\xBD", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u::to_lower(c.in), c.lower) << c.in;
    EXPECT_EQ(u::to_upper(c.in), c.upper) << c.in;
    EXPECT_EQ(u::fold(c.in), c.folded) << c.in;
  }
  EXPECT_EQ(u::simple_lower(U'A'), U'a');
  EXPECT_EQ(u::simple_lower(0x130), 0x130u);  // two-character mapping
}

// Characters are decomposed canonically and only the ASCII parts are kept: the ring of the first
// letter is dropped, and the not-equal sign leaves its equals sign. Characters that leave no ASCII
// vanish, as does a malformed byte.
TEST(Unicode, AsciiOfTheCanonicalDecomposition) {
  const std::pair<std::string, std::string> cases[] = {
      {"Ångström ≠ 1", "Angstrom = 1"},
      {"\u212B\u1E17", "Ae"},       // angstrom sign; e with macron and acute, two levels down
      {"Ελληνικά 한", " "},          // no ASCII in their decompositions
      {"\u01C5\uFB01", ""},          // compatibility decompositions do not count
      {"a\xFF" "b", "ab"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(u::nfd_ascii(in), out) << in;
}

TEST(Unicode, Properties) {
  EXPECT_TRUE(u::is_white_space(0x85));
  EXPECT_TRUE(u::is_white_space(0xA0));
  EXPECT_TRUE(u::is_white_space(0x3000));
  // Zero width space and the control U+001C are outside White_Space, although Python's isspace
  // accepts the latter.
  EXPECT_FALSE(u::is_white_space(0x200B));
  EXPECT_FALSE(u::is_white_space(0x1C));
  EXPECT_TRUE(u::is_alphabetic(0x0345));  // a mark with Other_Alphabetic
  EXPECT_TRUE(u::is_alphabetic(0x2160));  // roman numeral one (Nl)
  EXPECT_FALSE(u::is_alphabetic(U'1'));
  EXPECT_TRUE(u::is_numeric(0x00BD));
  EXPECT_TRUE(u::is_alphanumeric(U'7'));
  EXPECT_FALSE(u::is_alphanumeric(U'-'));
  EXPECT_TRUE(u::is_punctuation(U'!'));
  EXPECT_TRUE(u::is_symbol(0x20AC));
  EXPECT_TRUE(u::is_mark(0x0301));
  EXPECT_TRUE(u::is_letter(0x4E2D));
  EXPECT_EQ(u::general_category(0x40000), u::GeneralCategory::Cn);
  EXPECT_EQ(u::general_category(0xE000), u::GeneralCategory::Co);
  // Emoji properties stop at 14.0: U+1FAF7 came with 15.0.
  EXPECT_TRUE(u::is_emoji(0x1F600));
  // The number sign has the Emoji property because it can start a keycap sequence.
  EXPECT_TRUE(u::is_emoji(U'#'));
  EXPECT_TRUE(u::is_emoji(0x1FAF6));
  EXPECT_FALSE(u::is_emoji(0x1FAF7));
  EXPECT_TRUE(u::is_emoji_presentation(0x1F600));
  // The heavy heart is an emoji that is shown as text by default, so it lacks this property.
  EXPECT_FALSE(u::is_emoji_presentation(0x2764));
  EXPECT_TRUE(u::is_emoji_modifier(0x1F3FB));
  EXPECT_TRUE(u::is_emoji_modifier_base(0x1F44D));
  EXPECT_TRUE(u::is_emoji_component(0x200D));
  EXPECT_TRUE(u::is_extended_pictographic(0x1FC00));  // reserved on purpose
}

TEST(UnicodeWidthTables, SortedDisjointWithTheNamedRows) {
  namespace w = velto_ast::unicode::width;
  // Requires ascending rows with a gap of at least one code point between them. A row ending at
  // 0x10 followed by one starting at 0x11 fails, since the two should have been merged.
  const auto check = [](std::span<const u::CodePointRange> t) {
    for (std::size_t i = 0; i < t.size(); ++i) {
      EXPECT_LE(t[i].first, t[i].last);
      if (i > 0) EXPECT_LT(t[i - 1].last + 1, t[i].first) << "rows must not touch";
    }
  };
  check(w::combining);
  check(w::format);
  check(w::wide);
  check(w::emoji);
  check(w::modifier_base);
  // Exact row counts, so a change to the table data shows up here even when the probes below still
  // pass.
  EXPECT_EQ(w::combining.size(), 304u);
  EXPECT_EQ(w::format.size(), 20u);
  EXPECT_EQ(w::wide.size(), 96u);
  EXPECT_EQ(w::emoji.size(), 151u);
  EXPECT_EQ(w::modifier_base.size(), 40u);  // the data file's members, rows merged
  struct Probe {
    std::span<const u::CodePointRange> table;
    char32_t c;
    bool in;
  };
  // Probes sit on members and near misses. U+FE0F belongs to the format table and not to the
  // combining one. U+1FAF8 is in the emoji table although `is_emoji` refuses its neighbour
  // U+1FAF7, so the table and the property are not interchangeable.
  const std::vector<Probe> probes = {
      {w::combining, 0x05CF, true},   {w::combining, 0xFE0F, false},
      {w::combining, 0x1AFF, true},   {w::combining, 0xEFFFE, false},
      {w::format, 0xFE0F, true},      {w::format, 0xE0002, true},
      {w::format, 0x2065, true},      {w::wide, 0x1160, false},
      {w::wide, 0x3040, true},        {w::wide, 0x3097, false},
      {w::wide, 0x50000, true},       {w::wide, 0x5FFFE, false},
      {w::wide, 0xE0000, true},       {w::wide, 0x302A, false},
      {w::emoji, 0x1FAF8, true},      {w::modifier_base, 0x1FAF8, true},
      {w::modifier_base, 0x1F44D, true}, {w::modifier_base, 0x1F600, false},
  };
  for (const auto& p : probes) {
    EXPECT_EQ(u::in_ranges(p.table, p.c), p.in) << std::hex << static_cast<unsigned>(p.c);
  }
}

}  // namespace
