// Tab expansion of the readers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velto_readers::tabs {

// Replaces each tab by spaces up to the next multiple of `width` (> 0),
// counting columns in characters from the start of the text.
std::string expand_tabs(std::string_view text, std::size_t width);

}  // namespace velto_readers::tabs
