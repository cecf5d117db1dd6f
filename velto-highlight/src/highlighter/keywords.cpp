#include "velto-highlight/src/highlighter/keywords.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_highlight::highlighter {

bool KeywordSet::contains(std::string_view word) const {
  if (case_sensitive) return words.contains(word);
  // Plain lower-case ASCII words, the common case, need no lower-casing.
  bool needs_lowering = std::any_of(word.begin(), word.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  });
  if (!needs_lowering) return words.contains(word);
  return words.contains(velto_ast::unicode::to_lower(word));
}

}  // namespace velto_highlight::highlighter
