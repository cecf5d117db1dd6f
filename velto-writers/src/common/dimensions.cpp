/*
 * Reads image sizes from attribute text into pixels, percentages or lengths, and writes them back
 * in normalized form. parse_dimension picks the unit by its suffix and leaves the rest to
 * parse_dimension_number, which accepts plain decimal numbers and nothing looser.
 * normalize_image_attr builds on both with the default rules, sending whole pixels to attributes
 * and other sizes to the style. The functions share no state, and text that does not parse comes
 * back as an empty optional.
 */
#include "velto-writers/src/common/dimensions.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace velto_writers::common::dimensions {
namespace {

using velto_ast::ast::Attr;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The shortest fixed-point text that reads back as the same value.
std::string shortest_fixed(double v) {
  // Fixed notation can be long: 309 digits for the largest double and roughly 330 characters for
  // the smallest ones, so 400 bytes are enough.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::optional<Dimension> as_pixels(std::string_view text, const DimensionRules& rules) {
  auto n = parse_dimension_number(text);
  if (!n) return std::nullopt;
  if (rules.fractional_pixels) return Length{*n, "px"};
  // Truncated toward zero, saturating at the largest 64-bit value.
  constexpr double kLimit = 18446744073709551616.0;  // 2^64
  double whole = std::trunc(*n);
  return Pixels{whole >= kLimit ? std::numeric_limits<std::uint64_t>::max()
                                : static_cast<std::uint64_t>(whole)};
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whether `text` ends with the lower-case `suffix`, in ASCII lower case
// when folding.
bool has_suffix(std::string_view text, std::string_view suffix, bool fold) {
  if (text.size() < suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = tail[i];
    if (fold && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

// Names are matched exactly, so "CM" gives 0. A unit kept as written under case folding has to be
// lowered before it is looked up here.
double unit_inches(std::string_view unit) {
  static constexpr std::pair<std::string_view, double> kUnits[] = {
      {"in", 1.0}, {"cm", 0.3937007874}, {"mm", 0.03937007874},
      {"pt", 1.0 / 72.0}, {"pc", 1.0 / 6.0}, {"em", 0.171875},
  };
  for (const auto& [name, inches] : kUnits)
    if (name == unit) return inches;
  return 0;
}

// The returned view points into `attr` and is valid only while that attribute list lives
// unchanged.
std::optional<std::string_view> attribute_value(const Attr& attr, std::string_view key) {
  for (const auto& [k, v] : attr.attributes)
    if (k == key) return std::string_view(v);
  return std::nullopt;
}

// The shape is checked by hand because from_chars alone would also take "-3", "1e5" and "inf".
// Digits are required on both sides of a point, so ".5" and "5." are rejected, as are numbers too
// large for a double.
std::optional<double> parse_dimension_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_digit(text[i])) ++i;
  if (i == 0) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != '.') return std::nullopt;
    std::size_t fraction = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == fraction || i != text.size()) return std::nullopt;
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<Dimension> parse_dimension(std::string_view text, const DimensionRules& rules) {
  if (rules.trim_space) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  }
  if (text.empty()) return std::nullopt;
  // Checked before the units; a lone "%" leaves an empty number and gives nothing.
  if (text.ends_with('%')) {
    auto n = parse_dimension_number(text.substr(0, text.size() - 1));
    if (!n) return std::nullopt;
    return Percent{*n};
  }
  // Each unit suffix has at least two characters, so a single character can only be a bare pixel
  // count.
  if (text.size() == 1) return as_pixels(text, rules);
  if (has_suffix(text, "px", rules.fold_case)) return as_pixels(text.substr(0, text.size() - 2), rules);
  // Tried in this order, so "3inch" is not read as ending in "ch".
  static constexpr std::pair<std::string_view, std::string_view> kSuffixes[] = {
      {"cm", "cm"}, {"mm", "mm"}, {"in", "in"}, {"inch", "in"},
      {"pt", "pt"}, {"pc", "pc"}, {"em", "em"},
  };
  for (const auto& [suffix, unit] : kSuffixes) {
    // Without the alias "3inch" matches no suffix, falls through to the pixel reading and is
    // rejected there.
    if (suffix == "inch" && !rules.inch_alias) continue;
    if (!has_suffix(text, suffix, rules.fold_case)) continue;
    auto n = parse_dimension_number(text.substr(0, text.size() - suffix.size()));
    // A matching suffix settles the unit, so a bad number ends the search. "12 cm" fails here
    // because of the inner space, which trim_space does not remove.
    if (!n) return std::nullopt;
    std::string_view written = rules.fold_case ? text.substr(text.size() - suffix.size()) : unit;
    return Length{*n, std::string(written)};
  }
  return as_pixels(text, rules);
}

std::string format_length_dimension(double value, std::string_view unit) {
  std::string text = shortest_fixed(std::round(value * 100000) / 100000);
  // Zeros are stripped only after a point; otherwise 100 would shrink to 1. A value of 3.149606 in
  // "in" becomes "3.14961in".
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  text += unit;
  return text;
}

Attr normalize_image_attr(const Attr& attr) {
  std::vector<std::string> style_parts;
  std::vector<std::pair<std::string, std::string>> pixel_pairs;
  // Width is handled before height whatever their order in the attributes. A value that is no
  // dimension is left out of the result, because the copying loop below skips both keys.
  for (std::string_view key : {"width", "height"}) {
    auto value = attribute_value(attr, key);
    if (!value) continue;
    auto dim = parse_dimension(*value);
    if (!dim) continue;
    std::string k(key);
    if (auto* px = std::get_if<Pixels>(&*dim)) {
      pixel_pairs.emplace_back(k, std::to_string(px->value));
    } else if (auto* pc = std::get_if<Percent>(&*dim)) {
      std::string number = shortest_fixed(pc->value);
      // Percentages always show a fraction, so 50% is written as "width:50.0%".
      if (number.find('.') == std::string::npos) number += ".0";
      style_parts.push_back(k + ":" + number + "%");
    } else {
      const auto& len = std::get<Length>(*dim);
      style_parts.push_back(k + ":" + format_length_dimension(len.value, len.unit));
    }
  }

  Attr out{attr.identifier, attr.classes, {}};
  std::optional<std::string> old_style;
  std::vector<std::pair<std::string, std::string>> others;
  for (const auto& [k, v] : attr.attributes) {
    // If "style" occurs more than once, the last one is kept.
    if (k == "style") old_style = v;
    else if (k != "width" && k != "height") others.emplace_back(k, v);
  }

  std::string joined;
  for (const std::string& part : style_parts) {
    if (!joined.empty()) joined += ';';
    joined += part;
  }
  // New sizes follow the existing style: "color:red" with width 50% and height 2cm gives
  // "color:red;width:50.0%;height:2cm".
  if (old_style && !style_parts.empty()) out.attributes.emplace_back("style", *old_style + ";" + joined);
  else if (old_style) out.attributes.emplace_back("style", *old_style);
  else if (!style_parts.empty()) out.attributes.emplace_back("style", joined);
  // Other attributes keep their order and pixel sizes come last. From alt=x, width=100px,
  // height=2cm the result is style="height:2cm", alt="x", width="100".
  for (auto& pair : others) out.attributes.push_back(std::move(pair));
  for (auto& pair : pixel_pairs) out.attributes.push_back(std::move(pair));
  return out;
}

}  // namespace velto_writers::common::dimensions
