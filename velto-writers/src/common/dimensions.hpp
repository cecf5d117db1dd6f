// Image widths and heights as readers leave them in attributes: parsing
// them, converting lengths to inches, writing lengths, and rewriting an
// image's attributes for HTML-like output.  Nothing here fails: a text that
// is no dimension is an answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::common::dimensions {

struct Pixels {
  std::uint64_t value = 0;
  bool operator==(const Pixels&) const = default;
};
struct Percent {
  double value = 0;
  bool operator==(const Percent&) const = default;
};
// `unit` is one of "cm", "mm", "in", "pt", "pc", "em", as written in the
// value when the rules fold case, and "px" for pixels that keep their
// fraction.
struct Length {
  double value = 0;
  std::string unit;
  bool operator==(const Length&) const = default;
};
using Dimension = std::variant<Pixels, Percent, Length>;

// Inches per unit; 0 for anything but in, cm, mm, pt, pc and em.
double unit_inches(std::string_view unit);

// The value of the first pair with exactly this key.
std::optional<std::string_view> attribute_value(const velto_ast::ast::Attr& attr, std::string_view key);

// How a writer reads a dimension where it differs from the HTML-like
// writers' reading.
struct DimensionRules {
  // Surrounding white space removed first.
  bool trim_space = false;
  // Pixels as a `Length` in "px" that keeps the fraction, not whole pixels.
  bool fractional_pixels = false;
  // Units compared in ASCII lower case; the unit then stays as written.
  bool fold_case = false;
  // "inch" read as "in".
  bool inch_alias = true;
};

// "50%", "12.5cm", "3inch", "100px", "99.9" (99 pixels), or nothing.
std::optional<Dimension> parse_dimension(std::string_view text, const DimensionRules& rules = {});

// Digits, optionally a point and more digits; nothing for anything else.
std::optional<double> parse_dimension_number(std::string_view text);

// The number rounded to 5 decimals, without trailing zeros, then the unit.
std::string format_length_dimension(double value, std::string_view unit);

// The attributes with "width" and "height" kept as whole pixels or moved
// into "style", which comes first.
velto_ast::ast::Attr normalize_image_attr(const velto_ast::ast::Attr& attr);

}  // namespace velto_writers::common::dimensions
