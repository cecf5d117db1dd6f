#include "velto-core/src/media.hpp"

#include <cstring>

namespace velto_core::media {

void MediaBag::insert(std::string name, std::string mime, Bytes data) {
  items_.insert_or_assign(std::move(name), MediaItem{std::move(mime), std::move(data)});
}

const MediaItem* MediaBag::get(std::string_view name) const {
  auto it = items_.find(name);
  return it == items_.end() ? nullptr : &it->second;
}

std::string content_addressed_name(std::string_view mime, ByteView data) {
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
  std::string_view sub = mime;
  if (auto slash = sub.rfind('/'); slash != std::string_view::npos) sub = sub.substr(slash + 1);
  if (auto plus = sub.find('+'); plus != std::string_view::npos) sub = sub.substr(0, plus);
  return std::string(sub);
}

std::optional<std::string> image_mime_for_extension(std::string_view path) {
  auto dot = path.rfind('.');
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
  if (!header.ends_with(kBase64)) return std::nullopt;
  std::string_view mime = header.substr(0, header.size() - kBase64.size());
  if (auto semi = mime.find(';'); semi != std::string_view::npos) mime = mime.substr(0, semi);
  auto data = base64::decode(rest.substr(comma + 1));
  if (!data) return std::nullopt;
  return std::pair{mime.empty() ? std::string("text/plain") : std::string(mime), std::move(*data)};
}

namespace sha1 {
namespace {

constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void compress(State& state, const std::uint8_t* block) {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
           (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDC;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6;
    }
    std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = rotl(b, 30);
    b = a;
    a = t;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

std::string hex(ByteView data) {
  State state = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  std::size_t full = data.size() / 64 * 64;
  for (std::size_t i = 0; i < full; i += 64) compress(state, data.data() + i);

  // Padding: 0x80, zeros, then the length in bits as 64-bit big-endian.
  std::uint8_t tail[128] = {};
  std::size_t rem = data.size() - full;
  if (rem) std::memcpy(tail, data.data() + full, rem);
  tail[rem] = 0x80;
  std::size_t tail_len = rem + 1 + 8 <= 64 ? 64 : 128;
  std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  for (std::size_t i = 0; i < tail_len; i += 64) compress(state, tail + i);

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
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t n = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  std::size_t rem = data.size() - i;
  if (rem == 1) {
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
  if (clean.size() % 4 != 0) return std::nullopt;

  Bytes out;
  out.reserve(clean.size() / 4 * 3);
  for (std::size_t i = 0; i < clean.size(); i += 4) {
    bool last = i + 4 == clean.size();
    std::uint8_t v[4];
    for (int j = 0; j < 4; ++j) v[j] = kDecode[static_cast<std::uint8_t>(clean[i + j])];
    if (v[0] > 63 || v[1] > 63) return std::nullopt;
    int pad = 0;
    if (v[3] == 64) {
      if (!last) return std::nullopt;
      pad = v[2] == 64 ? 2 : 1;
    }
    if (v[2] == 64 && pad != 2) return std::nullopt;
    if ((pad == 0 && (v[2] > 63 || v[3] > 63)) || v[2] == 255 || v[3] == 255) return std::nullopt;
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
