/*
 * Turns a word list into a hash table and answers lookups from it. build_index derives the slots,
 * the length range and the first-byte set from `words`; contains brings a query to the stored
 * form, hashes it and probes. The slots view the strings held in `words`, so a change to that set
 * calls for build_index again before the next lookup.
 */
#include "velto-highlight/src/highlighter/keywords.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_highlight::highlighter {

void KeywordSet::build_index() {
  // Three words get 8 slots; at least half stay free, so a probe for an absent word ends.
  std::size_t size = 4;
  while (size < 2 * words.size()) size *= 2;
  slots_.assign(size, Slot{});
  first_bytes_.reset();
  shortest_ = SIZE_MAX;
  longest_ = 0;
  for (const std::string& w : words) {
    if (!w.empty()) {
      const std::size_t h = hash_of(w);
      std::size_t i = h & (size - 1);
      while (!slots_[i].word.empty()) i = (i + 1) & (size - 1);
      slots_[i] = Slot{h, w};
    }
    shortest_ = std::min(shortest_, w.size());
    longest_ = std::max(longest_, w.size());
    if (w.empty()) continue;
    const unsigned char b = static_cast<unsigned char>(w[0]);
    first_bytes_.set(b);
    // The word "if" sets both 'i' and 'I'.
    if (!case_sensitive && b >= 'a' && b <= 'z') first_bytes_.set(b - 'a' + 'A');
  }
  // Lower-casing can turn a non-ASCII letter into an ASCII one.
  if (!case_sensitive && !words.empty()) {
    for (std::size_t b = 0x80; b < 256; ++b) first_bytes_.set(b);
  }
  indexed_ = true;
}

std::string_view KeywordSet::key_of(std::string_view word, std::string& scratch) const {
  if (case_sensitive) return word;
  // Plain lower-case ASCII words, the common case, need no lower-casing.
  bool needs_lowering = std::any_of(word.begin(), word.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  });
  if (!needs_lowering) return word;
  // The result views `scratch`, which must outlive it.
  scratch = velto_ast::unicode::to_lower(word);
  return scratch;
}

bool KeywordSet::contains(std::string_view word) const {
  std::string scratch;
  const std::string_view key = key_of(word, scratch);
  return contains_key(key, hash_of(key));
}

}  // namespace velto_highlight::highlighter
