/*
 * Checks how pixel sizes and resolutions are read from PNG, GIF and JPEG headers. Small builders
 * assemble images byte by byte, holding just enough structure for a header reader, and tables of
 * whole, cut and malformed images go through image_dimensions and image_dpi. An unreadable size is
 * expected as 0 by 0 and an unreadable resolution as 72 by 72. The last test has Pillow write real
 * files and compares both readers with what Pillow reports.
 */
#include "velto-writers/src/image_size.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "velto-core/tests/support/oracle.hpp"

namespace velto_writers::image_size {
namespace {

using velto_core::Bytes;

// Appends the low bytes of v, highest first: put_be(out, 300, 2) adds 0x01 0x2C. Bits above the
// requested width are dropped silently.
void put_be(Bytes& out, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The length field counts the body alone, so a chunk takes the body size plus 12 bytes for length,
// type and CRC. The type must have four characters to keep that layout.
void add_chunk(Bytes& png, std::string_view type, const Bytes& body) {
  put_be(png, static_cast<std::uint32_t>(body.size()), 4);
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), body.begin(), body.end());
  put_be(png, 0, 4);  // the CRC is never read
}

// A pHYs body is nine bytes: pixels per unit on each axis, then the unit, where 1 means the metre.
Bytes phys(std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
  Bytes body;
  put_be(body, x, 4);
  put_be(body, y, 4);
  body.push_back(unit);
  return body;
}

// A PNG of the given size with `before` chunks ahead of IDAT and `after`
// chunks behind it.
Bytes png(std::uint32_t w, std::uint32_t h, const std::vector<std::pair<std::string, Bytes>>& before = {},
          const std::vector<std::pair<std::string, Bytes>>& after = {}) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  put_be(ihdr, w, 4);
  put_be(ihdr, h, 4);
  // These five bytes bring the IHDR body to 13, so the chunk takes 25 bytes and the next one
  // starts at 8 + 25 = 33. The tests below rely on that offset.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  add_chunk(out, "IHDR", ihdr);
  for (const auto& [type, body] : before) add_chunk(out, type, body);
  // The body is filler, not compressed pixels; the chunk only marks where image data begins.
  add_chunk(out, "IDAT", {1, 2, 3});
  for (const auto& [type, body] : after) add_chunk(out, type, body);
  add_chunk(out, "IEND", {});
  return out;
}

// GIF stores sizes low byte first, so put_be does not fit here: a width of 300 becomes 0x2C 0x01.
// The result is 13 bytes, with the size complete after 10.
Bytes gif(std::string_view magic, std::uint16_t w, std::uint16_t h) {
  Bytes out(magic.begin(), magic.end());
  out.insert(out.end(), {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                         static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8), 0, 0, 0});
  return out;
}

// A JPEG segment length includes its own two bytes but not the marker, hence the + 2. A body over
// 65533 bytes would overflow the field.
Bytes segment(std::uint8_t code, const Bytes& body) {
  Bytes out = {0xFF, code};
  put_be(out, static_cast<std::uint32_t>(body.size() + 2), 2);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The body is 14 bytes: identifier with its NUL, version, unit, two densities and an empty
// thumbnail. With marker and length the segment takes 18.
Bytes jfif(std::uint8_t unit, std::uint16_t x, std::uint16_t y) {
  Bytes body = {'J', 'F', 'I', 'F', 0, 1, 2, unit};
  put_be(body, x, 2);
  put_be(body, y, 2);
  body.insert(body.end(), {0, 0});
  return segment(0xE0, body);
}

// A frame header stores height before width, the reverse of the parameter order.
Bytes sof(std::uint8_t code, std::uint16_t w, std::uint16_t h) {
  Bytes body = {8};
  put_be(body, h, 2);
  put_be(body, w, 2);
  body.insert(body.end(), {1, 1, 0x11, 0});
  return segment(code, body);
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// n must not exceed the size of b, since resize would otherwise pad with zeros instead of cutting.
Bytes prefix(Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kSos = segment(0xDA, {1, 1, 0, 0, 0x3F, 0});

// A PNG size is complete at byte 24: signature 8, chunk length and type 8, width 4, height 4; one
// byte less gives 0 by 0. Codes 0xC4, 0xC8 and 0xCC lie among the frame codes but carry no size,
// so the reader must go on to the real frame. An oversized segment length must end the search,
// even with a frame header behind it.
TEST(ImageSize, PixelSizes) {
  struct Case {
    const char* what;
    Bytes data;
    PixelSize expected;
  };
  const Case cases[] = {
      {"PNG", png(640, 480), {640, 480}},
      {"PNG cut to its first 24 bytes", prefix(png(640, 480), 24), {640, 480}},
      {"PNG of 23 bytes", prefix(png(640, 480), 23), {0, 0}},
      {"GIF87a", gif("GIF87a", 300, 2), {300, 2}},
      {"GIF89a of 10 bytes", prefix(gif("GIF89a", 65535, 1), 10), {65535, 1}},
      {"GIF of 9 bytes", Bytes(9, 'G'), {0, 0}},
      {"GIF88a", gif("GIF88a", 3, 3), {0, 0}},
      {"baseline JPEG", cat({kSoi, jfif(1, 72, 72), sof(0xC0, 800, 600), kSos}), {800, 600}},
      {"progressive JPEG after tables", cat({kSoi, segment(0xDB, Bytes(65, 0)), segment(0xC4, Bytes(30, 0)), sof(0xC2, 17, 5)}), {17, 5}},
      {"DHT, JPG and DAC codes are no frames",
       cat({kSoi, segment(0xC4, {}), segment(0xC8, {}), segment(0xCC, {}), sof(0xCF, 9, 8)}), {9, 8}},
      {"fill bytes and stand-alone markers", cat({kSoi, {0xFF, 0xFF, 0x01, 0xD0, 0xFF}, sof(0xC1, 4, 3)}), {4, 3}},
      {"no frame before the end", cat({kSoi, jfif(1, 72, 72), kSos}), {0, 0}},
      {"frame header cut short", cat({kSoi, {0xFF, 0xC0, 0x00, 0x11, 0x08}}), {0, 0}},
      {"segment length past the end", cat({kSoi, {0xFF, 0xE1, 0xFF, 0xFF, 0}, sof(0xC0, 1, 1)}), {0, 0}},
      {"length byte cut off", cat({kSoi, {0xFF, 0xE1, 0x00}}), {0, 0}},
      {"SOI alone", kSoi, {0, 0}},
      {"not an image", velto_core::to_bytes("<svg/>"), {0, 0}},
      {"empty", {}, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(image_dimensions(c.data), c.expected) << c.what;
  // jpeg_dimensions reports failure as an empty optional, both for other formats and for a JPEG
  // without a frame, where image_dimensions gives 0 by 0.
  EXPECT_EQ(jpeg_dimensions(png(1, 1)), std::nullopt);
  EXPECT_EQ(jpeg_dimensions(cat({kSoi, kSos})), std::nullopt);
}

// PNG densities per metre become value * 254 / 10000 rounded down: 11811 gives 299, and 39 gives
// 0, which is replaced by 72 on that axis alone. A zero JFIF density instead discards both axes.
// The largest pHYs value needs a product wider than 32 bits.
TEST(ImageSize, Resolutions) {
  struct Case {
    const char* what;
    Bytes data;
    Dpi expected;
  };
  // The first chunk after IHDR begins at 33.
  Bytes lying = png(1, 1, {{"tEXt", {}}, {"pHYs", phys(3780, 3780, 1)}});
  // Byte 33 is the high byte of the tEXt length, which becomes 0xFF000000, so the pHYs chunk
  // behind it cannot be reached.
  lying[33] = 0xFF;
  const Case cases[] = {
      {"pHYs 2835/m", png(1, 1, {{"pHYs", phys(2835, 2835, 1)}}), {72, 72}},
      {"pHYs 3780/m and 11811/m", png(1, 1, {{"tEXt", Bytes(20, 'a')}, {"pHYs", phys(3780, 11811, 1)}}), {96, 299}},
      {"pHYs below 40/m on one axis", png(1, 1, {{"pHYs", phys(39, 40, 1)}}), {72, 1}},
      {"pHYs without unit", png(1, 1, {{"pHYs", phys(3780, 3780, 0)}}), {72, 72}},
      {"pHYs after IDAT", png(1, 1, {}, {{"pHYs", phys(3780, 3780, 1)}}), {72, 72}},
      {"pHYs cut before its unit byte", prefix(png(1, 1, {{"pHYs", phys(3780, 3780, 1)}}), 33 + 16), {72, 72}},
      {"pHYs at the largest value", png(1, 1, {{"pHYs", phys(0xFFFFFFFF, 0xFFFFFFFF, 1)}}), {109092169, 109092169}},
      {"chunk length past the end", lying, {72, 72}},
      {"PNG without chunks", prefix(png(1, 1), 8), {72, 72}},
      {"JFIF dots per inch", cat({kSoi, jfif(1, 300, 150), sof(0xC0, 1, 1), kSos}), {300, 150}},
      {"JFIF dots per centimetre", cat({kSoi, jfif(2, 118, 1), kSos}), {300, 3}},
      {"JFIF after the frame header", cat({kSoi, sof(0xC0, 1, 1), jfif(1, 200, 200), kSos}), {200, 200}},
      {"JFIF without unit", cat({kSoi, jfif(0, 1, 1), kSos}), {72, 72}},
      {"JFIF density 0", cat({kSoi, jfif(1, 0, 300), kSos}), {72, 72}},
      {"JFIF after start of scan", cat({kSoi, kSos, jfif(1, 300, 300)}), {72, 72}},
      {"other APP0 skipped", cat({kSoi, segment(0xE0, velto_core::to_bytes("JFXX\0abcdefghij")), jfif(1, 150, 150)}),
       {150, 150}},
      {"JFIF cut in its last density", prefix(cat({kSoi, jfif(1, 300, 300)}), 2 + 14), {72, 72}},
      {"GIF", gif("GIF89a", 1, 1), {72, 72}},
      {"empty", {}, {72, 72}},
  };
  for (const Case& c : cases) EXPECT_EQ(image_dpi(c.data), c.expected) << c.what;
}

TEST(ImageSize, JfifDensities) {
  EXPECT_EQ(jfif_dpi(1, 96, 120), (Dpi{96, 120}));
  // Dots per centimetre convert as (value * 254 + 99) / 100, rounding up: 118 gives 30071 / 100 =
  // 300 and 1 gives 353 / 100 = 3.
  EXPECT_EQ(jfif_dpi(2, 118, 1), (Dpi{300, 3}));
  EXPECT_EQ(jfif_dpi(2, 65535, 65535), (Dpi{166459, 166459}));
  EXPECT_EQ(jfif_dpi(1, 0, 5), std::nullopt);
  EXPECT_EQ(jfif_dpi(2, 5, 0), std::nullopt);
  for (std::uint8_t unit : {0, 3, 255}) EXPECT_EQ(jfif_dpi(unit, 72, 72), std::nullopt);
}

// Pillow makes the images and reports their sizes and resolutions; its
// float resolutions are turned back into the stored densities and rounded
// as the headers are read here.
TEST(ImageSize, AgreesWithPillow) {
  if (!velto_test::have_python_module("PIL")) GTEST_SKIP() << "needs Pillow";
  velto_test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  // The script prints name, width, height and both resolutions for each file. At 300 dpi a PNG
  // stores 11811 per metre, so the expected value is 299, not 300. The unit byte patched in cm.jpg
  // sits 7 bytes into the JFIF body, after the five-byte identifier and two version bytes.
  velto_test::write_file(dir / "make.py", R"(import os, sys
from PIL import Image
out = sys.argv[1]

def png_axis(d):
    ppm = round(d / 0.0254)
    return 72 if ppm < 40 else ppm * 254 // 10000

def jpeg_axis(d, unit):
    return d if unit == 1 else (round(d / 2.54) * 254 + 99) // 100

def expected(path):
    im = Image.open(path)
    dpi = im.info.get('dpi')
    if dpi is None:
        x = y = 72
    elif im.format == 'PNG':
        x, y = (png_axis(d) for d in dpi)
    else:
        x, y = (jpeg_axis(d, im.info.get('jfif_unit')) for d in dpi)
        if x == 0 or y == 0:
            x = y = 72
    return '%s %d %d %d %d' % (os.path.basename(path), im.size[0], im.size[1], x, y)

made = []
def save(name, size, mode='RGB', **kw):
    path = os.path.join(out, name)
    Image.new(mode, size, 'white' if mode != 'P' else 0).save(path, **kw)
    made.append(path)
    return path

for i, (size, dpi) in enumerate([((1, 1), None), ((17, 5), (72, 72)), ((300, 200), (96, 96)),
                                 ((640, 3), (300, 150)), ((3, 900), (1, 1)), ((2, 2), (2400, 600))]):
    kw = {'dpi': dpi} if dpi else {}
    save('p%d.png' % i, size, **kw)
    save('j%d.jpg' % i, size, **kw)
save('g87.gif', (33, 44), mode='P')
save('prog.jpg', (120, 70), dpi=(200, 200), progressive=True, optimize=True)
save('gray.jpg', (9, 11), mode='L', quality=30)
save('rgba.png', (5, 6), mode='RGBA')
# Dots per centimetre: Pillow writes only inches, so patch the unit byte.
p = save('cm.jpg', (8, 8), dpi=(118, 50))
data = bytearray(open(p, 'rb').read())
at = data.index(b'JFIF\0') + 7
data[at] = 2
open(p, 'wb').write(bytes(data))
for path in made:
    print(expected(path))
)");
  auto made = velto_test::run("python3 " + velto_test::shell_quoted(dir / "make.py") + " " +
                              velto_test::shell_quoted(dir.path().string()));
  ASSERT_EQ(made.status, 0);
  std::istringstream lines(made.output);
  std::string name;
  std::uint32_t w, h, x, y;
  int count = 0;
  // Extraction stops at the first line that does not fit the five fields, so the count after the
  // loop is needed to notice lost lines: 12 files from the loop over sizes plus 5 saved singly
  // make 17.
  while (lines >> name >> w >> h >> x >> y) {
    Bytes data = velto_test::read_file(dir / name);
    EXPECT_EQ(image_dimensions(data), (PixelSize{w, h})) << name;
    EXPECT_EQ(image_dpi(data), (Dpi{x, y})) << name;
    // Every prefix of a real file reads without going out of bounds.
    for (std::size_t n = 0; n < std::min<std::size_t>(data.size(), 700); ++n) {
      velto_core::ByteView prefix(data.data(), n);
      PixelSize size = image_dimensions(prefix);
      // The value is not compared, because a prefix ending before the density rightly gives 72.
      Dpi dpi = image_dpi(prefix);
      // A cut file may yield no size, but never a wrong one assembled from half a header.
      if (size != PixelSize{}) EXPECT_EQ(size, (PixelSize{w, h})) << name << " cut to " << n;
      (void)dpi;
    }
    ++count;
  }
  EXPECT_EQ(count, 17);
}

}  // namespace
}  // namespace velto_writers::image_size
