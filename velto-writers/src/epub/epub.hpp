// The EPUB 3 and EPUB 2 writers: one document to the bytes of a book.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/bytes.hpp"
#include "velto-core/src/interfaces.hpp"
#include "velto-writers/src/epub/package.hpp"

namespace velto_writers::epub {

// One stored media file of the book.
struct Asset {
  std::string href;  // relative to the content directory, media/file0.png
  std::string id;
  std::string media_type;
  velto_core::Bytes data;
  std::optional<std::string> properties;

  package::ManifestItem manifest_item() const;
};

velto_core::Result<velto_core::Bytes> write_epub(const velto_core::Document& doc, bool epub3,
                                                 const velto_core::WriterOptions& options);
// The same, moving the blocks out of `doc` instead of copying them.
velto_core::Result<velto_core::Bytes> write_epub_taking(velto_core::Document& doc, bool epub3,
                                                        const velto_core::WriterOptions& options);

class Epub3Writer : public velto_core::BytesWriter {
 public:
  velto_core::Result<velto_core::Bytes> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  bool takes_blocks() const override { return true; }
  velto_core::Result<velto_core::Bytes> render_taking(
      velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
};

class Epub2Writer : public velto_core::BytesWriter {
 public:
  velto_core::Result<velto_core::Bytes> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  bool takes_blocks() const override { return true; }
  velto_core::Result<velto_core::Bytes> render_taking(
      velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
};

// Lower-cased text after the last "." of the last path component; empty
// without one.
std::string file_extension(std::string_view name);
std::string image_media_type(std::string_view extension);
std::string font_media_type(std::string_view name);
std::string safe_filename(std::string_view name);
bool is_windows_drive_path(std::string_view text);
std::string join(std::string_view dir, std::string_view name);
// ISO 8601 UTC text of seconds since 1970, 1970-01-01T00:00:01Z.
std::string timestamp_text(std::int64_t seconds);

}  // namespace velto_writers::epub
