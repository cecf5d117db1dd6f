// The media store that carries images and other embedded files from a reader
// to a writer, and the routines around it: content-addressed names, MIME
// types and file-name extensions, data URIs, SHA-1 and base64.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velto-core/src/bytes.hpp"

namespace velto_core::media {

struct MediaItem {
  std::string mime;
  Bytes data;

  bool operator==(const MediaItem&) const = default;
};

// An ordered map from media name to item; names compare as byte strings.
class MediaBag {
 public:
  using Map = std::map<std::string, MediaItem, std::less<>>;

  // Stores the item, replacing any item already under `name`.
  void insert(std::string name, std::string mime, Bytes data);
  const MediaItem* get(std::string_view name) const;
  bool contains(std::string_view name) const { return get(name) != nullptr; }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  Map::const_iterator begin() const { return items_.begin(); }
  Map::const_iterator end() const { return items_.end(); }

 private:
  Map items_;
};

// "{sha1 hex}.{extension_for_mime(mime)}".
std::string content_addressed_name(std::string_view mime, ByteView data);

// File-name extension (without the dot) for a MIME type.
std::string extension_for_mime(std::string_view mime);

// Image MIME type for the extension of a file name or path, or none.
std::optional<std::string> image_mime_for_extension(std::string_view path);

// MIME type and bytes of a base64 "data:" URI, or none.
std::optional<std::pair<std::string, Bytes>> decode_data_uri(std::string_view uri);

namespace sha1 {

using State = std::array<std::uint32_t, 5>;

// The block function: folds one 64-byte block into the state.
void compress(State& state, const std::uint8_t* block);
// The same over `blocks` consecutive blocks, on the processor's SHA
// instructions where it has them (the state comes out the same either way).
void compress_blocks(State& state, const std::uint8_t* data, std::size_t blocks);

// SHA-1 digest of `data` as 40 lowercase hexadecimal digits.
std::string hex(ByteView data);
inline std::string hex(std::string_view data) { return hex(as_bytes(data)); }

}  // namespace sha1

namespace base64 {

// Standard alphabet with "=" padding, on one line.
std::string encode(ByteView data);
inline std::string encode(std::string_view data) { return encode(as_bytes(data)); }

// The same text in lines of 76 characters, each followed by a line feed.
std::string encode_mime(ByteView data);

// Decoded bytes, or none when the text is not valid base64.  TAB, LF, FF,
// CR and space are ignored.
std::optional<Bytes> decode(std::string_view text);

}  // namespace base64

}  // namespace velto_core::media
