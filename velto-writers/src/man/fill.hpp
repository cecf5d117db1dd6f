// The word filler of the man writer: escaped text pieces, breakable
// spaces, request lines and displays laid out into roff text lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/options.hpp"

namespace velto_writers::man {

struct Fragment {
  enum class Kind : std::uint8_t { Text, Space, Request, Display };
  Kind kind = Kind::Text;
  std::string text;
  // Display cells of a Text piece.
  std::size_t width = 0;
};
using Fragments = std::vector<Fragment>;

// Lines of at most `columns` cells (wrap auto); a word that ends a sentence
// ends its line when `sentence_breaks` is on.  No trailing line feed.
// The fragments must outlive the call.
std::string fill(const Fragments& fragments, std::size_t columns, bool sentence_breaks,
                 velto_core::WrapMode wrap);

// Whether the word made of these escaped pieces ends a sentence.
bool ends_sentence(const std::vector<std::string_view>& pieces);

}  // namespace velto_writers::man
