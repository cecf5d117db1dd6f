/*
 * Checks how picture headers are measured and how size attributes become the svg:width and
 * svg:height of a frame. Small builders assemble PNG and JPEG bytes by hand, and image_metrics and
 * jfif_resolution read pixels and dots per inch back out of them. FrameSizes feeds image_size with
 * metrics written out directly, so its results do not depend on header parsing. Cases sit in
 * tables, and since EXPECT does not stop a test, one wrong row is reported and the loop goes on.
 */
#include <gtest/gtest.h>

#include <string>

#include "velto-writers/src/odt/media.hpp"

namespace velto_writers::odt::media {
namespace {

namespace ast = velto_ast::ast;
using velto_core::Bytes;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes png(std::uint32_t w, std::uint32_t h) {
  // The explicit length 16 keeps the zero bytes, at which a plain literal would end. It covers the
  // 8-byte signature, the chunk length 13 and the name IHDR.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Both sides are stored big-endian, so 640 becomes 00 00 02 80. The finished header is 24 bytes
  // long.
  for (std::uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  return bytes(s);
}

// A JPEG with a JFIF header (units, densities) and a frame of w x h.
Bytes jpeg(std::uint8_t units, std::uint16_t dx, std::uint16_t dy, std::uint16_t w, std::uint16_t h) {
  // The segment length 0x10 counts itself (2), the JFIF name with its zero (5), the version (2),
  // units (1), densities (4) and thumbnail size (2).
  std::string s("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x02", 13);
  s += static_cast<char>(units);
  s += {static_cast<char>(dx >> 8), static_cast<char>(dx & 0xFF), static_cast<char>(dy >> 8),
        static_cast<char>(dy & 0xFF), 0, 0};
  s += std::string("\xFF\xC0\x00\x11\x08", 5);
  // A JPEG frame stores height before width, the reverse of the parameter order.
  s += {static_cast<char>(h >> 8), static_cast<char>(h & 0xFF), static_cast<char>(w >> 8), static_cast<char>(w & 0xFF)};
  s += std::string(12, '\0');
  s += "\xFF\xD9";
  return bytes(s);
}

// Keeps order and duplicate keys, which the repeated width case in FrameSizes relies on.
ast::Attr size_attr(std::vector<std::pair<std::string, std::string>> kvs) {
  ast::Attr a;
  a.attributes = std::move(kvs);
  return a;
}

TEST(OdtMedia, NumbersAndLengths) {
  // show_number keeps full precision and at least one decimal, while show_inches rounds to five
  // decimals and drops trailing zeros: 0.123456 gives 0.12346 and 300 stays 300.
  struct Shown {
    double x;
    std::string_view number, inches;
  } shown[] = {
      {1.0 / 3, "0.3333333333333333", "0.33333"}, {1e7, "10000000.0", "10000000"}, {0.05, "0.05", "0.05"},
      {300, "300.0", "300"}, {2.5, "2.5", "2.5"}, {0.5, "0.5", "0.5"}, {12345678, "12345678.0", "12345678"},
      {0, "0.0", "0"}, {-2.5, "-2.5", "-2.5"}, {0.123456, "0.123456", "0.12346"}, {0.1, "0.1", "0.1"},
  };
  for (const Shown& s : shown) {
    EXPECT_EQ(show_number(s.x), s.number) << s.x;
    EXPECT_EQ(show_inches(s.x), s.inches) << s.x;
  }
  // A bare number counts as pixels at 96 to the inch, so 300 is 3.125in. Units are case-sensitive
  // and non-finite values are refused. The expected values repeat the multiplication because the
  // doubles are compared exactly.
  struct Dim {
    std::string_view text;
    Dimension expected;
  } dims[] = {
      {"50%", Percentage{50}}, {" 2in ", Inches{2}}, {"5cm", Inches{5 * 0.3937007874}}, {"300", Inches{3.125}},
      {"72pt", Inches{72 * (1.0 / 72)}},     {"abc", std::monostate{}}, {"1e999in", std::monostate{}}, {"nan", std::monostate{}},
      {"inf%", std::monostate{}}, {"12 px", Inches{0.125}}, {"", std::monostate{}},  {"3PX", std::monostate{}},
  };
  for (const Dim& d : dims) EXPECT_EQ(parse_dimension(d.text), d.expected) << d.text;
  // Lengths round to whole pixels: 10cm is 10 / 2.54 * 96 = 377.95, hence 378. Negative values
  // become 0 and huge ones stop at the 32-bit maximum.
  struct Svg {
    std::string_view text;
    std::optional<std::uint32_t> px;
  } lengths[] = {{"10cm", 378}, {" 100 ", 100}, {"2.5px", 3}, {"12pt", 16}, {"1in", 96}, {"50%", std::nullopt},
                 {"-5", 0},     {"1e20", 4294967295u}, {"em", std::nullopt}};
  for (const Svg& s : lengths) EXPECT_EQ(svg_length_pixels(s.text), s.px) << s.text;
  EXPECT_EQ(svg_number_pixels(" 150.5 "), 151u);
  EXPECT_EQ(svg_number_pixels("x"), std::nullopt);

  // stroke-width comes first so that a search for the bare text "width" would wrongly return 3.
  // The tag also mixes quote styles, spaces around the equals sign and a line break.
  std::string_view tag = R"(<svg stroke-width="3" width = '100'
height="50" viewBox="0,0 300  150")";
  EXPECT_EQ(svg_attribute(tag, "width"), "100");
  EXPECT_EQ(svg_attribute(tag, "height"), "50");
  EXPECT_EQ(svg_attribute(R"(<svg stroke-width="3">)", "width"), std::nullopt);
  EXPECT_EQ(svg_attribute(R"(<svg width=100>)", "width"), std::nullopt);
}

TEST(OdtMedia, ImageMetrics) {
  // Sizes are little-endian 14-bit fields. The bytes e0 c1 give 0xC1E0, and dropping the top two
  // bits leaves 0x01E0, which is 480.
  std::string riff_lossy = std::string("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\0\0\0\x9d\x01\x2a", 26) + std::string("\x80\x02\xe0\xc1", 4);
  // Lossless files store each side minus one in 14 bits, so 0x3f means a width of 64 and the zero
  // bits above it a height of 1.
  std::string riff_lossless = std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f", 21) + std::string("\x3f\x00\x00\x00", 4);
  // The extended form stores each side minus one in three little-endian bytes: 9 and 4 mean 10 by
  // 5.
  std::string riff_extended = std::string("RIFF\0\0\0\0WEBPVP8X", 16) + std::string(8, '\0') + std::string("\x09\0\0\x04\0\0", 6);
  struct Case {
    std::string name;
    Bytes data;
    Metrics expected;
  } cases[] = {
      {"png", png(640, 480), {640, 480, 72, 72}},
      {"gif", bytes(std::string("GIF89a\x0a\x00\x05\x00", 10)), {10, 5, 72, 72}},
      {"short gif", bytes("GIF89"), {}},
      {"jpeg dpi", jpeg(1, 300, 300, 600, 300), {600, 300, 300, 300}},
      {"jpeg dpcm", jpeg(2, 118, 118, 10, 10), {10, 10, 118 * 2.54, 118 * 2.54}},
      {"jpeg no units", jpeg(0, 300, 300, 10, 10), {10, 10, 72, 72}},
      {"jpeg zero density", jpeg(1, 0, 300, 10, 10), {10, 10, 72, 72}},
      {"webp lossy", bytes(riff_lossy), {640, 480, 96, 96}},
      {"webp lossless", bytes(riff_lossless), {64, 1, 96, 96}},
      {"webp extended", bytes(riff_extended), {10, 5, 96, 96}},
      {"svg size", bytes(R"(<?xml?><svg xmlns="x" width="100" height="50">)"), {100, 50, 96, 96}},
      {"svg box", bytes(R"(<svg viewBox="0 0 300 150">)"), {300, 150, 96, 96}},
      {"svg stroke", bytes(R"(<svg stroke-width="2">)"), {}},
      {"svg unclosed", bytes(R"(<svg width="1" height="1")"), {}},
      {"svg bad utf-8", bytes("\xff<svg width=\"1\" height=\"1\">"), {}},
      {"unknown", bytes("hello"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(image_metrics(c.data), c.expected) << c.name;
  // Truncations of real headers never read past the data.
  Bytes j = jpeg(1, 300, 300, 600, 300);
  // The result is ignored because a long enough prefix can already hold the whole frame. For the
  // PNG below, each cut loses part of the height, so empty metrics are required.
  for (std::size_t n = 0; n < j.size(); ++n) image_metrics(velto_core::ByteView(j.data(), n));
  Bytes p = png(1, 1);
  for (std::size_t n = 0; n < p.size(); ++n) EXPECT_EQ(image_metrics(velto_core::ByteView(p.data(), n)), Metrics{});
}

TEST(OdtMedia, JfifScanBound) {
  // 9,000 empty APP1 segments before the JFIF header: the scan gives up.
  std::string s("\xFF\xD8", 2);
  for (int i = 0; i < 9000; ++i) s += std::string("\xFF\xE1\x00\x02", 4);
  Bytes tail = jpeg(1, 300, 200, 1, 1);
  // Drops the two start-of-image bytes, as the strings it is appended to bring their own.
  std::string rest(tail.begin() + 2, tail.end());
  Bytes late = bytes(s + rest);
  EXPECT_EQ(jfif_resolution(late), (std::pair<double, double>(72, 72)));
  std::string few("\xFF\xD8", 2);
  // The extra FF before each marker is a legal fill byte that the scan must skip. A hundred
  // segments stay within its limit, so the real densities are found.
  for (int i = 0; i < 100; ++i) few += std::string("\xFF\xFF\xE1\x00\x02", 5);
  Bytes early = bytes(few + rest);
  EXPECT_EQ(jfif_resolution(early), (std::pair<double, double>(300, 200)));
}

TEST(OdtMedia, FrameSizes) {
  Metrics vga{640, 480, 72, 72};
  Metrics wide{200, 100, 72, 72};
  // Without attributes a side is pixels * 72 / dpi points, so 600 at 300 dpi is 144.0pt. One
  // absolute side fixes the other by the pixel ratio, unless the pixel height is 0. A percentage
  // width overrides the height, a percentage height is ignored, and the first of two equal keys
  // wins. Out-of-range values are clamped before the other side is computed.
  struct Case {
    std::vector<std::pair<std::string, std::string>> attrs;
    Metrics metrics;
    std::string_view expected;
  } cases[] = {
      {{}, vga, R"( svg:width="640.0pt" svg:height="480.0pt")"},
      {{}, Metrics{600, 300, 300, 300}, R"( svg:width="144.0pt" svg:height="72.0pt")"},
      {{{"width", "50%"}, {"height", "2in"}}, vga,
       R"( style:rel-width="50.0%" style:rel-height="scale" svg:width="640.0pt" svg:height="480.0pt")"},
      {{{"width", "2in"}}, wide, R"( svg:width="2in" svg:height="1.0in")"},
      {{{"width", "5cm"}, {"height", "1in"}}, wide, R"( svg:width="1.9685in" svg:height="1in")"},
      {{{"height", "1in"}}, wide, R"( svg:width="2.0in" svg:height="1in")"},
      {{{"height", "1in"}}, Metrics{200, 0, 72, 72}, R"( svg:width="200.0pt" svg:height="1in")"},
      {{{"width", "300"}, {"height", "50%"}}, wide, R"( svg:width="3.125in" svg:height="1.5625in")"},
      {{{"width", "abc"}, {"width", "1in"}}, wide, R"( svg:width="200.0pt" svg:height="100.0pt")"},
      {{{"width", "inf"}, {"height", "nan"}}, wide, R"( svg:width="200.0pt" svg:height="100.0pt")"},
      // A thin banner: the computed side stays in plain decimal notation.
      {{{"width", "3in"}}, Metrics{4000, 100, 72, 72}, R"( svg:width="3in" svg:height="0.07500000000000001in")"},
      {{{"width", "-50%"}}, wide,
       R"( style:rel-width="0.0%" style:rel-height="scale" svg:width="200.0pt" svg:height="100.0pt")"},
      {{{"width", "1e30%"}}, wide,
       R"( style:rel-width="100.0%" style:rel-height="scale" svg:width="200.0pt" svg:height="100.0pt")"},
      {{{"height", "-5in"}}, wide, R"( svg:width="0.0in" svg:height="0in")"},
      {{{"width", "1e30in"}}, wide, R"( svg:width="29826161.76389in" svg:height="14913080.881944444in")"},
  };
  for (const Case& c : cases) EXPECT_EQ(image_size(size_attr(c.attrs), c.metrics), c.expected) << c.expected;
}

}  // namespace
}  // namespace velto_writers::odt::media
