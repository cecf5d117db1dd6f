/*
 * Checks SHA-1, base64, the media bag and the naming and data URI helpers built around them.
 * Digests and encodings are compared with Python's output, with published values, and with a
 * second route through the block function. The remaining tests are tables of inputs and expected
 * results, where an empty optional means that the input must be refused. The Python comparison
 * passes its bytes through one temporary file, rewritten for each input and removed at the end.
 */
#include "velto-core/src/media.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace velto_core::media {
namespace {

// Gives back standard output alone. If the pipe cannot be opened the result is empty, which the
// caller's comparison then shows as a mismatch.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[65536];
  // Appending by count rather than as a C string keeps zero bytes; a read of 0 ends the loop.
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

// The fixed seed gives the same bytes on each run, so a mismatch can be reproduced. Each generator
// value contributes its low eight bits.
Bytes pseudo_random(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// Python's hashlib and base64 are the oracle: digest, flat and MIME
// encodings must agree byte for byte, and decoding must round-trip.
TEST(Media, Sha1AndBase64AgreeWithPython) {
  // Lengths sit on the edges. SHA-1 padding adds at least 9 bytes, so 55 just fills one 64-byte
  // block and 56 needs a second. For MIME output, 57 bytes fill one line of 76 characters and 58
  // start another.
  std::vector<Bytes> inputs = {
      {}, to_bytes("a"), to_bytes("ab"), to_bytes("abc"), to_bytes(std::string(55, 'x')),
      to_bytes(std::string(56, 'x')), to_bytes(std::string(57, 'y')), to_bytes(std::string(58, 'y')),
      to_bytes(std::string(63, 'z')), to_bytes(std::string(64, 'z')), to_bytes(std::string(65, 'z')),
      pseudo_random(1000, 1), pseudo_random(1 << 20, 2),
  };
  // A writable array, because mkstemp replaces the X's in place.
  char path[] = "/tmp/velto-media-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The file is needed by name from here on, so the descriptor is closed at once.
  close(fd);
  for (const Bytes& input : inputs) {
    {
      // The inner scope closes and flushes the stream before Python opens the file. Truncation
      // removes the tail of a longer earlier input.
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      f.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
    }
    // `|` occurs in neither hex nor base64, so it separates the three parts clearly.
    // sys.stdout.write adds no line feed of its own, leaving just those that encodebytes produced.
    std::string expected = run(
        std::string("python3 -c 'import hashlib,base64,sys\n"
                    "d=open(sys.argv[1],\"rb\").read()\n"
                    "sys.stdout.write(hashlib.sha1(d).hexdigest()+\"|\"+base64.b64encode(d).decode()"
                    "+\"|\"+base64.encodebytes(d).decode())' ") + path);
    std::string got = sha1::hex(input) + "|" + base64::encode(input) + "|" + base64::encode_mime(input);
    EXPECT_EQ(got, expected) << "input of " << input.size() << " bytes";
    // Decoding the MIME form also shows that its line feeds are skipped.
    EXPECT_EQ(base64::decode(base64::encode_mime(input)), input);
  }
  // Reached even after a mismatch, since the loop uses EXPECT and does not return early.
  unlink(path);
}

TEST(Media, Sha1KnownDigests) {
  EXPECT_EQ(sha1::hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(sha1::hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Inputs that cross the padding's boundaries and span many blocks, whose
// digests are published with the algorithm.
TEST(Media, Sha1PublishedDigests) {
  // The first two inputs are 56 and 112 bytes and take two blocks each once padded. A million
  // bytes is exactly 15,625 blocks, so the padding gets a block to itself.
  const struct {
    std::string input;
    std::string_view digest;
  } rows[] = {
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
       "mnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& row : rows) EXPECT_EQ(sha1::hex(row.input), row.digest) << row.input.size() << " bytes";
}

// Many blocks at once (on the processor's SHA instructions where it has
// them) leave the state that folding them one at a time leaves, from any
// starting state.
TEST(Media, Sha1BlocksAtOnceMatchOneAtATime) {
  const struct {
    std::size_t blocks;
    sha1::State start;
  } rows[] = {
      {1, {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}},
      {2, {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0}},
      {17, {0, 0, 0, 0, 0}},
      {64, {0xFFFFFFFF, 0x80000000, 1, 0x12345678, 0xDEADBEEF}},
  };
  for (const auto& row : rows) {
    // Seeding with the block count gives each row its own data.
    const Bytes data = pseudo_random(64 * row.blocks, static_cast<unsigned>(row.blocks));
    sha1::State one = row.start;
    // compress folds 64 bytes into the state in place, so each step starts from what the previous
    // one left.
    for (std::size_t i = 0; i < row.blocks; ++i) sha1::compress(one, data.data() + 64 * i);
    sha1::State all = row.start;
    sha1::compress_blocks(all, data.data(), row.blocks);
    EXPECT_EQ(all, one) << row.blocks << " blocks";
  }
}

// The second insert under `b.png` replaces both type and data, leaving two entries. `a.png` comes
// first though it was inserted later.
TEST(Media, BagReplacesAndOrdersByName) {
  MediaBag bag;
  bag.insert("b.png", "image/png", to_bytes("1"));
  bag.insert("a.png", "image/png", to_bytes("2"));
  bag.insert("b.png", "image/gif", to_bytes("3"));
  EXPECT_EQ(bag.size(), 2u);
  ASSERT_TRUE(bag.contains("b.png"));
  EXPECT_EQ(bag.get("b.png")->mime, "image/gif");
  EXPECT_EQ(bag.get("b.png")->data, to_bytes("3"));
  EXPECT_EQ(bag.get("c.png"), nullptr);
  EXPECT_EQ(bag.begin()->first, "a.png");
}

// The name is the hex digest, a dot and the extension for the type. An empty type has no
// extension, yet the dot stays.
TEST(Media, ContentAddressedNames) {
  EXPECT_EQ(content_addressed_name("image/png", {}), "da39a3ee5e6b4b0d3255bfef95601890afd80709.png");
  EXPECT_EQ(content_addressed_name("", as_bytes("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d.");
}

// Outside special cases such as jpeg, the extension is what follows the last slash, cut at the
// first plus, with its case kept: `a/b/c+d+e` becomes `c+d+e`, then `c`.
TEST(Media, ExtensionForMime) {
  const std::pair<const char*, const char*> cases[] = {
      {"image/png", "png"},     {"image/gif", "gif"},   {"image/jpeg", "jpg"},
      {"image/svg+xml", "svg"}, {"application/pdf", "pdf"}, {"image/webp", "webp"},
      {"text/plain", "plain"},  {"", ""},               {"plain", "plain"},
      {"application/atom+xml", "atom"}, {"a/b/c+d+e", "c"}, {"IMAGE/PNG", "PNG"},
  };
  for (auto [mime, ext] : cases) EXPECT_EQ(extension_for_mime(mime), ext) << mime;
}

// The match ignores case and needs a dot in the name, so a bare `png` yields nothing. Unknown
// extensions such as `gz` yield nothing either.
TEST(Media, ImageMimeForExtension) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"photo.JPEG", "image/jpeg"}, {"a/b.c/pic.png", "image/png"}, {"x.tif", "image/tiff"},
      {"x.svg", "image/svg+xml"},   {"x.webp", "image/webp"},       {"x.bmp", "image/bmp"},
      {"archive.tar.gz", std::nullopt}, {"noext", std::nullopt}, {"trailing.", std::nullopt},
      {"png", std::nullopt},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(image_mime_for_extension(path), mime) << path;
}

TEST(Media, DataUris) {
  // An ASSERT inside the lambda leaves the lambda alone, so the later URIs are still tried.
  auto ok = [](const char* uri, const char* mime, const char* data) {
    auto got = decode_data_uri(uri);
    ASSERT_TRUE(got.has_value()) << uri;
    EXPECT_EQ(got->first, mime) << uri;
    EXPECT_EQ(got->second, to_bytes(data)) << uri;
  };
  ok("data:;base64,YWJj", "text/plain", "abc");
  ok("data:image/png;base64,YWJj", "image/png", "abc");
  // Parameters are dropped from the type, and the space and line feed vanish from the payload:
  // `YWJjZA==` decodes to `abcd`.
  ok("data:text/plain;charset=utf-8;base64,YW Jj\nZA==", "text/plain", "abcd");
  ok("data:Image/PNG;base64,", "Image/PNG", "");
  // The scheme and the `;base64` marker are case-sensitive, the comma is required, and the
  // URL-safe characters `-` and `_` and missing padding are refused.
  const char* bad[] = {
      "data:;BASE64,YWJj", "data:text/plain,abc", "DATA:;base64,YWJj", "data:;base64",
      "data:;base64,YW-j", "data:;base64,YW_j", "data:;base64,YWJ",
  };
  for (const char* uri : bad) EXPECT_FALSE(decode_data_uri(uri).has_value()) << uri;
}

TEST(Media, Base64Decoding) {
  // An empty string means success with no bytes, while nullopt means refusal. In `YR==` the first
  // eight bits are 01100001, `a`, and the four leftover bits 0001 are ignored.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", ""},
      {" \t\r\n\f", ""},
      {"YQ==", "a"},
      {"YWI=", "ab"},
      {"YR==", "a"},  // leftover padding bits need not be zero
      {"=YWJ", std::nullopt},
      {"Y=WJ", std::nullopt},
      {"YQ==YWJj", std::nullopt},
      {"YW=j", std::nullopt},
      {"YQ=", std::nullopt},
      {"YWJj!", std::nullopt},
      {"YW\xc3\xa9", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) {
    auto got = base64::decode(text);
    if (bytes) {
      ASSERT_TRUE(got.has_value()) << text;
      EXPECT_EQ(*got, to_bytes(*bytes)) << text;
    } else {
      EXPECT_FALSE(got.has_value()) << text;
    }
  }
}

// 57 bytes encode to 76 characters plus a line feed, 77 in all. The 58th byte opens a second line
// of four characters and its line feed, hence 5 more. Empty input gives no line at all.
TEST(Media, MimeLineBreaking) {
  EXPECT_EQ(base64::encode_mime({}), "");
  std::string one = base64::encode_mime(Bytes(57, 0));
  EXPECT_EQ(one.size(), 77u);
  EXPECT_EQ(one.back(), '\n');
  std::string two = base64::encode_mime(Bytes(58, 0));
  EXPECT_EQ(two.size(), 77u + 5u);
  EXPECT_EQ(two.substr(77), "AA==\n");
}

}  // namespace
}  // namespace velto_core::media
