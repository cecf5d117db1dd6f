// Books the EPUB writers make from a document whose images sit in the media
// store, read back: the images' bytes survive the book and a second one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "velto-core/src/media.hpp"
#include "velto-core/src/walk.hpp"
#include "velto/src/convert.hpp"

namespace velto {
namespace {

using velto_core::Bytes;
namespace media = velto_core::media;

constexpr std::string_view kValidator = "/usr/share/java/epubcheck.jar";
constexpr std::string_view kJava = "/usr/bin/java";

// Dereferences the result without a check, so callers must pass valid base64.
Bytes decoded(std::string_view base64) { return *media::base64::decode(base64); }

// Decoded on the first call and kept for the rest of the process, so the returned reference stays
// valid.
const Bytes& png() {
  static const Bytes bytes = decoded(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
  return bytes;
}
const Bytes& gif() {
  static const Bytes bytes = decoded("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
  return bytes;
}

// Passing nullopt leaves the subdirectory unset, so the writer chooses the package directory
// itself.
velto_core::WriterOptions book_options(std::optional<std::string> subdirectory) {
  auto epub = std::make_shared<velto_core::EpubOptions>();
  epub->subdirectory = std::move(subdirectory);
  epub->timestamp = 1700000000;
  velto_core::WriterOptions options;
  options.epub = epub;
  return options;
}

// The image targets of a document, in order.
std::vector<std::string> image_urls(velto_ast::ast::Document& doc) {
  std::vector<std::string> urls;
  // The walk hands out mutable targets, which is why the document is taken by non-const reference
  // even though only the URLs are read.
  velto_core::walk::for_each_image_target(doc.blocks, [&](velto_ast::ast::Target& t) { urls.push_back(t.url); });
  return urls;
}

// The bytes of every image the document refers to, looked up in its store.
std::vector<Bytes> image_bytes(velto_core::ReadOutput& read) {
  std::vector<Bytes> out;
  for (const std::string& url : image_urls(read.document)) {
    const media::MediaItem* item = read.media.get(url);
    // An image with no entry in the store yields empty bytes. The list thus keeps one element per
    // image, and a lost image fails the comparison in its own position.
    out.push_back(item ? item->data : Bytes{});
  }
  return out;
}

// Writes the book to a per-process directory, runs the validator on it and returns whether the
// exit status was zero. The validator's output replaces the contents of report, and must be read
// before the directory is deleted. Each call creates and removes the directory, so calls within
// one process must not overlap.
bool validates(const Bytes& book, const std::string& name, std::string& report) {
  const auto dir = std::filesystem::temp_directory_path() / ("velto-epub-read-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / (name + ".epub");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(book.data()), static_cast<std::streamsize>(book.size()));
  const std::string log = path.string() + ".log";
  // Stopping at the first compiler tier and using the serial collector shorten JVM start-up, which
  // matters for a process that checks a single small book.
  const std::string command = std::string(kJava) + " -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar " +
                              std::string(kValidator) + " --quiet '" + path.string() + "' > '" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream in(log);
  report.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  return status == 0;
}

TEST(EpubRead, ImagesSurviveBooks) {
  // Without the validator only the validation step drops out; the round trips below still run.
  const bool check = std::filesystem::exists(kValidator) && std::filesystem::exists(kJava);
  auto source = read_document("markdown", velto_core::as_bytes(
      "# One\n\n![a](pics/a.png)\n\n# Two\n\n![b](pics/b.gif) and ![a again](pics/a.png)\n"), {});
  ASSERT_TRUE(source);
  // Reading the Markdown yields only paths, so the bytes are added by hand. The keys must equal
  // the image URLs in the source, since those are what the lookup uses.
  source->media.insert("pics/a.png", "image/png", png());
  source->media.insert("pics/b.gif", "image/gif", gif());
  // Three references to two files: the PNG appears first and last, so both the order and the
  // repeated use are checked.
  const std::vector<Bytes> expected{png(), gif(), png()};
  EXPECT_EQ(image_bytes(*source), expected);

  for (auto [to, subdirectory] : {std::pair<std::string_view, std::optional<std::string>>{"epub3", std::nullopt},
                                  {"epub2", "OEBPS/"}}) {
    auto first = render_body(to, source->document, source->media, book_options(subdirectory));
    ASSERT_TRUE(first) << first.error();
    // Refers into first, which stays alive until the end of this pass.
    const Bytes& book = std::get<Bytes>(*first);
    std::string report;
    if (check) EXPECT_TRUE(validates(book, std::string(to), report)) << to << "\n" << report;
    auto read = read_document("epub", book, {});
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(image_bytes(*read), expected) << to;
    // Each file is stored once, under its path below the package directory.
    EXPECT_EQ(read->media.size(), 2u) << to;

    // Through the writer again: the store the reader filled feeds the book.
    auto second = render_body("epub3", read->document, read->media, book_options(std::nullopt));
    ASSERT_TRUE(second) << second.error();
    // The second book is written as "epub3" without a subdirectory in both passes, so the "epub2"
    // book under "OEBPS/" also has its images moved to a different format and layout.
    auto again = read_document("epub", std::get<Bytes>(*second), {});
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(image_bytes(*again), expected) << to;
  }
}

}  // namespace
}  // namespace velto
