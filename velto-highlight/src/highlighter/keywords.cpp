#include "velto-highlight/src/highlighter/keywords.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_highlight::highlighter {

void KeywordSet::build_index() {
  index_.clear();
  index_.reserve(words.size());
  for (const std::string& w : words) index_.insert(w);
  indexed_ = true;
}

bool KeywordSet::has(std::string_view word) const {
  return indexed_ ? index_.contains(word) : words.contains(word);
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
