// Documents of short dash lines, blanks and text, where text tables fail and
// their lines are read again many times over, checked against a recorded
// reading.  The inputs come from a fixed generator and a few long runs; the
// file text_table_cascade.txt holds the first 16 hex digits of the SHA-1 of
// each one's JSON as the reader produced it when every failed table fed its
// lines back one by one.  Set VELTO_WRITE_CASCADE to a path to write the
// current readings there instead.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "velto-ast/src/codec/codec.hpp"
#include "velto-core/src/media.hpp"
#include "velto-core/src/options.hpp"
#include "velto-readers/src/commonmark/mod.hpp"

namespace {

using velto_core::Extension;

constexpr std::size_t kGenerated = 3000;

std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += unit;
  return s;
}

// Long runs of the shapes that made the cascade deep, each read in both modes.
const std::vector<std::string>& long_runs() {
  static const std::vector<std::string> runs = {
      repeat("--\n", 300),
      repeat("--\nb\n--\n", 100),
      repeat("a\n-- --\n", 150),
      repeat("--\n", 150) + repeat("--\n\n", 75),
      repeat("> --\n", 300),
      "- --\n" + repeat("  --\n", 299),
      "--\n--\n" + repeat("a\n-- --\n-- --\nx\nx\nx\n\n", 40),
      "--\n--\n" + repeat("a\n-- --\nb\n-- --\n", 50) + repeat("z\nz\nz\nz\n\n", 50),
      repeat("+-+\n|-|\n", 150),
      repeat(": caption\n--\n", 150),
      repeat("a | b\n--|--\n: c\n", 100),
  };
  return runs;
}

const std::size_t kCases = kGenerated + 2 * long_runs().size();

// splitmix64: the same sequence on every platform.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    std::uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Lines chosen to open, continue, close and break text tables, with a few
// that start other blocks (containers, fences, headings, other tables).
const char* const kDash[] = {"--", "---", "-- --", "----  ----", "  --", "- --", "-----", " ---- -- "};
const char* const kText[] = {"a", "ab  cd", "x   y", "  a b", "word", "aa bb  cc", "-a", "a -"};
const char* const kOther[] = {"> --", "> a", ">", "- a", "1. --", "  --", "    --", "```",
                              "# h", "===", "+-+", "|-|", "| a |", "+--+--+", ": cap",
                              "Table: t", "  - b", "<div>", "</div>", "::: d", ":::"};

std::string line(Rng& r) {
  std::size_t k = r.below(100);
  if (k < 45) return kDash[r.below(std::size(kDash))];
  if (k < 62) return r.below(4) == 0 ? "  " : "";
  if (k < 87) return kText[r.below(std::size(kText))];
  return kOther[r.below(std::size(kOther))];
}

struct Case {
  std::string text;
  velto_core::ReaderOptions options;
};

Case make_case(std::size_t index) {
  Case c;
  if (index >= kGenerated) {
    std::size_t k = index - kGenerated;
    c.text = long_runs()[k / 2];
    for (auto e : {Extension::SimpleTables, Extension::MultilineTables, Extension::PipeTables,
                   Extension::GridTables, Extension::TableCaptions})
      c.options.extensions.set(e);
    c.options.greedy_paragraphs = k % 2 == 1;
    return c;
  }
  Rng r{index * 7919 + 17};
  // Runs of one repeated line stress the cascade; mixed lines its branches.
  std::size_t lines = 1 + r.below(index % 10 == 0 ? 120 : 24);
  std::string repeated = line(r);
  std::string prefix = std::array<const char*, 5>{"", "", "> ", "- ", "> > "}[r.below(5)];
  for (std::size_t i = 0; i < lines; ++i) {
    std::string l = r.below(3) == 0 ? repeated : line(r);
    // A list item's later lines are indented to its content.
    std::string p = prefix == "- " && i > 0 ? "  " : prefix;
    c.text += (r.below(8) == 0 ? std::string() : p) + l + "\n";
  }
  switch (r.below(4)) {
    case 0: c.options.extensions.set(Extension::SimpleTables); break;
    case 1: c.options.extensions.set(Extension::MultilineTables); break;
    default:
      for (auto e : {Extension::SimpleTables, Extension::MultilineTables, Extension::PipeTables,
                     Extension::GridTables, Extension::TableCaptions, Extension::FencedDivs,
                     Extension::LineBlocks})
        c.options.extensions.set(e);
  }
  c.options.greedy_paragraphs = r.below(2) == 0;
  return c;
}

std::string reading(const Case& c) {
  auto doc = velto_readers::commonmark::CommonmarkReader{}.read(c.text, c.options);
  if (!doc) return "read failed";
  auto json = velto_ast::codec::to_json(*doc);
  if (!json) return "write failed";
  return velto_core::media::sha1::hex(*json).substr(0, 16);
}

TEST(TextTableCascade, MatchesRecordedReadings) {
  if (const char* out = std::getenv("VELTO_WRITE_CASCADE")) {
    std::ofstream f(out);
    for (std::size_t i = 0; i < kCases; ++i) f << reading(make_case(i)) << "\n";
    GTEST_SKIP() << "readings written to " << out;
  }
  std::ifstream f(VELTO_SOURCE_DIR "/velto-readers/tests/commonmark/text_table_cascade.txt");
  ASSERT_TRUE(f) << "missing fixture";
  std::vector<std::string> expected;
  for (std::string l; std::getline(f, l);) expected.push_back(l);
  ASSERT_EQ(expected.size(), kCases);
  std::size_t failures = 0;
  for (std::size_t i = 0; i < kCases && failures < 5; ++i) {
    Case c = make_case(i);
    if (reading(c) == expected[i]) continue;
    ++failures;
    ADD_FAILURE() << "case " << i << " reads differently:\n" << c.text;
  }
}

}  // namespace
