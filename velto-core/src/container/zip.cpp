#include "velto-core/src/container/zip.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <string>

namespace velto_core::container::zip {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxCommentSize = 65535;
constexpr std::size_t kMaxEntries = 65535;
constexpr std::uint64_t kFourGiB = std::uint64_t{1} << 32;
constexpr std::uint16_t kUtf8Flag = 0x0800;
constexpr std::uint16_t kDosDate = 0x0021;  // 1 January 1980
constexpr std::uint16_t kVersionMadeBy = 20;
constexpr int kDeflateLevel = 6;

// What one archive may inflate to in total.  Each entry is bounded by its
// declared size, but many entries can share one payload and declared sizes
// are the attacker's to choose, so without this a few kilobytes could ask
// for terabytes.
constexpr std::uint64_t kMaxInflatedTotal = std::uint64_t{1} << 30;

// An entry that inflates to more than this many times its compressed size,
// once past `kBombFloor` bytes, is taken for a ZIP bomb: real packages of
// text and pictures stay far below it.
constexpr std::uint64_t kMaxEntryRatio = 100;
constexpr std::uint64_t kBombFloor = std::uint64_t{1} << 20;

// DEFLATE expands at most 1032-fold: a length-258 match costs at least two
// bits (one-bit literal/length and distance codes).
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// The archive's CRC-32 (the ZIP and zlib polynomial), by the compression
// library's word-at-a-time routine: a package's parts are checksummed in
// full, so a byte-at-a-time table walk would cost as much as their
// compression at its lower levels.
std::uint32_t crc32(ByteView data) { return libdeflate_crc32(0, data.data(), data.size()); }

void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_bytes(Bytes& out, ByteView b) { out.insert(out.end(), b.begin(), b.end()); }

std::uint16_t get16(ByteView in, std::size_t at) {
  return static_cast<std::uint16_t>(in[at] | in[at + 1] << 8);
}

std::uint32_t get32(ByteView in, std::size_t at) {
  return static_cast<std::uint32_t>(in[at]) | static_cast<std::uint32_t>(in[at + 1]) << 8 |
         static_cast<std::uint32_t>(in[at + 2]) << 16 | static_cast<std::uint32_t>(in[at + 3]) << 24;
}

// True when `n` bytes starting at `at` lie inside the input.  Positions are
// 64-bit so that sums of 32-bit fields cannot wrap.
bool fits(ByteView in, std::uint64_t at, std::uint64_t n) {
  return at <= in.size() && n <= in.size() - at;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07;
    } else {
      return false;
    }
    if (s.size() - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    static constexpr std::uint32_t kMinForLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::unexpected<Error> corrupt(std::string_view detail) {
  std::string text = "corrupt zip archive: ";
  text += detail;
  return fail(Error::container(std::move(text)));
}

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};
using Decompressor = std::unique_ptr<libdeflate_decompressor, FreeDecompressor>;

enum class Inflate { Ok, Failed, Short };

// Decodes `payload` into exactly `declared` bytes.  The buffer is first sized
// by what the payload can possibly expand to, so a lying declared size costs
// no memory; output that fills that smaller buffer is retried at full size,
// which keeps the outcome exactly that of decoding with the declared limit.
Inflate inflate(libdeflate_decompressor* d, ByteView payload, std::uint64_t declared, Bytes& out) {
  std::uint64_t reachable = payload.size() * kMaxDeflateRatio + 258;
  for (std::uint64_t limit = std::min(declared, reachable);; limit = declared) {
    out.resize(limit);
    std::size_t produced = 0;
    auto r = libdeflate_deflate_decompress(d, payload.data(), payload.size(), out.data(),
                                           out.size(), &produced);
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE && limit < declared) continue;
    if (r != LIBDEFLATE_SUCCESS) return Inflate::Failed;
    if (produced < declared) return Inflate::Short;
    return Inflate::Ok;
  }
}

// Position of the end-of-central-directory record: the last signature match
// in the stretch an archive comment can occupy.
std::optional<std::size_t> find_end_record(ByteView in) {
  std::size_t last = in.size() - kEndRecordSize;
  std::size_t first = in.size() > kEndRecordSize + kMaxCommentSize
                          ? in.size() - kEndRecordSize - kMaxCommentSize
                          : 0;
  for (std::size_t at = last + 1; at-- > first;)
    if (get32(in, at) == kEndSignature) return at;
  return std::nullopt;
}

}  // namespace

void ZipArchive::FreeCompressor::operator()(libdeflate_compressor* c) const {
  libdeflate_free_compressor(c);
}

bool is_relative_entry_name(std::string_view name) {
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
    return false;
  std::size_t from = 0;
  while (true) {
    const std::size_t slash = name.find('/', from);
    const std::string_view segment =
        name.substr(from, slash == std::string_view::npos ? std::string_view::npos : slash - from);
    if (segment.empty() || segment == "." || segment == "..") return false;
    if (slash == std::string_view::npos) return true;
    from = slash + 1;
  }
}

ZipArchive::ZipArchive(EntryNames names) : names_(names) {}
ZipArchive::~ZipArchive() = default;
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;

Result<void> ZipArchive::store(std::string_view name, ByteView data) {
  return write_entry(name, data, kStored, data, 10);
}

Result<void> ZipArchive::deflate(std::string_view name, ByteView data) {
  if (data.empty()) return store(name, data);
  if (!compressor_) {
    compressor_.reset(libdeflate_alloc_compressor(kDeflateLevel));
    if (!compressor_) throw std::bad_alloc();
  }
  // Only a result strictly shorter than the data is used, so the output
  // buffer stops one byte short and the compressor gives up past it.  The
  // buffer is left uninitialised: only the pages written to cost memory.
  std::size_t room = data.size() - 1;
  auto packed = std::make_unique_for_overwrite<std::uint8_t[]>(room);
  std::size_t n =
      libdeflate_deflate_compress(compressor_.get(), data.data(), data.size(), packed.get(), room);
  if (n == 0) return store(name, data);
  return write_entry(name, data, kDeflated, ByteView(packed.get(), n), 20);
}

Result<void> ZipArchive::write_entry(std::string_view name, ByteView data, std::uint16_t method,
                                     ByteView payload, std::uint16_t version_needed) {
  if (names_ == EntryNames::relative && !is_relative_entry_name(name)) {
    std::string text = "zip entry name '";
    text += name;
    text += "' is not a relative path inside the archive";
    return fail(Error::container(std::move(text)));
  }
  if (data.size() >= kFourGiB || payload.size() >= kFourGiB || bytes_.size() >= kFourGiB ||
      name.size() > 0xFFFF) {
    std::string text = "zip entry '";
    text += name;
    text += "' exceeds 4 GiB (ZIP64 is unsupported)";
    return fail(Error::container(std::move(text)));
  }
  CentralEntry entry;
  entry.name = std::string(name);
  entry.crc32 = crc32(data);
  entry.compressed_size = static_cast<std::uint32_t>(payload.size());
  entry.uncompressed_size = static_cast<std::uint32_t>(data.size());
  entry.local_header_offset = static_cast<std::uint32_t>(bytes_.size());
  entry.method = method;
  entry.version_needed = version_needed;
  entry.utf8_name = std::ranges::any_of(name, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });

  put32(bytes_, kLocalSignature);
  put16(bytes_, version_needed);
  put16(bytes_, entry.utf8_name ? kUtf8Flag : 0);
  put16(bytes_, method);
  put16(bytes_, 0);
  put16(bytes_, kDosDate);
  put32(bytes_, entry.crc32);
  put32(bytes_, entry.compressed_size);
  put32(bytes_, entry.uncompressed_size);
  put16(bytes_, static_cast<std::uint16_t>(name.size()));
  put16(bytes_, 0);
  put_bytes(bytes_, as_bytes(name));
  put_bytes(bytes_, payload);
  entries_.push_back(std::move(entry));
  return {};
}

Result<Bytes> ZipArchive::finish() && {
  const auto too_large = [] {
    return fail(Error::container("zip archive exceeds 4 GiB (ZIP64 is unsupported)"));
  };
  std::uint64_t directory_offset = bytes_.size();
  if (directory_offset >= kFourGiB) return too_large();
  for (const CentralEntry& e : entries_) {
    put32(bytes_, kCentralSignature);
    put16(bytes_, kVersionMadeBy);
    put16(bytes_, e.version_needed);
    put16(bytes_, e.utf8_name ? kUtf8Flag : 0);
    put16(bytes_, e.method);
    put16(bytes_, 0);
    put16(bytes_, kDosDate);
    put32(bytes_, e.crc32);
    put32(bytes_, e.compressed_size);
    put32(bytes_, e.uncompressed_size);
    put16(bytes_, static_cast<std::uint16_t>(e.name.size()));
    put16(bytes_, 0);  // extra field length
    put16(bytes_, 0);  // comment length
    put16(bytes_, 0);  // disk number start
    put16(bytes_, 0);  // internal attributes
    put32(bytes_, 0);  // external attributes
    put32(bytes_, e.local_header_offset);
    put_bytes(bytes_, as_bytes(e.name));
  }
  if (bytes_.size() >= kFourGiB || entries_.size() > kMaxEntries) return too_large();
  auto count = static_cast<std::uint16_t>(entries_.size());
  auto directory_size = static_cast<std::uint32_t>(bytes_.size() - directory_offset);
  put32(bytes_, kEndSignature);
  put16(bytes_, 0);
  put16(bytes_, 0);
  put16(bytes_, count);
  put16(bytes_, count);
  put32(bytes_, directory_size);
  put32(bytes_, static_cast<std::uint32_t>(directory_offset));
  put16(bytes_, 0);
  Bytes out = std::move(bytes_);
  bytes_.clear();
  entries_.clear();
  return out;
}

Result<std::vector<ZipEntry>> read(ByteView in, Ratio ratio) {
  if (in.size() < kEndRecordSize) return corrupt("missing end-of-central-directory record");
  auto end = find_end_record(in);
  if (!end) return corrupt("missing end-of-central-directory record");
  std::uint16_t total = get16(in, *end + 10);
  std::uint64_t pos = get32(in, *end + 16);

  std::vector<ZipEntry> entries;
  if (total == 0) return entries;
  entries.reserve(total);
  Decompressor decompressor;
  std::uint64_t inflated = 0;
  for (std::uint16_t i = 0; i < total; ++i) {
    if (!fits(in, pos, 4)) return corrupt("truncated field");
    if (get32(in, pos) != kCentralSignature) return corrupt("bad central-directory signature");
    if (!fits(in, pos, kCentralHeaderSize)) return corrupt("truncated field");
    std::uint16_t method = get16(in, pos + 10);
    std::uint64_t compressed = get32(in, pos + 20);
    std::uint64_t declared = get32(in, pos + 24);
    std::uint16_t name_len = get16(in, pos + 28);
    std::uint16_t extra_len = get16(in, pos + 30);
    std::uint16_t comment_len = get16(in, pos + 32);
    std::uint64_t local = get32(in, pos + 42);
    if (!fits(in, pos + kCentralHeaderSize, name_len))
      return corrupt("truncated central-directory name");
    std::string name(as_text(in.subspan(pos + kCentralHeaderSize, name_len)));
    if (!valid_utf8(name)) return corrupt("non-UTF-8 entry name");

    if (!fits(in, local, kLocalHeaderSize)) return corrupt("truncated field");
    std::uint64_t start = local + kLocalHeaderSize + get16(in, local + 26) + get16(in, local + 28);
    if (!fits(in, start, compressed)) return corrupt("truncated entry data");
    ByteView payload = in.subspan(start, compressed);

    Bytes data;
    if (method == kStored) {
      if (compressed > kMaxInflatedTotal - inflated)
        return corrupt("archive inflates beyond 1 GiB");
      data.assign(payload.begin(), payload.end());
    } else if (method == kDeflated) {
      if (declared > kMaxInflatedTotal - inflated)
        return corrupt("archive inflates beyond 1 GiB");
      // Refused before any of it is inflated: decoding checks that the
      // entry inflates to exactly its declared size.
      if (ratio == Ratio::bounded && declared > kBombFloor && declared > compressed * kMaxEntryRatio) {
        std::string text = "zip entry '";
        text += name;
        text += "' inflates to more than 100 times its compressed size past 1 MiB (a ZIP bomb)";
        return fail(Error::container(std::move(text)));
      }
      if (!decompressor) {
        decompressor.reset(libdeflate_alloc_decompressor());
        if (!decompressor) throw std::bad_alloc();
      }
      switch (inflate(decompressor.get(), payload, declared, data)) {
        case Inflate::Ok: break;
        case Inflate::Failed: return corrupt("DEFLATE decode failed");
        case Inflate::Short: return corrupt("DEFLATE size disagrees with declared size");
      }
    } else {
      return corrupt("unsupported compression method " + std::to_string(method));
    }
    inflated += data.size();
    entries.push_back(ZipEntry{std::move(name), std::move(data)});
    pos += kCentralHeaderSize + name_len + extra_len + comment_len;
  }
  return entries;
}

Result<EntryMap> read_map(ByteView archive) {
  auto entries = read(archive);
  if (!entries) return fail(std::move(entries.error()));
  EntryMap map;
  for (ZipEntry& e : *entries) map.insert_or_assign(std::move(e.name), std::move(e.data));
  return map;
}

}  // namespace velto_core::container::zip
