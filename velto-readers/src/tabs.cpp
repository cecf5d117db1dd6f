/*
 * Replaces tabs with spaces in one pass, copying other characters whole.
 */
#include "velto-readers/src/tabs.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::tabs {

std::string expand_tabs(std::string_view text, std::size_t width) {
  if (width == 0) width = 1;  // a zero width has no next stop; treat it as 1
  std::string out;
  out.reserve(text.size());
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = velto_ast::unicode::decode(text, i).length;
    if (text[i] == '\t') {
      // With width 4, a tab at column 5 adds 3 spaces and one at column 4 adds 4, so a tab never
      // vanishes.
      std::size_t spaces = width - column % width;
      out.append(spaces, ' ');
      column += spaces;
    } else {
      out.append(text.substr(i, len));
      ++column;
    }
    i += len;
  }
  return out;
}

}  // namespace velto_readers::tabs
