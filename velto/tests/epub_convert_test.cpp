// Books from Markdown, checked by the EPUB validator when it is installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "velto-core/src/media.hpp"
#include "velto/src/convert.hpp"

namespace velto {
namespace {

using velto_core::as_bytes;
using velto_core::Bytes;

// Run through the Java launcher: the command is a bare jar that only runs
// where binfmt_misc knows jars.
constexpr std::string_view kValidator = "/usr/share/java/epubcheck.jar";
constexpr std::string_view kJava = "/usr/bin/java";

// A 1x1 PNG.
constexpr std::string_view kPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// Returns an empty byte string if decoding fails, so a bad constant shows up as an empty image
// instead of a dereferenced error.
Bytes png() {
  // Decoded once here rather than shipping a binary fixture.
  static const Bytes bytes = [] {
    auto decoded = velto_core::media::base64::decode(kPngBase64);
    return decoded ? *decoded : Bytes{};
  }();
  return bytes;
}

// The headings run from level 1 to 3, the same range as the split levels in the cases below. The
// link points to a later section, so it may have to cross from one content file to another, and
// the image travels inside the text as a data URI.
std::string markdown() {
  return "---\ntitle: A *Book*\nauthor: [Ann, Bob]\nlang: en\n---\n\n"
         "Intro text.\n\n"
         "# One\n\nSee [two](#two) and ![dot](data:image/png;base64," +
         std::string(kPngBase64) +
         ").\n\n## One A\n\nText.\n\n### Deep\n\nMore.\n\n"
         "# Two {#two}\n\n```\ncode\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n";
}

// Builds one book with the given layout. A conversion error is recorded with EXPECT, because
// ASSERT cannot be used in a function that returns a value; the caller then stops on the empty
// optional.
std::optional<Bytes> book(std::string_view to, std::size_t split_level,
                          std::optional<std::string> subdirectory) {
  auto epub = std::make_shared<velto_core::EpubOptions>();
  epub->cover_image = {"cover.jpg", png()};  // a PNG under a JPEG name
  epub->stylesheets = {"body { margin: 0; }", "p { color: black; }"};
  // This is ready-made XML, so the ampersand in the publisher's name is already escaped.
  epub->metadata_xml =
      "<dc:rights>CC0</dc:rights><dc:publisher>P &amp; Q</dc:publisher>"
      "<dc:subject>Tests</dc:subject>";
  epub->split_level = split_level;
  epub->subdirectory = std::move(subdirectory);
  // A fixed value keeps the book's timestamp from changing between runs.
  epub->timestamp = 1700000000;
  velto_core::WriterOptions options;
  options.toc = true;
  options.number_sections = true;
  options.epub = epub;
  // The string returned by markdown() is a temporary that lives until this statement ends, which
  // covers the whole conversion.
  auto out = convert("markdown", to, as_bytes(markdown()), {}, options);
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
  if (!out) return std::nullopt;
  return std::get<Bytes>(*out);
}

TEST(EpubConvert, BooksPassValidator) {
  // Both the jar and the launcher must be present; if either is absent the test is skipped, not
  // failed.
  if (!std::filesystem::exists(kValidator) || !std::filesystem::exists(kJava)) GTEST_SKIP() << "epubcheck is not installed";
  struct Case {
    std::string_view to;
    std::size_t split_level;
    std::optional<std::string> subdirectory;
  } cases[] = {{"epub3", 1, std::nullopt}, {"epub2", 2, "OEBPS/"}, {"epub", 3, ""},
               {"epub2", 1, std::nullopt}};
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("velto-epub-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const Case& c : cases) {
    auto bytes = book(c.to, c.split_level, c.subdirectory);
    ASSERT_TRUE(bytes);
    // Files are numbered because the target name is not unique: "epub2" occurs twice, with
    // different split levels.
    const auto path = dir / ("book" + std::to_string(n++) + ".epub");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the validator opens the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    const auto log = path.string() + ".log";
    // Redirecting stderr after stdout sends both into the log, whose text becomes the failure
    // message below.
    const std::string command =
        std::string(kJava) + " -jar " + std::string(kValidator) + " --quiet '" + path.string() + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(status, 0) << c.to << " split " << c.split_level << "\n" << report;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velto
