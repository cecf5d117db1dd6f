/*
 * Compares the parser's bracket matching with a slow, direct scan on random short texts. The scan
 * skips comments, strings, escapes and raw runs, so brackets inside them do not count. Both sides
 * return whether a closing bracket was found and its index, and must agree for each opening
 * bracket in the text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {
namespace {

// The matching scan as stated, from the character after `open_at`.
std::pair<bool, std::size_t> naive_balanced(const std::u32string& s, std::size_t open_at, std::size_t bound) {
  std::size_t depth = 1;
  std::size_t i = open_at + 1;
  while (i < bound) {
    char32_t c = s[i];
    // Past the bound the next character reads as zero, so a comment marker cut in half by the
    // bound does not open a comment.
    char32_t next = i + 1 < bound ? s[i + 1] : 0;
    if (c == U'/' && next == U'*') {
      // Block comments nest, so each inner opening needs its own close. An unclosed one consumes
      // everything up to the bound.
      std::size_t level = 1;
      i += 2;
      while (i < bound && level > 0) {
        if (s[i] == U'/' && i + 1 < bound && s[i + 1] == U'*') {
          ++level;
          i += 2;
        } else if (s[i] == U'*' && i + 1 < bound && s[i + 1] == U'/') {
          --level;
          i += 2;
        } else {
          ++i;
        }
      }
    } else if (c == U'/' && next == U'/') {
      while (i < bound && s[i] != U'\n') ++i;
    } else if (c == U'"') {
      ++i;
      while (i < bound && s[i] != U'"') i += s[i] == U'\\' ? 2 : 1;
      // Steps over the closing quote. For an unclosed string, or an escape at the edge, the index
      // may pass the bound, which ends the outer loop because it tests with less-than.
      ++i;
    } else if (c == U'\\') {
      i += 2;
    } else if (c == U'`') {
      std::size_t run = 0;
      while (i < bound && s[i] == U'`') ++run, ++i;
      while (i < bound) {
        if (s[i] != U'`') {
          ++i;
          continue;
        }
        std::size_t other = 0;
        while (i < bound && s[i] == U'`') ++other, ++i;
        // A raw run closes at the first later run at least as long: after three backticks, a run
        // of two is content and a run of four closes.
        if (other >= run) break;
      }
    } else if (c == U'[') {
      ++depth;
      ++i;
    } else if (c == U']') {
      // The depth starts at one for the bracket at open_at, so a close at depth one is its
      // partner.
      if (depth == 1) return {true, i};
      --depth;
      ++i;
    } else {
      ++i;
    }
  }
  return {false, 0};
}

// The recorded matching passes answer every look-up as the plain scan
// does, in any order of look-ups and for narrowed regions.
TEST(TypstScan, BracketMatchingAgreesWithTheScan) {
  std::mt19937 rng(61);
  const char32_t alphabet[] = U"[[]]\"\\`/* \nab";
  for (int round = 0; round < 300; ++round) {
    std::u32string text;
    std::size_t length = 1 + rng() % 60;
    // Leaves out the literal's terminating null. Brackets appear twice in the alphabet, which
    // makes them more frequent.
    for (std::size_t i = 0; i < length; ++i) text.push_back(alphabet[rng() % (std::size(alphabet) - 1)]);
    // One parser serves all look-ups of a text, so the shuffled order tests what it keeps between
    // calls.
    Parser p(text);
    std::vector<std::size_t> opens;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == U'[') opens.push_back(i);
    }
    std::shuffle(opens.begin(), opens.end(), rng);
    for (std::size_t open : opens) {
      // About a third of the look-ups get a narrowed end, from just after the bracket up to the
      // full length: with open 4 and size 10, from 5 to 10.
      std::size_t bound = rng() % 3 == 0 ? open + 1 + rng() % (text.size() - open) : text.size();
      p.pos = open;
      p.end = bound;
      EXPECT_EQ(p.balanced(U'[', U']'), naive_balanced(text, open, bound)) << to_utf8(text) << " at " << open;
    }
  }
}

}  // namespace
}  // namespace velto_readers::typst
