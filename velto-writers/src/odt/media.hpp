// Picture sizes for the frames of the ODT writer: pixels and resolution
// read from the image's own header, and the frame's size attributes from
// those and the width and height the document asks for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"

namespace velto_writers::odt::media {

struct Metrics {
  std::uint32_t width = 100;
  std::uint32_t height = 100;
  double dpi_x = 72;
  double dpi_y = 72;
  bool operator==(const Metrics&) const = default;
};

struct Percentage {
  double value;
  bool operator==(const Percentage&) const = default;
};
struct Inches {
  double value;
  bool operator==(const Inches&) const = default;
};
using Dimension = std::variant<std::monostate, Percentage, Inches>;

// PNG, GIF, JPEG, WEBP or SVG; 100 x 100 pixels at 72 dpi for anything else.
Metrics image_metrics(velto_core::ByteView data);
// The resolution of a JPEG from its JFIF header; 72 x 72 without one.
std::pair<double, double> jfif_resolution(velto_core::ByteView data);

// The largest picture side written, as DOCX allows (27,273,042,316,900 EMU);
// given sizes are clamped to 0 .. this, percentages to 0 .. 100.
inline constexpr double kMaxInches = 27273042316900.0 / 914400.0;

// The frame's size attributes, each after a blank.
std::string image_size(const velto_ast::ast::Attr& attr, const Metrics& metrics);

Dimension parse_dimension(std::string_view text);
// Five decimals at most, trailing zeros and point dropped: "2.5", "3".
std::string show_inches(double x);
// The shortest text of the number in plain decimal notation: "300.0",
// "0.5", "0.05", "12345678.0".
std::string show_number(double x);

// The value of the attribute in an SVG start tag, as written.
std::optional<std::string_view> svg_attribute(std::string_view tag, std::string_view name);
std::optional<std::uint32_t> svg_length_pixels(std::string_view text);
std::optional<std::uint32_t> svg_number_pixels(std::string_view text);

}  // namespace velto_writers::odt::media
