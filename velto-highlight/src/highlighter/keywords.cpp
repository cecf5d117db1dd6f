#include "velto-highlight/src/highlighter/keywords.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_highlight::highlighter {

void KeywordSet::build_index() {
  index_.clear();
  index_.reserve(words.size());
  first_bytes_.reset();
  shortest_ = SIZE_MAX;
  longest_ = 0;
  for (const std::string& w : words) {
    index_.insert(w);
    shortest_ = std::min(shortest_, w.size());
    longest_ = std::max(longest_, w.size());
    if (w.empty()) continue;
    const unsigned char b = static_cast<unsigned char>(w[0]);
    first_bytes_.set(b);
    if (!case_sensitive && b >= 'a' && b <= 'z') first_bytes_.set(b - 'a' + 'A');
  }
  // Lower-casing can turn a non-ASCII letter into an ASCII one.
  if (!case_sensitive && !words.empty()) {
    for (std::size_t b = 0x80; b < 256; ++b) first_bytes_.set(b);
  }
  indexed_ = true;
}

bool KeywordSet::has(std::string_view word) const {
  if (!indexed_) return words.contains(word);
  if (word.size() < shortest_ || word.size() > longest_) return false;
  return index_.contains(word);
}

bool KeywordSet::contains(std::string_view word) const {
  if (case_sensitive) return has(word);
  // Plain lower-case ASCII words, the common case, need no lower-casing.
  bool needs_lowering = std::any_of(word.begin(), word.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  });
  if (!needs_lowering) return has(word);
  return has(velto_ast::unicode::to_lower(word));
}

}  // namespace velto_highlight::highlighter
