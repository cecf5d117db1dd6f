// The output flavours of the HTML renderer.
#pragma once

#include <cstdint>

namespace velto_writers::html {

enum class HtmlFlavor : std::uint8_t { Html5 = 0, Xhtml1 = 1, Slides = 2, Epub3 = 3, Epub2 = 4 };

// Xhtml1 and Epub2 (and any value above Epub3); the others are HTML5-like.
constexpr bool is_xhtml1_like(HtmlFlavor flavor) {
  auto v = static_cast<std::uint8_t>(flavor);
  return v > 3 || v == 1;
}

}  // namespace velto_writers::html
