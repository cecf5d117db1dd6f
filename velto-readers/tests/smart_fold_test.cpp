/*
 * Checks the shared rules for smart quotes, dashes and ellipses. The flanking tests look at the
 * characters on both sides of a quote, and the run tests turn a count of dashes or dots into text.
 */
#include "velto-readers/src/smart_fold.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace sf = velto_readers::smart_fold;

namespace {

TEST(SmartFold, FlankingOfQuotes) {
  struct Case {
    std::u32string buffer;
    std::size_t index;
    char32_t quote;
    bool opens, closes;
  };
  const std::vector<Case> cases = {
      {U"a'2", 1, U'\'', true, false},
      {U"x'.", 1, U'\'', false, true},
      {U"('.", 1, U'\'', true, true},
      {U"'a", 0, U'\'', true, false},     // no character before: never closes
      {U"\"a", 0, U'"', true, false},
      {U"a'", 1, U'\'', false, true},     // no character after: never opens
      {U"don't", 3, U'\'', true, false},  // apostrophe inside a word
      {U"don\"t", 3, U'"', true, true},   // a double quote there may close
      {U"rock'n", 4, U'\'', true, false},
      {U"a' b", 1, U'\'', false, true},
      {U"\u00A0'a", 1, U'\'', true, false},
      {U"a'\u3000", 1, U'\'', false, true},
      {U"\u20AC'\u00AB", 1, U'"', true, true},  // symbols count as punctuation
  };
  for (const auto& c : cases) {
    // Opening does not depend on the kind of quote, but closing does: between two letters a double
    // quote may close and a single one may not.
    EXPECT_EQ(sf::left_flanking(c.buffer, c.buffer.size(), c.index), c.opens) << c.index;
    EXPECT_EQ(sf::can_close_quote(c.buffer, c.buffer.size(), c.index, c.quote), c.closes)
        << c.index;
  }
  // Characters past the given length are absent.
  EXPECT_FALSE(sf::left_flanking(U"'a", 1, 0));
  // A missing neighbour at either end of the text counts as white space, not punctuation.
  EXPECT_TRUE(sf::is_ws_opt(std::nullopt));
  EXPECT_FALSE(sf::is_punct_opt(std::nullopt));
  EXPECT_TRUE(sf::is_punct_opt(U'\x01'));
  EXPECT_FALSE(sf::is_punct_opt(U'\u00E9'));
}

TEST(SmartFold, Runs) {
  const std::string em = "\u2014", en = "\u2013", el = "\u2026";
  // Greedy folding takes threes first, then a pair, then a single dash: 5 gives em and en.
  const std::vector<std::string> greedy = {"", "-", en, em, em + "-", em + en, em + em,
                                           em + em + "-"};
  for (std::size_t k = 0; k < greedy.size(); ++k) EXPECT_EQ(sf::fold_dash_run_greedy(k), greedy[k]);
  // From two dashes on, no hyphen is left over. Multiples of three become em dashes and other even
  // counts en dashes; the rest mix them, as 7 = 3 + 2 + 2.
  const std::vector<std::string> thirds = {
      en, em, en + en, em + en, em + em, em + en + en, en + en + en + en, em + em + em,
      en + en + en + en + en, em + em + em + en, em + em + em + em, em + em + em + en + en};
  for (std::size_t k = 2; k < 2 + thirds.size(); ++k) {
    EXPECT_EQ(sf::fold_dash_run_thirds(k), thirds[k - 2]) << k;
  }
  EXPECT_EQ(sf::fold_ellipsis_run(0), "");
  EXPECT_EQ(sf::fold_ellipsis_run(2), "..");
  // Each three dots fold, and the remainder stays as dots.
  EXPECT_EQ(sf::fold_ellipsis_run(4), el + ".");
  EXPECT_EQ(sf::fold_ellipsis_run(6), el + el);
}

}  // namespace
