// Typst math to TeX: the text between two "$" becomes the TeX the document
// model holds.  The translation never fails; what it does not know passes
// through as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velto_readers::typst::math {

// The names a formula is read with beyond the built-in ones (the scope of an
// evaluated formula), each with the TeX that stands in its place.  Every use
// copies that TeX, so the uses draw on `budget` bytes; a use past it reads
// the name as if unbound and sets `exhausted`.
struct Scope {
  std::unordered_map<std::string, std::string> names;
  std::size_t budget = 0;
  bool exhausted = false;
};

std::string to_tex(std::u32string_view formula, Scope* scope = nullptr);

// The TeX for a bound text: a single character or a number as itself, any
// other text as upright text.
std::string text_tex(std::string_view text);

}  // namespace velto_readers::typst::math
