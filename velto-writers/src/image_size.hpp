// Pixel sizes and resolutions stored in PNG, GIF and JPEG data, for the
// writers that give an image a physical size.  Only the headers are read;
// truncated or lying headers give "unknown", never a read out of bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "velto-core/src/bytes.hpp"

namespace velto_writers::image_size {

// Width and height in pixels; (0, 0) means unknown.
struct PixelSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const PixelSize&) const = default;
};

// Horizontal and vertical dots per inch; 72 for every unknown axis.
struct Dpi {
  std::uint32_t x = 72;
  std::uint32_t y = 72;

  bool operator==(const Dpi&) const = default;
};

// The pixel size of PNG, GIF or JPEG data, (0, 0) for anything else.
PixelSize image_dimensions(velto_core::ByteView data);

// The usual file extension ("png", "gif" or "jpg") of data by its leading
// signature; nothing for any other data.
std::optional<std::string_view> signature_extension(velto_core::ByteView data);

// The pixel size from the first start-of-frame marker of JPEG data.
std::optional<PixelSize> jpeg_dimensions(velto_core::ByteView data);

// The resolution from a PNG "pHYs" chunk or a JPEG JFIF header.
Dpi image_dpi(velto_core::ByteView data);

// A JFIF density unit (1 dots per inch, 2 dots per centimetre) and the two
// densities as a resolution; nothing for other units or a zero result.
std::optional<Dpi> jfif_dpi(std::uint8_t unit, std::uint16_t x, std::uint16_t y);

}  // namespace velto_writers::image_size
