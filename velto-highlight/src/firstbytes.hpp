// The bytes a rule's match can begin with, so that the tokenizer rejects
// most rules at a position with one bit test.  Computed once per rule; for
// regular expressions a small scanner reads the common syntax and gives up
// (every byte) on anything else, so the filter never skips a rule that could
// match.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velto-highlight/src/grammar.hpp"

namespace velto_highlight::firstbytes {

struct FirstBytes {
  std::bitset<256> bits;

  static FirstBytes all();
  static FirstBytes of_matcher(const grammar::Matcher& matcher,
                               const grammar::KeywordSettings& keywords, bool dynamic);
  // Adds the lead byte of `c`; case-insensitively also both ASCII case forms
  // and every non-ASCII lead byte, since folding can reach them.
  void insert_char(char32_t c, bool case_insensitive);
  bool contains(std::uint8_t byte) const { return bits.test(byte); }
  bool is_all() const { return bits.all(); }

  bool operator==(const FirstBytes&) const = default;
};

// The set of a class escape letter ("d", "s", "w" and capitals), or none.
std::optional<FirstBytes> escape_class(char letter);

// The scanner over one pattern.
struct Parser {
  std::string_view pattern;
  std::size_t pos = 0;
  bool case_insensitive = false;

  struct Piece {
    FirstBytes set;
    bool nullable = false;
  };

  // Branches separated by "|" up to a ")" or the end; none gives up.
  std::optional<FirstBytes> alternation(int depth);
  // One atom with its quantifier.
  std::optional<Piece> element(int depth);
  std::optional<char32_t> escape_char();
  std::optional<char32_t> hex_escape(std::size_t count);
  char32_t literal_char();
};

// The scanner's set for a whole pattern; every byte when it gives up.
FirstBytes of_pattern(std::string_view pattern, bool case_insensitive);

}  // namespace velto_highlight::firstbytes
