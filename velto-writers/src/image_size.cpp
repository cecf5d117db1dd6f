/*
 * Reads the format, pixel size and resolution of an image from raw bytes, picking the parser by
 * the leading signature. PNG and GIF sizes sit at fixed offsets, while JPEG sizes and densities
 * are found by one marker walk that takes a different stop test for each purpose. PNG resolution
 * comes from a similar walk over chunks. The integer readers check no bounds, so each caller first
 * proves that enough bytes remain.
 */
#include "velto-writers/src/image_size.hpp"

#include <algorithm>
#include <array>

namespace velto_writers::image_size {
namespace {

using velto_core::ByteView;

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint32_t kUnknownDpi = 72;

// Precondition for the three readers: the bytes at `at` up to the width read lie inside `d`.
std::uint32_t be16(ByteView d, std::size_t at) { return std::uint32_t{d[at]} << 8 | d[at + 1]; }
std::uint32_t le16(ByteView d, std::size_t at) { return std::uint32_t{d[at + 1]} << 8 | d[at]; }
std::uint32_t be32(ByteView d, std::size_t at) { return be16(d, at) << 16 | be16(d, at + 2); }

bool starts_with(ByteView d, ByteView prefix) {
  return d.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), d.begin());
}

bool is_png(ByteView d) { return starts_with(d, kPngSignature); }
bool is_jpeg(ByteView d) { return d.size() > 2 && d[0] == 0xFF && d[1] == 0xD8; }
bool is_gif(ByteView d) {
  static constexpr std::string_view kGif[] = {"GIF87a", "GIF89a"};
  return std::ranges::any_of(kGif, [&](std::string_view sig) { return starts_with(d, velto_core::as_bytes(sig)); });
}

// Walks the JPEG marker codes from offset 2 to the first code that carries
// a segment and satisfies `stop`, and gives its position.  Fill bytes,
// restart markers, SOI, EOI and TEM stand alone.  A length that does not fit
// or a walk off the end gives nothing.
template <class Stop>
std::optional<std::size_t> walk_jpeg(ByteView d, Stop stop) {
  std::uint64_t pos = 2;
  while (pos < d.size()) {
    std::uint8_t code = d[pos];
    if (code == 0xFF || (code >= 0xD0 && code <= 0xD9) || code == 0x01) {
      ++pos;
      continue;
    }
    // The code and its two length bytes must be present before stop or be16 looks at them.
    if (d.size() - pos < 3) return std::nullopt;
    if (stop(code, static_cast<std::size_t>(pos))) return static_cast<std::size_t>(pos);
    // The length counts its own two bytes but not the code, hence the 1. A code at 3 with length
    // 16 leads to 20, the 0xFF before the next code.
    pos += 1 + be16(d, pos + 1);
  }
  return std::nullopt;
}

bool is_start_of_frame(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

std::uint32_t png_axis_dpi(std::uint32_t pixels_per_metre) {
  // Below 40 the division gives 0 (39 * 254 / 10000), which is no usable resolution. 2835 pixels
  // per metre give 72.
  if (pixels_per_metre < 40) return kUnknownDpi;
  return static_cast<std::uint32_t>(std::uint64_t{pixels_per_metre} * 254 / 10000);
}

Dpi png_dpi(ByteView d) {
  std::uint64_t pos = 8;
  // Comparing pos with the size first keeps the unsigned subtraction from wrapping when a chunk
  // length points past the end.
  while (pos <= d.size() && d.size() - pos >= 8) {
    std::uint32_t length = be32(d, pos);
    auto type = d.subspan(pos + 4, 4);
    auto is = [&](const char* name) { return std::equal(type.begin(), type.end(), name); };
    if (is("IDAT") || is("IEND")) break;
    if (is("pHYs")) {
      // The unit is the byte at offset 16, after length, type and two densities of four bytes
      // each. Only unit 1, the metre, can be converted.
      if (d.size() - pos <= 16 || d[pos + 16] != 1) break;
      return Dpi{png_axis_dpi(be32(d, pos + 8)), png_axis_dpi(be32(d, pos + 12))};
    }
    // The 12 covers the length, type and CRC fields. The 64-bit sum cannot wrap on a huge length.
    pos += 12 + std::uint64_t{length};
  }
  return Dpi{};
}

}  // namespace

std::optional<PixelSize> jpeg_dimensions(ByteView d) {
  if (!is_jpeg(d)) return std::nullopt;
  auto at = walk_jpeg(d, [](std::uint8_t code, std::size_t) { return is_start_of_frame(code); });
  // Eight bytes from the code: the code, a two-byte length, one precision byte, then height before
  // width.
  if (!at || d.size() - *at < 8) return std::nullopt;
  return PixelSize{be16(d, *at + 6), be16(d, *at + 4)};
}

PixelSize image_dimensions(ByteView d) {
  if (d.size() >= 24 && is_png(d)) return {be32(d, 16), be32(d, 20)};
  if (d.size() >= 10 && is_gif(d)) return {le16(d, 6), le16(d, 8)};
  return jpeg_dimensions(d).value_or(PixelSize{});
}

std::optional<std::string_view> signature_extension(ByteView d) {
  if (is_png(d)) return "png";
  if (is_gif(d)) return "gif";
  if (is_jpeg(d)) return "jpg";
  return std::nullopt;
}

Dpi image_dpi(ByteView d) {
  if (is_png(d)) return png_dpi(d);
  if (!is_jpeg(d)) return Dpi{};
  static constexpr std::array<std::uint8_t, 5> kJfif = {'J', 'F', 'I', 'F', 0};
  const auto is_jfif = [&](std::size_t at) {
    // From the code, 15 bytes reach the end of the second density: the unit is at 10 and the
    // densities are at 11 and 13.
    return d.size() - at >= 15 && starts_with(d.subspan(at + 3), kJfif);
  };
  // The scan data begins at SOS: no JFIF header comes after it.
  auto at = walk_jpeg(d, [&](std::uint8_t code, std::size_t at) {
    return code == 0xDA || (code == 0xE0 && is_jfif(at));
  });
  if (!at || d[*at] == 0xDA) return Dpi{};
  return jfif_dpi(d[*at + 10], static_cast<std::uint16_t>(be16(d, *at + 11)),
                  static_cast<std::uint16_t>(be16(d, *at + 13)))
      .value_or(Dpi{});
}

std::optional<Dpi> jfif_dpi(std::uint8_t unit, std::uint16_t x, std::uint16_t y) {
  Dpi dpi;
  if (unit == 1) {
    dpi = {x, y};
  } else if (unit == 2) {
    // Dots per centimetre to dots per inch, rounded up.
    dpi = {(std::uint32_t{x} * 254 + 99) / 100, (std::uint32_t{y} * 254 + 99) / 100};
  } else {
    return std::nullopt;
  }
  // One zero axis rejects the pair, so image_dpi falls back to 72 on both.
  if (dpi.x == 0 || dpi.y == 0) return std::nullopt;
  return dpi;
}

}  // namespace velto_writers::image_size
