/*
 * Stores media items by name and derives names, file extensions and MIME types for them, with its
 * own SHA-1 and Base64 code underneath. A content-based name is the SHA-1 of the bytes plus an
 * extension taken from the MIME type. For hashing, `hex` cuts the data into 64-byte blocks, pads
 * the rest and passes both through `compress_blocks`, which picks the processor's SHA instructions
 * or the portable rounds. Data URIs are split at the comma, and their payload goes through the
 * Base64 decoder.
 */
#include "velto-core/src/media.hpp"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace velto_core::media {

void MediaBag::insert(std::string name, std::string mime, Bytes data) {
  // An item already stored under this name is replaced.
  items_.insert_or_assign(std::move(name), MediaItem{std::move(mime), std::move(data)});
}

const MediaItem* MediaBag::get(std::string_view name) const {
  auto it = items_.find(name);
  // The pointer refers to the bag's own item, so it must not outlive the bag.
  return it == items_.end() ? nullptr : &it->second;
}

std::string content_addressed_name(std::string_view mime, ByteView data) {
  // Equal bytes with equal MIME types get the same name, whatever they were called before.
  std::string name = sha1::hex(data);
  name += '.';
  name += extension_for_mime(mime);
  return name;
}

std::string extension_for_mime(std::string_view mime) {
  static constexpr std::pair<std::string_view, std::string_view> kKnown[] = {
      {"image/png", "png"},     {"image/gif", "gif"},       {"image/jpeg", "jpg"},
      {"image/svg+xml", "svg"}, {"application/pdf", "pdf"},
  };
  for (const auto& [type, ext] : kKnown)
    if (type == mime) return std::string(ext);
  // Other types use the subtype up to a plus sign: "application/atom+xml" gives "atom". Without a
  // slash the whole text is the subtype.
  std::string_view sub = mime;
  if (auto slash = sub.rfind('/'); slash != std::string_view::npos) sub = sub.substr(slash + 1);
  if (auto plus = sub.find('+'); plus != std::string_view::npos) sub = sub.substr(0, plus);
  return std::string(sub);
}

std::optional<std::string> image_mime_for_extension(std::string_view path) {
  auto dot = path.rfind('.');
  // No dot, or a dot as the last character, leaves no extension to look up.
  if (dot == std::string_view::npos || dot + 1 == path.size()) return std::nullopt;
  std::string ext(path.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"png", "image/png"},   {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},   {"bmp", "image/bmp"},      {"tif", "image/tiff"},
      {"tiff", "image/tiff"}, {"svg", "image/svg+xml"},  {"webp", "image/webp"},
  };
  for (const auto& [e, type] : kTypes)
    if (e == ext) return std::string(type);
  return std::nullopt;
}

std::optional<std::pair<std::string, Bytes>> decode_data_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kBase64 = ";base64";
  if (!uri.starts_with(kScheme)) return std::nullopt;
  std::string_view rest = uri.substr(kScheme.size());
  auto comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = rest.substr(0, comma);
  // The marker must stand directly before the comma; a URI whose payload is not Base64 yields
  // none.
  if (!header.ends_with(kBase64)) return std::nullopt;
  std::string_view mime = header.substr(0, header.size() - kBase64.size());
  // Parameters are dropped: "image/png;name=a" becomes "image/png".
  if (auto semi = mime.find(';'); semi != std::string_view::npos) mime = mime.substr(0, semi);
  auto data = base64::decode(rest.substr(comma + 1));
  if (!data) return std::nullopt;
  return std::pair{mime.empty() ? std::string("text/plain") : std::string(mime), std::move(*data)};
}

namespace sha1 {
namespace {

// `n` must be 1 to 31, since 0 would shift right by the full 32 bits.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t load_be32(const std::uint8_t* p) {
  std::uint32_t v;
  // Copying avoids an unaligned read, as `p` may point anywhere in the input.
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}

// Twenty rounds sharing one mixing function; the schedule lives in a ring
// of sixteen words, extended as the rounds use it.
template <int kFirst, class Mix>
void twenty_rounds(std::uint32_t (&w)[16], std::uint32_t& a, std::uint32_t& b, std::uint32_t& c,
                   std::uint32_t& d, std::uint32_t& e, std::uint32_t k, Mix mix) {
  // Unrolled, the ring's indices and the first words' test are constants.
#pragma GCC unroll 20
  for (int i = kFirst; i < kFirst + 20; ++i) {
    std::uint32_t word;
    if (i < 16) {
      word = w[i];
    } else {
      // The indices are i - 3, i - 8, i - 14 and i - 16 modulo 16. For i = 16 they are 13, 8, 2
      // and 0, and the new word replaces slot 0, whose old value no later round needs.
      word = rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
      w[i & 15] = word;
    }
    // Computed first because it needs all five old values; the moves below then run from `e` back
    // to `a` so none is overwritten before it is copied.
    const std::uint32_t t = rotl(a, 5) + mix(b, c, d) + e + k + word;
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
}

void compress_portable(State& state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks != 0; --blocks, data += 64) {
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(data + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // The four calls must run in this order, since each continues the same ring `w` and the same
    // five variables. This first function picks the bit of `y` where `x` is 1 and that of `z`
    // where it is 0.
    twenty_rounds<0>(w, a, b, c, d, e, 0x5A827999,
                     [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); });
    twenty_rounds<20>(w, a, b, c, d, e, 0x6ED9EBA1,
                      [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; });
    twenty_rounds<40>(w, a, b, c, d, e, 0x8F1BBCDC, [](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
      // Majority: a result bit is 1 when at least two of the three inputs have it set.
      return (x & y) | (z & (x | y));
    });
    twenty_rounds<60>(w, a, b, c, d, e, 0xCA62C1D6,
                      [](std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; });
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELTO_SHA1_X86 1

// Four rounds of mixing function `kFunc` on the processor's SHA extensions:
// group g takes the message words 4g..4g+3 (extended from the four groups
// before it once g >= 4) and the e that the state before group g - 1
// carries; the first group adds e to its words itself.
template <int kFunc>
__attribute__((target("sha,sse4.1,ssse3"))) inline void sha_group(int g, __m128i (&m)[4], __m128i& abcd,
                                                                   __m128i& e, __m128i& before) {
  // A reference, so the extended words replace the group from four steps back. At g = 4 the slot
  // holds group 0, and slots 1, 2 and 3 hold groups 1 to 3.
  __m128i& words = m[g & 3];
  if (g >= 4) {
    words = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(words, m[(g + 1) & 3]), m[(g + 2) & 3]),
                               m[(g + 3) & 3]);
  }
  // Must come before `before` is updated: the next e is derived from the a held there, four rounds
  // back, and is added to the message words.
  if (g > 0) e = _mm_sha1nexte_epu32(before, words);
  before = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e, kFunc);
}

__attribute__((target("sha,sse4.1,ssse3"))) void compress_x86(State& state, const std::uint8_t* data,
                                                               std::size_t blocks) {
  // Reverses all 16 bytes, which both turns the big-endian words into native ones and puts the
  // first word in the highest lane, where the instructions expect it.
  const __m128i byte_order = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // Reverses the four words so that a sits in the highest lane; the same shuffle undoes this
  // before the state is stored.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state.data())), 0x1B);
  // Only the highest lane holds e. The zeros below let it be added to a message vector without
  // disturbing the other three words.
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; blocks != 0; --blocks, data += 64) {
    const __m128i abcd_saved = abcd;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byte_order);
    __m128i before = abcd;
    __m128i e = _mm_add_epi32(e0, m[0]);
    // Five groups of four rounds make the twenty that share a mixing function. The function number
    // is a template argument because the instruction needs it as a constant.
    for (int g = 0; g < 5; ++g) sha_group<0>(g, m, abcd, e, before);
    for (int g = 5; g < 10; ++g) sha_group<1>(g, m, abcd, e, before);
    for (int g = 10; g < 15; ++g) sha_group<2>(g, m, abcd, e, before);
    for (int g = 15; g < 20; ++g) sha_group<3>(g, m, abcd, e, before);
    // `before` still holds the state ahead of the last group, from which the final e is derived
    // and added to the block's starting e in one step.
    e0 = _mm_sha1nexte_epu32(before, e0);
    abcd = _mm_add_epi32(abcd, abcd_saved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

bool has_sha_extensions() {
  // The processor is queried once, on the first call, and the answer is kept. All three features
  // are needed because `compress_x86` is compiled to use them.
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c >> 9) & 1, sse41 = (c >> 19) & 1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && ((b >> 29) & 1);
  }();
  return has;
}
#endif

}  // namespace

void compress(State& state, const std::uint8_t* block) { compress_portable(state, block, 1); }

void compress_blocks(State& state, const std::uint8_t* data, std::size_t blocks) {
#ifdef VELTO_SHA1_X86
  // The test has to come first: these instructions would stop the program on a processor that does
  // not have them.
  if (has_sha_extensions()) return compress_x86(state, data, blocks);
#endif
  compress_portable(state, data, blocks);
}

std::string hex(ByteView data) {
  State state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  // Rounds down to whole blocks: 150 bytes give 128 here and leave 22 for the tail.
  std::size_t full = data.size() / 64 * 64;
  compress_blocks(state, data.data(), full / 64);

  // Padding: 0x80, zeros, then the length in bits as 64-bit big-endian.
  std::uint8_t tail[128] = {};
  std::size_t rem = data.size() - full;
  if (rem) std::memcpy(tail, data.data() + full, rem);
  tail[rem] = 0x80;
  // The marker and length need 9 bytes. A remainder of 55 just fits one block; 56 needs a second.
  std::size_t tail_len = rem + 1 + 8 <= 64 ? 64 : 128;
  std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  // Writes the lowest byte last, which makes the length big-endian.
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  // Runs after the full blocks and for every input, so empty data still hashes one padding block.
  compress_blocks(state, tail, tail_len / 64);

  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(40);
  for (std::uint32_t word : state)
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(word >> shift) & 0xF];
  return out;
}

}  // namespace sha1

namespace base64 {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63 for alphabet characters, 64 for "=", 255 for anything else.
constexpr std::array<std::uint8_t, 256> kDecode = [] {
  std::array<std::uint8_t, 256> t{};
  t.fill(255);
  // The table is filled with 255 beforehand, so only these characters and "=" get other values.
  // With "=" at 64, a test for more than 63 catches both padding and invalid input.
  for (int i = 0; i < 64; ++i) t[static_cast<std::uint8_t>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  t['='] = 64;
  return t;
}();

constexpr bool is_skipped(std::uint8_t c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

std::string encode(ByteView data) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indices from the top: "Man" gives 19, 22, 5
    // and 46, written "TWFu".
    std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rem = data.size() - i;
  if (rem == 1) {
    // One byte fills two characters, the second ending in four zero bits.
    std::uint32_t n = std::uint32_t{data[i]} << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rem == 2) {
    std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string encode_mime(ByteView data) {
  std::string flat = encode(data);
  std::string out;
  out.reserve(flat.size() + flat.size() / 76 + 1);
  // Each line, the last one included, ends with a line feed; empty data gives empty text.
  for (std::size_t i = 0; i < flat.size(); i += 76) {
    out.append(flat, i, 76);
    out += '\n';
  }
  return out;
}

std::optional<Bytes> decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (!is_skipped(static_cast<std::uint8_t>(c))) clean += c;
  // Checked after whitespace is removed, so wrapped text from `encode_mime` is accepted. Text
  // without its padding is refused unless its length is a multiple of four, and empty text decodes
  // to no bytes.
  if (clean.size() % 4 != 0) return std::nullopt;

  Bytes out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    bool last = i + 4 == clean.size();
    std::uint8_t v[4];
    for (int j = 0; j < 4; ++j) v[j] = kDecode[static_cast<std::uint8_t>(clean[i + j])];
    // The first two characters carry the first byte, so neither may be padding.
    if (v[0] > 63 || v[1] > 63) return std::nullopt;
    int pad = 0;
    if (v[3] == 64) {
      // Padding may only end the text, so "TQ==TQ==" is refused.
      if (!last) return std::nullopt;
      pad = v[2] == 64 ? 2 : 1;
    }
    // Refuses "=" in third place when the fourth is not "=" as well, as in "TQ=A".
    if (v[2] == 64 && pad != 2) return std::nullopt;
    if ((pad == 0 && (v[2] > 63 || v[3] > 63)) || v[2] == 255 || v[3] == 255) return std::nullopt;
    // Masking with 63 turns the padding value 64 into zero bits. "TQ==" gives 19, 16, 0 and 0, so
    // `n` is 0x4D0000 and only the byte 0x4D is written.
    std::uint32_t n = (std::uint32_t{v[0]} << 18) | (std::uint32_t{v[1]} << 12) |
                      (static_cast<std::uint32_t>(v[2] & 63) << 6) | (v[3] & 63u);
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
  }
  return out;
}

}  // namespace base64

}  // namespace velto_core::media
