#include <gtest/gtest.h>

#include "velto-ast/src/unicode/width_tables.hpp"
#include "velto-writers/src/common/width.hpp"

namespace w = velto_writers::common::width;
namespace tables = velto_ast::unicode::width;

TEST(Width, TableRowsAndEnds) {
  EXPECT_EQ(tables::combining.size(), 304u);
  EXPECT_EQ(tables::format.size(), 20u);
  EXPECT_EQ(tables::wide.size(), 96u);
  EXPECT_EQ(tables::emoji.size(), 151u);
  // Emoji 15.0 lists these code points in 50 lines that merge into 40 ranges.
  EXPECT_EQ(tables::modifier_base.size(), 40u);
  auto row = [](const auto& r) { return std::pair<char32_t, char32_t>{r.first, r.last}; };
  using P = std::pair<char32_t, char32_t>;
  EXPECT_EQ(row(tables::combining[0]), (P{0x300, 0x36F}));
  EXPECT_EQ(row(tables::combining[2]), (P{0x591, 0x5BD}));
  EXPECT_EQ(row(tables::combining.back()), (P{0xE0100, 0xEFFFD}));
  EXPECT_EQ(row(tables::format[0]), (P{0xAD, 0xAD}));
  EXPECT_EQ(row(tables::format.back()), (P{0xE0001, 0xE00FF}));
  EXPECT_EQ(row(tables::wide[0]), (P{0x1100, 0x115F}));
  EXPECT_EQ(row(tables::wide[2]), (P{0x2329, 0x232A}));
  EXPECT_EQ(row(tables::wide.back()), (P{0xE0000, 0xE0000}));
  EXPECT_EQ(row(tables::emoji[0]), (P{0x23, 0x23}));
  EXPECT_EQ(row(tables::emoji[5]), (P{0x203C, 0x203C}));
  EXPECT_EQ(row(tables::emoji.back()), (P{0x1FAF0, 0x1FAF8}));
  EXPECT_EQ(row(tables::modifier_base[0]), (P{0x261D, 0x261D}));
  EXPECT_EQ(row(tables::modifier_base[3]), (P{0x1F385, 0x1F385}));
  EXPECT_EQ(row(tables::modifier_base.back()), (P{0x1FAF0, 0x1FAF8}));
}

TEST(Width, Measure) {
  struct Case { const char* text; std::size_t width; };
  const Case cases[] = {
      {"", 0},
      {"abc", 3},
      {"a\tb", 2},
      {"\xE4\xB8\xAD", 2},                  // U+4E2D
      {"\xEA\xB0\x80", 2},                  // U+AC00
      {"\xEF\xBC\xA1", 2},                  // U+FF21
      {"\xE1\x85\xA0", 1},                  // U+1160
      {"\xC2\xA0", 1},                      // U+00A0
      {"\xC2\xAD", 0},                      // U+00AD
      {"e\xCC\x81", 1},                     // e U+0301
      {"\xCC\x81", 1},                      // lone U+0301 at the start
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", 2},
      {"\xE2\x9D\xA4", 1},                  // U+2764
      {"\xE2\x9D\xA4\xEF\xB8\x8F", 2},      // U+2764 U+FE0F
      {"\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5", 2},
      {"#\xEF\xB8\x8F\xE2\x83\xA3", 2},     // keycap
      {"#\xE2\x83\xA3", 1},
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 2},  // thumb with skin tone
      {"\xF0\x9F\x91\x8D", 2},
      {"\xF0\x9F\x8F\xBD", 2},
      {"\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8", 2},  // flag
      {"\xF0\x9F\x87\xBA\xEF\xB8\x8F", 1},
      {"\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88", 2},
      {"\xF1\x90\x80\x80", 2},              // U+50000, unassigned plane 5
      {"\xF3\xA0\x80\x80", 2},              // U+E0000
      {"\xF3\xA0\x80\x81", 0},              // U+E0001
      {"\xF4\x8F\xBF\xBF", 1},              // U+10FFFF
      {"a\xFF" "b", 3},                     // a malformed byte is one cell
      // Runs of ASCII eight bytes and more, next to what ends them.
      {"abcdefgh\nijklmnop", 16},
      {"\x7F" "abcdefghij\x7F", 10},
      {"abcdefg#\xEF\xB8\x8F\xE2\x83\xA3", 9},   // a keycap last in a run of eight
      {"abcdefgh#\xEF\xB8\x8F", 10},
      {"abcdefgh\xE4\xB8\xAD" "abcdefgh", 18},
      {"        \xCC\x81", 8},                  // a mark after a run is not leading
  };
  for (const auto& c : cases) EXPECT_EQ(w::measure(c.text, true), c.width) << c.text;
  EXPECT_EQ(w::measure("\xCC\x81", false), 0u);
  EXPECT_EQ(w::measure("\xE2\x80\x8B", true), 0u);  // a lone format character takes no cell
}

TEST(Width, PerCharacterWidthHasNoSequenceRules) {
  EXPECT_EQ(w::per_character_width("e\xCC\x81"), 2u);
  EXPECT_EQ(w::per_character_width("abc"), 3u);
  EXPECT_EQ(w::per_character_width("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"), 4u);
  EXPECT_EQ(w::per_character_width("\xE2\x80\x8D"), 0u);
}

TEST(Width, CharWidth) {
  EXPECT_EQ(w::char_width(0x1F), 0u);
  EXPECT_EQ(w::char_width(0x85), 0u);
  EXPECT_EQ(w::char_width(0xFE0F), 0u);
  EXPECT_EQ(w::char_width(0x2060), 0u);
  EXPECT_EQ(w::char_width(0x10FFFE), 1u);
  EXPECT_EQ(w::char_width(0x3FFFE), 1u);
}
