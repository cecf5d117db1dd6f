// ZIP archives held wholly in memory: the container of the DOCX, ODT and EPUB
// packages.  One disk, entries stored or raw-DEFLATE compressed, no ZIP64, no
// encryption, no comments and no timestamps (every entry is dated 1 January
// 1980, so the same entries always give the same bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/bytes.hpp"
#include "velto-core/src/error.hpp"

struct libdeflate_compressor;

namespace velto_core::container::zip {

// One entry as read: its name and its decompressed data.
struct ZipEntry {
  std::string name;
  Bytes data;

  bool operator==(const ZipEntry&) const = default;
};

// Compression methods of the entries this module writes and reads.
inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;

// Whether `name` is a path that stays inside the folder an archive is
// extracted to: one or more segments joined by "/", none of them empty, "."
// or "..", no backslash and no NUL.
bool is_relative_entry_name(std::string_view name);

// Which entry names an archive accepts.  Packages the writers make take
// relative paths only, so that no option or document can make one write
// outside its folder when extracted; tests build hostile archives with `any`.
enum class EntryNames { any, relative };

// An archive being written.  Entries appear in the order of the calls, so a
// package whose first entry must come first (ODT's and EPUB's "mimetype")
// adds it first.  A failed call leaves the archive as it was.
class ZipArchive {
 public:
  explicit ZipArchive(EntryNames names = EntryNames::any);
  ~ZipArchive();
  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;

  // Adds the entry uncompressed.
  Result<void> store(std::string_view name, ByteView data);
  // Adds the entry compressed at level 6, or stored when compression does not
  // make it strictly shorter (always so for empty data).
  Result<void> deflate(std::string_view name, ByteView data);
  // The step both take: appends the local header and `payload` (the data as
  // `method` encodes it) and records the entry for the central directory.
  Result<void> write_entry(std::string_view name, ByteView data, std::uint16_t method,
                           ByteView payload, std::uint16_t version_needed);

  // Appends the central directory and the end record and returns the archive.
  Result<Bytes> finish() &&;

 private:
  struct CentralEntry {
    std::string name;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint32_t local_header_offset = 0;
    std::uint16_t method = kStored;
    std::uint16_t version_needed = 10;
    bool utf8_name = false;
  };
  struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const;
  };

  EntryNames names_ = EntryNames::any;
  Bytes bytes_;
  std::vector<CentralEntry> entries_;
  // Made on the first deflate and kept for the archive's lifetime.
  std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor_;
};

// The entries in central-directory order.  Fails with the container error
// "corrupt zip archive: {detail}" on malformed input, and also once the
// entries together hold more than 1 GiB, so that a small hostile archive
// cannot claim unbounded memory; an entry that inflates to more than 100
// times its compressed size, once past 1 MiB, is refused as a ZIP bomb
// before it is inflated.  Tests that look into the packages the writers
// make (whose deep documents can pack tighter than that) read them with
// `Ratio::any`; the 1 GiB bound holds either way.
enum class Ratio { bounded, any };
Result<std::vector<ZipEntry>> read(ByteView archive, Ratio ratio = Ratio::bounded);

// The entries by name, in byte order of the names; of two entries with the
// same name the later one in the central directory wins.
using EntryMap = std::map<std::string, Bytes, std::less<>>;
Result<EntryMap> read_map(ByteView archive);

}  // namespace velto_core::container::zip
