/*
 * Works out the size of a picture frame in an ODT document. image_metrics probes the bytes format
 * by format and yields pixels and dots per inch, with jfif_resolution supplying a JPEG's density
 * and the svg_ functions reading an SVG's opening tag. image_size combines these metrics with the
 * requested width and height, which parse_dimension turns into inches or a percentage, and writes
 * the size attributes. Input that does not parse ends in an empty result or a default, and no
 * state is kept between calls.
 */
#include "velto-writers/src/odt/media.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/image_size.hpp"

namespace velto_writers::odt::media {

namespace {

using velto_core::ByteView;

// These readers do no bounds check of their own; the caller must know that the bytes from at
// onwards lie within d.
std::uint32_t be32(ByteView d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
         std::uint32_t{d[at + 3]};
}
std::uint32_t be16(ByteView d, std::size_t at) { return (std::uint32_t{d[at]} << 8) | std::uint32_t{d[at + 1]}; }
std::uint32_t le16(ByteView d, std::size_t at) { return std::uint32_t{d[at]} | (std::uint32_t{d[at + 1]} << 8); }
std::uint32_t le24(ByteView d, std::size_t at) { return le16(d, at) | (std::uint32_t{d[at + 2]} << 16); }
std::uint32_t le32(ByteView d, std::size_t at) { return le24(d, at) | (std::uint32_t{d[at + 3]} << 24); }

bool has(ByteView d, std::size_t at, std::string_view text) {
  if (d.size() < at + text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (d[at + i] != static_cast<unsigned char>(text[i])) return false;
  return true;
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Removes one decoded code point at a time, so a space of several bytes such as U+00A0 goes as a
// whole. The result is a view into s.
std::string_view trim(std::string_view s) {
  while (!s.empty()) {
    auto d = velto_ast::unicode::decode(s, 0);
    if (!is_space(d.code_point)) break;
    s.remove_prefix(d.length);
  }
  while (!s.empty()) {
    auto d = velto_ast::unicode::decode_before(s, s.size());
    if (!is_space(d.code_point)) break;
    s.remove_suffix(d.length);
  }
  return s;
}

// A decimal number (sign, digits, fraction, exponent); infinities and NaN
// count as no number, so no frame gets a size without meaning.
std::optional<double> number(std::string_view s) {
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty() || s.starts_with('+')) return std::nullopt;
  std::size_t i = s.starts_with('-') ? 1 : 0;
  // Only digits, a point, an exponent and signs: no "inf", "nan" or hex.
  if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // The whole text must be consumed, so "12px" is no number here, and a value beyond the range of
  // double is refused through ec.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Saturates at both ends, because converting a double outside the target's range is undefined:
// negative values and NaN give 0, huge ones the largest 32-bit value. 2.5 becomes 3.
std::uint32_t whole_pixels(double x) {
  double r = std::round(x);  // halves away from zero
  if (!(r > 0)) return 0;
  if (r >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(r);
}

struct Unit {
  std::string_view name;
  double factor;
};

// The cut of two characters relies on each unit name in both tables having exactly two; a longer
// or shorter name would need another cut. With the SVG table "72pt" leaves "72" and gives 72 * 4/3
// = 96. Blanks before the unit are trimmed.
std::optional<double> with_unit(std::string_view text, std::span<const Unit> units) {
  if (text.size() < 2) return std::nullopt;
  for (const Unit& u : units) {
    if (!text.ends_with(u.name)) continue;
    if (auto n = number(trim(text.substr(0, text.size() - 2)))) return *n * u.factor;
  }
  return std::nullopt;
}

std::optional<Metrics> svg_metrics(ByteView data) {
  std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  std::size_t open = text.find("<svg");
  if (open == std::string_view::npos || !velto_ast::unicode::is_valid_utf8(text)) return std::nullopt;
  std::size_t close = text.find('>', open);
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view tag = text.substr(open, close - open);
  auto w = svg_attribute(tag, "width");
  auto h = svg_attribute(tag, "height");
  // Both lengths must convert, or both are dropped in favour of the viewBox. A width of "100%"
  // does not convert, so such a tag is sized by its box.
  if (w && h) {
    auto wp = svg_length_pixels(*w);
    auto hp = svg_length_pixels(*h);
    if (wp && hp) return Metrics{*wp, *hp, 96, 96};
  }
  auto box = svg_attribute(tag, "viewBox");
  if (!box) return std::nullopt;
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  // Empty pieces are skipped, so a run of blanks and commas acts as one separator. "0 0 300,150"
  // gives 300 x 150 from the third and fourth pieces.
  while (i < box->size() && pieces.size() < 4) {
    std::size_t j = box->find_first_of(" \t\n\r\f,", i);
    if (j == std::string_view::npos) j = box->size();
    if (j > i) pieces.push_back(box->substr(i, j - i));
    i = j + 1;
  }
  if (pieces.size() < 4) return std::nullopt;
  auto wp = svg_number_pixels(pieces[2]);
  auto hp = svg_number_pixels(pieces[3]);
  if (wp && hp) return Metrics{*wp, *hp, 96, 96};
  return std::nullopt;
}

std::optional<Metrics> webp_metrics(ByteView d) {
  if (d.size() < 16 || !has(d, 0, "RIFF") || !has(d, 8, "WEBP") || !has(d, 12, "VP8")) return std::nullopt;
  switch (d[15]) {
    case ' ':
      // The three bytes are the VP8 start code. Each side is the low 14 bits of its 16-bit field;
      // the two upper bits hold a scale and are masked off.
      if (d.size() >= 30 && d[23] == 0x9D && d[24] == 0x01 && d[25] == 0x2A)
        return Metrics{le16(d, 26) & 0x3FFF, le16(d, 28) & 0x3FFF, 96, 96};
      break;
    case 'L':
      if (d.size() >= 25 && d[20] == 0x2F) {
        // Both sides are packed into one word as 14-bit values, each one less than the real size.
        // For b = 0x4001 both fields are 1, so the picture is 2 x 2.
        std::uint32_t b = le32(d, 21);
        return Metrics{(b & 0x3FFF) + 1, ((b >> 14) & 0x3FFF) + 1, 96, 96};
      }
      break;
    case 'X':
      if (d.size() >= 30) return Metrics{le24(d, 24) + 1, le24(d, 27) + 1, 96, 96};
      break;
    default: break;
  }
  return std::nullopt;
}

std::string show_fixed(double x, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "0";
  return std::string(buf, r.ptr);
}

}  // namespace

std::pair<double, double> jfif_resolution(ByteView d) {
  std::pair<double, double> fallback{72, 72};
  if (d.size() <= 2 || d[0] != 0xFF || d[1] != 0xD8) return fallback;
  std::size_t pos = 2;
  for (int segment = 0; segment < 8192; ++segment) {
    if (pos >= d.size() || d[pos] != 0xFF) break;
    std::size_t i = pos + 1;
    while (i < d.size() && d[i] == 0xFF) ++i;
    if (i >= d.size() || d.size() - (i + 1) < 2) break;
    std::uint8_t marker = d[i];
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) break;
    if (marker == 0xE0) {
      if (d.size() - (i + 1) < 14) break;
      // The length is given because the identifier includes its closing NUL, where a view made
      // from the plain literal would stop.
      if (has(d, i + 3, std::string_view("JFIF\0", 5))) {
        std::uint8_t units = d[i + 10];
        std::uint32_t x = be16(d, i + 11);
        std::uint32_t y = be16(d, i + 13);
        // With a zero density the walk goes on to the next segment. Unit 1 is dots per inch and
        // unit 2 dots per centimetre, so 100 becomes 254; with another unit the two numbers are
        // only an aspect ratio and the fallback is returned at once.
        if (x != 0 && y != 0) {
          if (units == 1) return {static_cast<double>(x), static_cast<double>(y)};
          if (units == 2) return {x * 2.54, y * 2.54};
          return fallback;
        }
      }
    }
    // The length counts its own two bytes but not the marker, hence the start at i + 1. Even a
    // length of 0 moves pos forward.
    std::size_t next = i + 1 + be16(d, i + 1);
    if (next > d.size()) break;
    pos = next;
  }
  return fallback;
}

// Fixed signatures are tried before SVG, which needs a search through the whole data. PNG and GIF
// get 72 dpi without a look at any density in the file.
Metrics image_metrics(ByteView d) {
  if (d.size() >= 24 && has(d, 0, "\x89PNG\r\n\x1a\n")) return Metrics{be32(d, 16), be32(d, 20), 72, 72};
  if (d.size() >= 10 && (has(d, 0, "GIF87a") || has(d, 0, "GIF89a"))) return Metrics{le16(d, 6), le16(d, 8), 72, 72};
  if (auto size = image_size::jpeg_dimensions(d)) {
    auto [x, y] = jfif_resolution(d);
    return Metrics{size->width, size->height, x, y};
  }
  if (auto webp = webp_metrics(d)) return *webp;
  if (auto svg = svg_metrics(d)) return *svg;
  return Metrics{};
}

// A hit counts only at the start of the tag or after a blank or "<", and with a blank or "="
// behind it, so "width" does not match inside "stroke-width". The result is a view into tag,
// without the quotes and with entities undecoded; an unquoted value gives nothing.
std::optional<std::string_view> svg_attribute(std::string_view tag, std::string_view name) {
  auto before = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '<'; };
  auto after = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '='; };
  if (name.empty()) return std::nullopt;
  std::size_t from = 0;
  while (true) {
    std::size_t at = tag.find(name, from);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t end = at + name.size();
    if ((at == 0 || before(tag[at - 1])) && end < tag.size() && after(tag[end])) {
      std::size_t eq = tag.find('=', end);
      if (eq == std::string_view::npos) return std::nullopt;
      std::size_t i = eq + 1;
      while (i < tag.size()) {
        auto dc = velto_ast::unicode::decode(tag, i);
        if (!is_space(dc.code_point)) break;
        i += dc.length;
      }
      if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return std::nullopt;
      std::size_t close = tag.find(tag[i], i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return tag.substr(i + 1, close - i - 1);
    }
    from = at + 1;
  }
}

std::optional<std::uint32_t> svg_length_pixels(std::string_view text) {
  static constexpr Unit kUnits[] = {{"px", 1},  {"pt", 4.0 / 3.0}, {"pc", 16}, {"in", 96},
                                    {"cm", 37.79527559055118}, {"mm", 3.7795275590551185}, {"em", 16}};
  text = trim(text);
  auto px = with_unit(text, kUnits);
  if (!px) px = number(text);
  if (!px) return std::nullopt;
  return whole_pixels(*px);
}

std::optional<std::uint32_t> svg_number_pixels(std::string_view text) {
  auto n = number(trim(text));
  if (!n) return std::nullopt;
  return whole_pixels(*n);
}

// A bare number is taken as pixels at 96 per inch, so "192" gives 2 inches, as does "144pt". Text
// that does not parse gives monostate, which image_size treats as not given.
Dimension parse_dimension(std::string_view text) {
  static constexpr Unit kUnits[] = {{"in", 1},         {"cm", 0.3937007874}, {"mm", 0.03937007874},
                                    {"pt", 1.0 / 72},  {"pc", 1.0 / 6},      {"em", 0.171875},
                                    {"px", 1.0 / 96}};
  text = trim(text);
  if (text.ends_with('%')) {
    if (auto n = number(trim(text.substr(0, text.size() - 1)))) return Percentage{*n};
    return std::monostate{};
  }
  if (auto in = with_unit(text, kUnits)) return Inches{*in};
  if (auto n = number(text)) return Inches{*n / 96};
  return std::monostate{};
}

std::string show_inches(double x) {
  // The five decimals put a point in the text, and the point stops the stripping of zeros:
  // "100.00000" ends as "100", not "1".
  std::string s = show_fixed(x, 5);
  while (s.ends_with('0')) s.pop_back();
  while (s.ends_with('.')) s.pop_back();
  return s;
}

std::string show_number(double x) {
  // Sizes derived from extreme inputs can overflow; they are written as 0.
  if (x == 0 || !std::isfinite(x)) return "0.0";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  std::size_t point = text.find('.');
  // p is the position of the decimal point counted from the first digit kept, and it can fall
  // below zero. For 0.05 it starts at 1 with digits "005"; dropping two leading zeros leaves "5"
  // and p = -1.
  std::int64_t p = static_cast<std::int64_t>(point == std::string_view::npos ? text.size() : point);
  std::string digits;
  for (char c : text)
    if (c != '.') digits += c;
  std::size_t lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  p -= static_cast<std::int64_t>(lead);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  std::int64_t n = static_cast<std::int64_t>(digits.size());
  // Plain decimal notation throughout: an ODF length has no exponent.
  std::string out = x < 0 ? "-" : "";
  // The point falls before the digits (p = -1 writes one zero after "0."), among them (12.5 has
  // "125" and p = 2), or after them (300 has "3" and p = 3, so two zeros are put back).
  if (p < 1) {
    out += "0." + std::string(static_cast<std::size_t>(-p), '0') + digits;
  } else if (p < n) {
    out += digits.substr(0, static_cast<std::size_t>(p)) + "." + digits.substr(static_cast<std::size_t>(p));
  } else {
    out += digits + std::string(static_cast<std::size_t>(p - n), '0') + ".0";
  }
  return out;
}

Dimension clamped(Dimension d) {
  if (auto* p = std::get_if<Percentage>(&d)) p->value = std::clamp(p->value, 0.0, 100.0);
  if (auto* in = std::get_if<Inches>(&d)) in->value = std::clamp(in->value, 0.0, kMaxInches);
  return d;
}

std::string image_size(const velto_ast::ast::Attr& attr, const Metrics& m) {
  auto lookup = [&](std::string_view key) -> Dimension {
    for (const auto& [k, v] : attr.attributes)
      if (k == key) return parse_dimension(v);
    return std::monostate{};
  };
  Dimension width = clamped(lookup("width"));
  Dimension height = clamped(lookup("height"));
  // Pixels become points through the resolution: 300 pixels at 96 dpi are 72 * 300 / 96 = 225. The
  // division relies on a nonzero dpi, which image_metrics always returns.
  std::string natural_w = show_number(72.0 * m.width / m.dpi_x) + "pt";
  std::string natural_h = show_number(72.0 * m.height / m.dpi_y) + "pt";
  // A width in percent decides alone: a requested height is ignored, and the natural size is
  // written beside the relative one.
  if (const auto* p = std::get_if<Percentage>(&width)) {
    return " style:rel-width=\"" + show_fixed(p->value, 1) + "%\" style:rel-height=\"scale\" svg:width=\"" +
           natural_w + "\" svg:height=\"" + natural_h + "\"";
  }
  const auto* w = std::get_if<Inches>(&width);
  const auto* h = std::get_if<Inches>(&height);
  std::string sw, sh;
  if (w && h) {
    sw = show_inches(w->value) + "in";
    sh = show_inches(h->value) + "in";
  } else if (h) {
    // The missing side follows from the aspect ratio: 400 x 200 pixels at a height of 2in are 4in
    // wide. Only given sides were clamped, so the computed one is capped here. A height in percent
    // counts as not given.
    sw = m.height != 0 ? show_number(std::min(static_cast<double>(m.width) / m.height * h->value, kMaxInches)) + "in"
                       : natural_w;
    sh = show_inches(h->value) + "in";
  } else if (w) {
    sw = show_inches(w->value) + "in";
    sh = m.width != 0 ? show_number(std::min(static_cast<double>(m.height) / m.width * w->value, kMaxInches)) + "in"
                      : natural_h;
  } else {
    sw = natural_w;
    sh = natural_h;
  }
  return " svg:width=\"" + sw + "\" svg:height=\"" + sh + "\"";
}

}  // namespace velto_writers::odt::media
