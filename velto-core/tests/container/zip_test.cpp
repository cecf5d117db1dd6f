/*
 * Checks the ZIP writer and reader against raw header bytes, against each other, and against
 * Python, zip and unzip. Entries are added to a ZipArchive, finished() uses it up to give bytes,
 * and read or read_map turns the bytes into entries or an error whose exact text is compared.
 * Small little-endian helpers find and patch fields at their fixed ZIP offsets, so a test can
 * inspect one field or damage it before reading. The offset helpers count back from the last 22
 * bytes and so fit only archives without a comment.
 */
#include "velto-core/src/container/zip.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <functional>
#include <span>
#include <random>
#include <string>
#include <vector>

#include "velto-core/src/media.hpp"
#include "velto-core/tests/support/oracle.hpp"

namespace velto_core::container::zip {
namespace {

using velto_test::shell_quoted;
using velto_test::run;

// Little-endian, low byte first. The shift binds tighter than the OR, and both bytes are promoted
// to int before it. The caller must keep at + 1 inside the view.
std::uint16_t get16(ByteView a, std::size_t at) { return static_cast<std::uint16_t>(a[at] | a[at + 1] << 8); }
// The high half is widened to 32 unsigned bits before the shift, so a set top bit cannot land in
// the sign of an int. Bytes 50 4B 03 04 give 0x4B50 | 0x0403 << 16 = 0x04034B50.
std::uint32_t get32(ByteView a, std::size_t at) { return get16(a, at) | std::uint32_t{get16(a, at + 2)} << 16; }
void set16(std::span<std::uint8_t> a, std::size_t at, std::uint16_t v) {
  a[at] = static_cast<std::uint8_t>(v);
  a[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void set32(std::span<std::uint8_t> a, std::size_t at, std::uint32_t v) {
  set16(a, at, static_cast<std::uint16_t>(v));
  set16(a, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Offsets inside an archive that has no comment.
std::size_t end_record(const Bytes& a) { return a.size() - 22; }
// Starts at the directory offset held in the end record and steps over `index` headers, each 46
// fixed bytes plus the name, extra field and comment whose lengths it holds. With "mimetype"
// first, entry 1 lies 46 + 8 = 54 bytes after entry 0. The lengths of the skipped headers must be
// intact, so damage done to them changes later results.
std::size_t central(const Bytes& a, int index) {
  std::size_t pos = get32(a, end_record(a) + 16);
  for (int i = 0; i < index; ++i) pos += 46 + get16(a, pos + 28) + get16(a, pos + 30) + get16(a, pos + 32);
  return pos;
}
// The payload follows the local header, so its own name and extra lengths count here, not the
// copies in the central header, which may differ.
std::size_t payload_start(const Bytes& a, int index) {
  std::size_t local = get32(a, central(a, index) + 42);
  return local + 30 + get16(a, local + 26) + get16(a, local + 28);
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform. Such
// bytes hardly compress, which the tests use to keep compressed sizes large.
Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// Whole 78-byte paragraphs are added and then cut to exactly n bytes, so the text may end inside a
// tag: 300 bytes come from four paragraphs, 312 bytes, less 12. The repetition makes it deflate
// well.
std::string prose(std::size_t n) {
  std::string s;
  while (s.size() < n) s += "<w:p><w:r><w:t>The quick brown fox jumps over the lazy dog.</w:t></w:r></w:p>\n";
  s.resize(n);
  return s;
}

// Turns success and failure into one string, so a single comparison checks both that a call failed
// and what it said; an unexpected success shows up as "ok".
template <class T>
std::string outcome(const Result<T>& r) {
  return r ? std::string("ok") : r.error().message();
}

// finish() is called on an rvalue, so the archive is spent afterwards and takes no more entries.
Bytes finished(ZipArchive& a) { return std::move(a).finish().value(); }
// Inside the body the named parameter is an lvalue, so this picks the overload above and does not
// call itself.
Bytes finished(ZipArchive&& a) { return finished(a); }

// A mapping of zero pages: a large input that costs memory only where it is
// written to.
class ZeroPages {
 public:
  explicit ZeroPages(std::size_t n) : size_(n) {
    // Anonymous pages read as zero until written, and MAP_NORESERVE asks for no swap to be set
    // aside, so a mapping of 4 GiB can succeed on a machine with less free memory.
    void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // mmap signals failure with MAP_FAILED, not null. Mapping it to null lets ok() and the
    // destructor test the same value.
    data_ = p == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(p);
  }
  ~ZeroPages() {
    if (data_) munmap(data_, size_);
  }
  // Check this before span() or view(): after a failed mapping they would pair a null pointer with
  // the full size.
  bool ok() const { return data_ != nullptr; }
  // Writable even through a const object, and valid only while the object lives.
  std::span<std::uint8_t> span() const { return {data_, size_}; }
  ByteView view() const { return {data_, size_}; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_;
};

// A stored "mimetype" entry, then a deflated one.
Bytes two_entries() {
  ZipArchive a;
  // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
  // returns one. Tests that patch this archive rely on the order: index 0 is the stored entry,
  // index 1 the deflated one of 3000 bytes.
  EXPECT_TRUE(a.store("mimetype", as_bytes("application/epub+zip")));
  EXPECT_TRUE(a.deflate("content.xml", as_bytes(prose(3000))));
  return finished(a);
}

// `archive` with its single entry's central header repeated `copies` times,
// so that every entry reads the same payload.
Bytes shared_payload(const Bytes& archive, std::size_t copies) {
  // With one entry, everything from the directory start to the end record is that entry's header.
  std::size_t cd = central(archive, 0);
  Bytes header(archive.begin() + static_cast<std::ptrdiff_t>(cd),
               archive.begin() + static_cast<std::ptrdiff_t>(end_record(archive)));
  Bytes out(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(cd));
  for (std::size_t i = 0; i < copies; ++i) out.insert(out.end(), header.begin(), header.end());
  Bytes end(archive.end() - 22, archive.end());
  // Both entry counts and the directory size must follow the added headers. The directory offset
  // at 16 stays right because the bytes before the directory are unchanged. The counts are 16 bits
  // wide, so `copies` may not pass 65535.
  set16(end, 8, static_cast<std::uint16_t>(copies));
  set16(end, 10, static_cast<std::uint16_t>(copies));
  set32(end, 12, static_cast<std::uint32_t>(header.size() * copies));
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// --- writing -------------------------------------------------------------

TEST(ZipWrite, EmptyArchiveIsTheBareEndRecord) {
  Bytes expected = {0x50, 0x4B, 0x05, 0x06};
  // After the signature come 18 zero bytes: no disks, entries, directory size, offset or comment.
  expected.resize(22, 0);
  EXPECT_EQ(finished(ZipArchive{}), expected);
}

TEST(ZipWrite, HeaderFieldsOfEachKindOfEntry) {
  struct Case {
    std::string name;
    Bytes data;
    bool deflate;
    std::uint16_t method, version, flags;
  };
  // "empty" and "noise.bin" go through deflate() yet are expected as method 0, since compression
  // would not make them smaller. Stored entries ask for version 10, deflated ones for 20. Only the
  // non-ASCII name sets flag 0x0800, which marks a UTF-8 name.
  const Case cases[] = {
      {"check.txt", to_bytes("123456789"), false, 0, 10, 0},
      {"empty", {}, true, 0, 10, 0},
      {"noise.bin", random_bytes(4000, 7), true, 0, 10, 0},
      {"word/document.xml", to_bytes(prose(5000)), true, 8, 20, 0},
      {"médias/ünï.png", to_bytes("x"), false, 0, 10, 0x0800},
  };
  ZipArchive a;
  for (const Case& c : cases) ASSERT_TRUE(c.deflate ? a.deflate(c.name, c.data) : a.store(c.name, c.data));
  Bytes z = finished(a);
  ASSERT_EQ(get16(z, end_record(z) + 10), std::size(cases));

  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // `cd` is initialized before `local`, which reads the local header's offset from it.
    std::size_t cd = central(z, i), local = get32(z, cd + 42);
    EXPECT_EQ(get32(z, local), 0x04034B50u);
    EXPECT_EQ(get16(z, cd + 4), 20);  // made by
    // The central header has an extra "made by" field in front, so each shared field sits two
    // bytes later there than in the local header. Both copies are checked against the same value.
    for (std::size_t at : {local + 4, cd + 6}) EXPECT_EQ(get16(z, at), c.version);
    for (std::size_t at : {local + 6, cd + 8}) EXPECT_EQ(get16(z, at), c.flags);
    for (std::size_t at : {local + 8, cd + 10}) EXPECT_EQ(get16(z, at), c.method);
    for (std::size_t at : {local + 10, cd + 12}) EXPECT_EQ(get16(z, at), 0);       // time
    // Day 1, month 1 and year 0 counted from 1980: 0 << 9 | 1 << 5 | 1 = 0x21. A month or day of
    // zero would not be a valid date.
    for (std::size_t at : {local + 12, cd + 14}) EXPECT_EQ(get16(z, at), 0x0021);  // date
    // Checksum first, then compressed size: the two headers have to agree, or readers that trust
    // one or the other would see different entries.
    EXPECT_EQ(get32(z, local + 14), get32(z, cd + 16));
    EXPECT_EQ(get32(z, local + 18), get32(z, cd + 20));
    EXPECT_EQ(get32(z, cd + 24), c.data.size());
    // Stored data keeps its size, while a deflated entry must be strictly smaller, or it should
    // have been stored.
    if (c.method == 0) EXPECT_EQ(get32(z, cd + 20), c.data.size());
    else EXPECT_LT(get32(z, cd + 20), c.data.size());
    EXPECT_EQ(get16(z, local + 28), 0);
    for (std::size_t at : {cd + 30, cd + 32, cd + 34, cd + 36}) EXPECT_EQ(get16(z, at), 0);
    EXPECT_EQ(get32(z, cd + 38), 0u);
  }
  EXPECT_EQ(get32(z, get32(z, central(z, 0) + 42) + 14), 0xCBF43926u);  // the CRC-32 check value
  EXPECT_EQ(get32(z, central(z, 1) + 16), 0u);                          // empty data
  // The end record: the directory's size and offset.
  EXPECT_EQ(get32(z, end_record(z) + 16), central(z, 0));
  // The directory runs right up to the end record, so its size is the distance between the two.
  EXPECT_EQ(get32(z, end_record(z) + 12), end_record(z) - central(z, 0));
}

// The CRC-32 an entry records, over lengths that end inside, at and past the
// word steps of a checksum routine (expected values from zlib).
TEST(ZipWrite, EntryChecksumOverLengths) {
  struct Case {
    std::size_t size;
    std::uint32_t crc;
  };
  const Case cases[] = {{1, 0x4B0BBE37u}, {31, 0xD07F9B5Bu}, {4097, 0xCB3097E5u}, {100000, 0xF730CAA8u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Bytes data(c.size);
    // A fixed pattern that goes through all 256 byte values before repeating, since 7 is odd.
    for (std::size_t i = 0; i < c.size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    ZipArchive a;
    ASSERT_TRUE(a.store("data.bin", data));
    Bytes z = finished(a);
    // The checksum is compared in the central header and then in the local one, as a reader may
    // use either.
    EXPECT_EQ(get32(z, central(z, 0) + 16), c.crc);
    EXPECT_EQ(get32(z, get32(z, central(z, 0) + 42) + 14), c.crc);
  }
}

// Two separate builds must match byte for byte, so nothing that varies between runs, such as the
// clock, may reach the output.
TEST(ZipWrite, SameEntriesGiveSameBytes) { EXPECT_EQ(two_entries(), two_entries()); }

TEST(ZipWrite, LimitsFailAndLeaveTheArchiveAsItWas) {
  // One byte more than a 32-bit size field can hold, whose maximum is 2^32 - 1.
  ZeroPages huge(std::size_t{1} << 32);
  ASSERT_TRUE(huge.ok());
  ZipArchive a;
  ASSERT_TRUE(a.store("kept", as_bytes("data")));
  EXPECT_EQ(outcome(a.store("big", huge.view())),
            "container error: zip entry 'big' exceeds 4 GiB (ZIP64 is unsupported)");
  // Here the first buffer is a single byte and the huge view is passed separately, so the limit
  // has to be applied to that argument too.
  EXPECT_EQ(outcome(a.write_entry("big", as_bytes("x"), 0, huge.view(), 10)),
            "container error: zip entry 'big' exceeds 4 GiB (ZIP64 is unsupported)");
  // Name lengths are 16-bit fields, so 65536 is the first length that does not fit. It is reported
  // with the same message as an oversized entry.
  std::string long_name(65536, 'n');
  EXPECT_EQ(outcome(a.deflate(long_name, as_bytes("x"))),
            "container error: zip entry '" + long_name + "' exceeds 4 GiB (ZIP64 is unsupported)");
  // Now 65535 characters, the longest name allowed, which must be accepted.
  long_name.pop_back();
  ASSERT_TRUE(a.store(long_name, as_bytes("y")));

  // The archive bytes are a temporary gone after this line, so the entries have to own their data.
  // Exactly the two accepted entries must come back, which shows the three refused calls left
  // nothing behind.
  auto entries = read(finished(a));
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0], (ZipEntry{"kept", to_bytes("data")}));
  EXPECT_EQ((*entries)[1].name, long_name);
}

TEST(ZipWrite, AtMost65535Entries) {
  // The end record counts entries in 16 bits. Every store succeeds even for the 65536th entry; the
  // failure comes only from finish().
  for (std::size_t count : {65535u, 65536u}) {
    ZipArchive a;
    for (std::size_t i = 0; i < count; ++i) ASSERT_TRUE(a.store("e" + std::to_string(i), {}));
    auto z = std::move(a).finish();
    if (count == 65536) {
      EXPECT_EQ(outcome(z), "container error: zip archive exceeds 4 GiB (ZIP64 is unsupported)");
      continue;
    }
    ASSERT_TRUE(z);
    auto entries = read(*z);
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), count);
    EXPECT_EQ(entries->back().name, "e65534");
  }
}

// Packages take relative paths only: nothing they hold can be extracted
// outside the folder chosen for them.
TEST(ZipWrite, PackageEntriesMustBeRelativePaths) {
  struct Row {
    std::string name;
    bool relative;
  };
  // Only whole path segments are judged: "..x/y.." and ".hidden/x" pass, while an empty, "." or
  // ".." segment fails, which also rules out leading, trailing and doubled slashes. Backslashes
  // and NUL are refused as well. The NUL name needs an explicit length, as a plain literal would
  // end at the NUL.
  const Row rows[] = {
      {"mimetype", true},         {"EPUB/text/ch001.xhtml", true}, {"a b/ü.png", true},
      {"..x/y..", true},          {".hidden/x", true},             {"", false},
      {"../evil", false},         {"a/../b", false},               {"/abs", false},
      {"a//b", false},            {"a/", false},                   {".", false},
      {"a/./b", false},           {"a\\b", false},                {"..", false},
      {std::string("a\0b", 3), false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(is_relative_entry_name(r.name), r.relative) << r.name;
    // The rule is chosen per archive: a default ZipArchive takes such names, as
    // RoundTripKeepsOddNamesAndOrder shows.
    ZipArchive package(EntryNames::relative);
    ASSERT_TRUE(package.store("first", as_bytes("kept")));
    const auto stored = package.store(r.name, as_bytes("x"));
    // Both ways of adding are tried, since each must apply the rule. For a good name both succeed,
    // so a repeated name is no error.
    const auto deflated = package.deflate(r.name, as_bytes(prose(300)));
    if (r.relative) {
      EXPECT_TRUE(stored && deflated) << r.name;
      continue;
    }
    const std::string message =
        "container error: zip entry name '" + r.name + "' is not a relative path inside the archive";
    EXPECT_EQ(outcome(stored), message);
    EXPECT_EQ(outcome(deflated), message);
    // The refused entries left the archive as it was.
    auto entries = read(finished(package));
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(*entries, (std::vector<ZipEntry>{{"first", to_bytes("kept")}}));
  }
}

// --- reading -------------------------------------------------------------

// Names are data, never paths: they come back exactly as written.
TEST(ZipRead, RoundTripKeepsOddNamesAndOrder) {
  // The names cover parent and absolute paths, an embedded NUL, the empty name, non-ASCII text and
  // a folder entry. The reader must neither reject nor clean them up.
  const std::vector<ZipEntry> entries = {
      {"mimetype", to_bytes("application/vnd.oasis.opendocument.text")},
      {"../../etc/passwd", to_bytes(prose(700))},
      {"/absolute/path.xml", {}},
      {std::string("nul\0inside", 10), to_bytes("nul")},
      {"", to_bytes("empty name")},
      {"Pictures/图像.png", random_bytes(2048, 3)},
      {"a/b/c/", {}},
  };
  ZipArchive a;
  // Even positions are stored and odd ones go through deflate(), so both paths meet odd names.
  for (std::size_t i = 0; i < entries.size(); ++i)
    ASSERT_TRUE(i % 2 ? a.deflate(entries[i].name, entries[i].data) : a.store(entries[i].name, entries[i].data));
  auto back = read(finished(a));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, entries);
}

TEST(ZipRead, MapIsByNameAndTheLaterDuplicateWins) {
  ZipArchive a;
  ASSERT_TRUE(a.store("b", as_bytes("first")));
  ASSERT_TRUE(a.store("a", as_bytes("alpha")));
  // Same name as the first entry but other data, so the result shows which of the two survived.
  ASSERT_TRUE(a.deflate("b", as_bytes(prose(400))));
  auto map = read_map(finished(a));
  ASSERT_TRUE(map);
  EXPECT_EQ(*map, (EntryMap{{"a", to_bytes("alpha")}, {"b", to_bytes(prose(400))}}));
  // Five bytes cannot hold the 22-byte end record; read_map passes on the same error as read.
  EXPECT_EQ(outcome(read_map(as_bytes("short"))),
            "container error: corrupt zip archive: missing end-of-central-directory record");
}

TEST(ZipRead, EndRecordSearch) {
  struct Case {
    const char* what;
    std::function<Bytes()> archive;
    std::size_t entries;  // or SIZE_MAX for "missing end record"
  };
  // The end record must begin within the last 22 + 65535 bytes, the longest comment being 65535.
  // One more trailing byte puts it out of reach. The added bytes are not entered in the record's
  // comment length, so the reader accepts a mismatch there. When an empty archive is appended, its
  // later record is the one found, giving 0 entries.
  const Case cases[] = {
      {"comment of 65,535 bytes", [] { Bytes z = two_entries(); z.resize(z.size() + 65535, 'c'); return z; }, 2},
      {"end record one byte further away",
       [] { Bytes z = two_entries(); z.resize(z.size() + 65536, 'c'); return z; }, SIZE_MAX},
      {"21 bytes", [] { Bytes z = two_entries(); return Bytes(z.end() - 21, z.end()); }, SIZE_MAX},
      {"no signature", [] { return Bytes(100, 0); }, SIZE_MAX},
      {"zero entries never look at the directory",
       [] { Bytes z = finished(ZipArchive{}); set32(z, 16, 0xFFFFFFFF); return z; }, 0},
      {"the last of two end records counts",
       [] { Bytes z = two_entries(); Bytes e = finished(ZipArchive{}); z.insert(z.end(), e.begin(), e.end()); return z; },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = read(c.archive());
    if (c.entries == SIZE_MAX) {
      EXPECT_EQ(outcome(r), "container error: corrupt zip archive: missing end-of-central-directory record");
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->size(), c.entries);
    }
  }
}

TEST(ZipRead, CorruptArchivesNameTheirFault) {
  const std::size_t text_size = prose(3000).size();
  struct Case {
    const char* what;
    std::function<void(Bytes&)> mutate;
    std::string detail;
  };
  // Each row breaks one field, and the order of the reader's checks decides the message. An offset
  // 2 bytes before the end leaves no room for a 4-byte signature. A third announced entry lands on
  // the end record, whose signature differs. ED A0 80 would encode the surrogate U+D800. 0xFF sets
  // the DEFLATE block type to 3, which is reserved. A declared 1 MiB does not pass the ratio
  // check's floor, so the size mismatch is reported, while 4 GiB hits the total bound before the
  // ratio is considered.
  const Case cases[] = {
      {"directory offset past the end", [](Bytes& z) { set32(z, end_record(z) + 16, 0xFFFFFFF0); }, "truncated field"},
      {"directory offset inside the end record", [](Bytes& z) { set32(z, end_record(z) + 16, static_cast<std::uint32_t>(z.size() - 2)); },
       "truncated field"},
      {"bad central signature", [](Bytes& z) { z[central(z, 1)] = 'X'; }, "bad central-directory signature"},
      {"more entries announced than present", [](Bytes& z) { set16(z, end_record(z) + 10, 3); },
       "bad central-directory signature"},
      {"directory cut short",
       [](Bytes& z) { z.erase(z.begin() + static_cast<std::ptrdiff_t>(central(z, 1) + 10), z.end() - 22); },
       "truncated field"},
      {"name runs past the end", [](Bytes& z) { set16(z, central(z, 1) + 28, 0xFFFF); },
       "truncated central-directory name"},
      {"name not UTF-8", [](Bytes& z) { z[central(z, 0) + 47] = 0xC0; }, "non-UTF-8 entry name"},
      {"name with a UTF-16 surrogate",
       [](Bytes& z) { z[central(z, 0) + 46] = 0xED, z[central(z, 0) + 47] = 0xA0, z[central(z, 0) + 48] = 0x80; },
       "non-UTF-8 entry name"},
      {"local header past the end", [](Bytes& z) { set32(z, central(z, 1) + 42, static_cast<std::uint32_t>(z.size() - 10)); },
       "truncated field"},
      {"local lengths push the payload out",
       [](Bytes& z) { set16(z, get32(z, central(z, 1) + 42) + 28, 0xFFFF); }, "truncated entry data"},
      {"payload past the end", [](Bytes& z) { set32(z, central(z, 0) + 20, 0xFFFFFFFF); }, "truncated entry data"},
      {"method 12", [](Bytes& z) { set16(z, central(z, 1) + 10, 12); }, "unsupported compression method 12"},
      {"declared size above the real one",
       [=](Bytes& z) { set32(z, central(z, 1) + 24, static_cast<std::uint32_t>(text_size + 1)); },
       "DEFLATE size disagrees with declared size"},
      {"declared size 1 MiB, payload tiny",
       [](Bytes& z) { set32(z, central(z, 1) + 24, 1u << 20); }, "DEFLATE size disagrees with declared size"},
      {"declared size below the real one",
       [=](Bytes& z) { set32(z, central(z, 1) + 24, static_cast<std::uint32_t>(text_size - 1)); },
       "DEFLATE decode failed"},
      {"invalid block type", [](Bytes& z) { z[payload_start(z, 1)] = 0xFF; }, "DEFLATE decode failed"},
      {"declared 4 GiB", [](Bytes& z) { set32(z, central(z, 1) + 24, 0xFFFFFFFF); }, "archive inflates beyond 1 GiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new archive for each row, since `mutate` changes the bytes in place.
    Bytes z = two_entries();
    c.mutate(z);
    EXPECT_EQ(outcome(read(z)), "container error: corrupt zip archive: " + c.detail);
  }
}

// Entries may share a payload (names are data); the bound is on what the
// archive inflates to in total, stored entries included.  (A deflated
// payload large enough to pass the bound through a few entries is a bomb:
// see BombsAreRefusedBeforeInflating.)
TEST(ZipRead, SharedPayloadsAreBoundedInTotal) {
  ZipArchive small;
  ASSERT_TRUE(small.deflate("page.xml", as_bytes(prose(1000))));
  // 5000 entries of 1000 bytes inflate to about 5 MB, well under the bound, so sharing a payload
  // is no fault in itself.
  auto shared = read(shared_payload(finished(small), 5000));
  ASSERT_TRUE(shared) << shared.error();
  ASSERT_EQ(shared->size(), 5000u);
  EXPECT_EQ(shared->back(), (ZipEntry{"page.xml", to_bytes(prose(1000))}));

  // The same with a stored entry: the archive is laid out over zero pages,
  // so only the headers and the one entry read cost memory.
  constexpr std::size_t kSize = std::size_t{520} << 20;
  // Local header of 30 bytes and a one-byte name, the payload, two central headers of 46 + 1
  // bytes, and the end record.
  ZeroPages raw(30 + 1 + kSize + 2 * 47 + 22);
  ASSERT_TRUE(raw.ok());
  std::span<std::uint8_t> r = raw.span();
  set32(r, 0, 0x04034B50);
  // Compressed size, full size, name length and name. The method field stays zero, which means
  // stored, so the two sizes must be equal.
  set32(r, 18, kSize), set32(r, 22, kSize), set16(r, 26, 1), r[30] = 'z';
  std::size_t cd = 31 + kSize;
  // The local header offset at 42 is left zero in both headers, so both entries point at the
  // single local header at the start.
  for (std::size_t at : {cd, cd + 47}) {
    set32(r, at, 0x02014B50);
    set32(r, at + 20, kSize), set32(r, at + 24, kSize), set16(r, at + 28, 1), r[at + 46] = 'z';
  }
  // The end record follows the two headers, 2 * 47 = 94 bytes after the directory start.
  set32(r, cd + 94, 0x06054B50), set16(r, cd + 94 + 10, 2), set32(r, cd + 94 + 16, static_cast<std::uint32_t>(cd));
  EXPECT_EQ(outcome(read(raw.view())), "container error: corrupt zip archive: archive inflates beyond 1 GiB");
  // The same bytes with only one entry announced must read, which shows that the refusal above
  // came from the sum and not from a single entry's size.
  set16(r, cd + 94 + 10, 1);
  auto one = read(raw.view());
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(one->at(0).data.size(), kSize);
}

// An entry inflating to more than 100 times its compressed size past 1 MiB
// is refused before any of it is inflated; below 1 MiB, or below the
// ratio, it reads.
TEST(ZipRead, BombsAreRefusedBeforeInflating) {
  const std::string refused =
      "container error: zip entry 'word/document.xml' inflates to more than 100 times its compressed size "
      "past 1 MiB (a ZIP bomb)";
  struct Case {
    const char* what;
    std::size_t zeros;
    std::size_t random;
    bool kept;
  };
  // Random bytes set the compressed size and zeros shrink to almost nothing. 3 MiB of zeros after
  // 64 KiB make 3,211,264 bytes from at least about 65,536, a ratio under 50, so it reads. After
  // only 16 KiB, 50 MiB of zeros go far past 100.
  const Case cases[] = {
      {"1 MiB of zeros: not past the floor", std::size_t{1} << 20, 0, true},
      {"1 MiB and one byte of zeros", (std::size_t{1} << 20) + 1, 0, false},
      {"2 MiB of random bytes", 0, std::size_t{2} << 20, true},
      {"50 MiB of zeros after 16 KiB of random bytes", std::size_t{50} << 20, 16384, false},
      {"3 MiB of zeros after 64 KiB of random bytes", std::size_t{3} << 20, 65536, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes data = random_bytes(c.random, 7);
    data.resize(c.random + c.zeros, 0);
    ZipArchive a;
    ASSERT_TRUE(a.store("mimetype", as_bytes("application/epub+zip")));
    ASSERT_TRUE(a.deflate("word/document.xml", data));
    const Bytes z = finished(a);
    auto got = read(z);
    if (c.kept) {
      ASSERT_TRUE(got) << got.error();
      EXPECT_EQ(got->at(1).data, data);
    } else {
      EXPECT_EQ(outcome(got), refused);
      // Looking into what a writer made, the ratio is not bounded.
      auto any = read(z, Ratio::any);
      ASSERT_TRUE(any) << any.error();
      EXPECT_EQ(any->at(1).data, data);
    }
  }
  // A declared size the payload cannot reach is refused the same way.
  Bytes z = two_entries();
  // Just under 1 GiB, so that with the 20 bytes of the first entry the total bound is not reached
  // and the ratio check is the one to answer.
  set32(z, central(z, 1) + 24, (1u << 30) - 4096);
  EXPECT_EQ(outcome(read(z)),
            "container error: zip entry 'content.xml' inflates to more than 100 times its compressed size "
            "past 1 MiB (a ZIP bomb)");
}

// Every single-byte change and every truncation of a small archive reads or
// fails with a container error; none crashes or hangs.
TEST(ZipRead, DamagedArchivesNeverCrash) {
  ZipArchive a;
  ASSERT_TRUE(a.store("mimetype", as_bytes("application/epub+zip")));
  ASSERT_TRUE(a.deflate("a.xml", as_bytes(prose(300))));
  ASSERT_TRUE(a.deflate("ü", as_bytes("tiny")));
  const Bytes z = finished(a);
  const auto check = [](const Bytes& damaged) {
    auto r = read(damaged);
    // Success is fine too: a changed byte in a name, for example, can leave a readable archive.
    // Only the kind of a failure is fixed.
    if (!r) EXPECT_EQ(r.error().kind(), Error::Kind::Container) << r.error();
  };
  for (std::size_t i = 0; i < z.size(); ++i) {
    // Three changes per byte: set to zero, top bit flipped, all bits flipped. 0x50 becomes 0x00,
    // 0xD0 and 0xAF.
    for (std::uint8_t v : {0x00, 0x80, 0xFF}) {
      Bytes damaged = z;
      damaged[i] = v ? damaged[i] ^ v : 0;
      check(damaged);
    }
    // The first i bytes, from the empty input up to one byte short of the whole.
    check(Bytes(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(i)));
  }
}

// --- other programs as oracles ------------------------------------------

struct Sample {
  std::string name;
  Bytes data;
};

// Fixed seeds and text make every call return equal samples in the same order, so tests can call
// it again to compare.
std::vector<Sample> samples() {
  return {
      {"mimetype", to_bytes("application/epub+zip")},
      {"empty.txt", {}},
      {"text.xml", to_bytes(prose(20000))},
      {"random.bin", random_bytes(5000, 11)},
      {"dir/sub/ünïcødé.txt", to_bytes(prose(300))},
  };
}

TEST(ZipOracle, WrittenArchivesPassPythonAndUnzip) {
  if (!velto_test::have("python3") || !velto_test::have("unzip")) GTEST_SKIP() << "needs python3 and unzip";
  velto_test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  ZipArchive a;
  std::string expected;
  for (const Sample& s : samples()) {
    ASSERT_TRUE(s.name == "mimetype" ? a.store(s.name, s.data) : a.deflate(s.name, s.data));
    // Builds the line that list.py prints for this entry: name, space, SHA-1 in hex.
    expected += s.name + " " + media::sha1::hex(s.data) + "\n";
  }
  velto_test::write_file(dir / "ours.zip", finished(a));
  ZipArchive many;
  // The largest count the format holds without ZIP64, to show that other programs accept it as
  // well.
  for (int i = 0; i < 65535; ++i) ASSERT_TRUE(many.store("n/" + std::to_string(i), as_bytes("x")));
  velto_test::write_file(dir / "many.zip", finished(many));

  for (const char* name : {"ours.zip", "many.zip"}) {
    SCOPED_TRACE(name);
    // Output is thrown away; the exit status tells whether every entry's checksum held.
    EXPECT_EQ(run("python3 -m zipfile -t " + shell_quoted(dir / name) + " >/dev/null 2>&1").status, 0);
    EXPECT_EQ(run("unzip -tqq " + shell_quoted(dir / name) + " >/dev/null 2>&1").status, 0);
  }
  velto_test::write_file(dir / "list.py",
                         "import hashlib, sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                         "    for i in z.infolist():\n"
                         "        print(i.filename, hashlib.sha1(z.read(i)).hexdigest())\n");
  // The encoding is forced so that the non-ASCII name prints as UTF-8 whatever the locale.
  EXPECT_EQ(run("PYTHONIOENCODING=utf-8 python3 " + shell_quoted(dir / "list.py") + " " + shell_quoted(dir / "ours.zip")).output,
            expected);
}

TEST(ZipOracle, ReadsArchivesMadeByPythonAndZip) {
  if (!velto_test::have("python3") || !velto_test::have("zip")) GTEST_SKIP() << "needs python3 and zip";
  velto_test::ScratchDir dir;
  ASSERT_TRUE(dir.ok());
  std::string names;
  for (const Sample& s : samples()) {
    velto_test::write_file(dir / ("files/" + s.name), s.data);
    // Each name brings its own leading space, so the list can be appended directly to a command.
    names += " " + shell_quoted(s.name);
  }
  // Python writes seekable files with entry and archive comments, and
  // non-seekable streams with data descriptors.
  velto_test::write_file(dir / "make.py", R"(import os, sys, zipfile
os.chdir(sys.argv[1])
names = sys.argv[2:]

class Stream:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
    def seekable(self): return False

def make(target, method, stream=False):
    f = open(target, 'wb')
    with zipfile.ZipFile(Stream(f) if stream else f, 'w', method) as z:
        for n in names:
            info = zipfile.ZipInfo(n)
            info.compress_type = method
            info.comment = b'entry comment'
            with open('files/' + n, 'rb') as src:
                z.writestr(info, src.read())
        z.comment = b'archive comment'
    f.close()

make('py_deflated.zip', zipfile.ZIP_DEFLATED)
make('py_stored.zip', zipfile.ZIP_STORED)
make('py_stream.zip', zipfile.ZIP_DEFLATED, stream=True)
)");
  std::string files = shell_quoted((dir.path() / "files").string());
  ASSERT_EQ(run("python3 " + shell_quoted(dir / "make.py") + " " + shell_quoted(dir.path().string()) + names).status, 0);
  // -z takes the archive comment from standard input, which echo supplies, so the end record is
  // not at the very end of this file.
  ASSERT_EQ(run("cd " + files + " && echo 'zip comment' | zip -q -z -X ../zip_deflated.zip" + names).status, 0);
  ASSERT_EQ(run("cd " + files + " && zip -q -0 ../zip_stored.zip" + names).status, 0);
  // Through a pipe zip cannot seek back, so it writes data descriptors.
  ASSERT_EQ(run("cd " + files + " && zip -q -fz- -" + names + " | cat > ../zip_stream.zip").status, 0);

  for (const char* archive :
       {"py_deflated.zip", "py_stored.zip", "py_stream.zip", "zip_deflated.zip", "zip_stored.zip", "zip_stream.zip"}) {
    SCOPED_TRACE(archive);
    auto entries = read(velto_test::read_file(dir / archive));
    ASSERT_TRUE(entries) << entries.error();
    ASSERT_EQ(entries->size(), samples().size());
    for (std::size_t i = 0; i < entries->size(); ++i) {
      // The tools add files in the order given, so position i must match sample i.
      EXPECT_EQ((*entries)[i].name, samples()[i].name);
      EXPECT_EQ((*entries)[i].data, samples()[i].data) << samples()[i].name;
    }
  }
  // The streamed archives really do carry data descriptors (flag bit 3 of
  // some local header).
  for (const char* archive : {"py_stream.zip", "zip_stream.zip"}) {
    Bytes z = velto_test::read_file(dir / archive);
    bool descriptor = false;
    // Scans every byte offset for a local header signature instead of following the directory.
    // Stopping at 8 bytes before the end keeps the flags at + 6 in range.
    for (std::size_t at = 0; at + 8 <= z.size(); ++at)
      descriptor |= get32(z, at) == 0x04034B50 && (get16(z, at + 6) & 8);
    EXPECT_TRUE(descriptor) << archive;
  }
}

}  // namespace
}  // namespace velto_core::container::zip
