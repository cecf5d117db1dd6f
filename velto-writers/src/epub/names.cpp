// File names, media types and dates of the EPUB container.
#include <algorithm>
#include <array>
#include <cstdio>

#include "velto-writers/src/epub/epub.hpp"

namespace velto_writers::epub {

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

struct TypeByExtension {
  std::string_view extension;
  std::string_view media_type;
};

constexpr std::array<TypeByExtension, 6> IMAGE_TYPES{{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"svg", "image/svg+xml"},
    {"webp", "image/webp"},
}};

constexpr std::array<TypeByExtension, 4> FONT_TYPES{{
    {"otf", "font/otf"},
    {"ttf", "font/ttf"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
}};

// Compares extensions byte for byte, so callers must pass them in lower case and without the dot.
// An extension that is not in the table, the empty one included, gets the generic binary type.
template <std::size_t N>
std::string lookup(const std::array<TypeByExtension, N>& table, std::string_view extension) {
  for (const TypeByExtension& t : table)
    if (t.extension == extension) return std::string(t.media_type);
  return "application/octet-stream";
}

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's
// civil_from_days), exact for every 64-bit count of seconds.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Moves day 0 to 0000-03-01. With years that start in March the leap day comes last, so it never
  // shifts the months before it. For 1970-01-01, z becomes 719468, era 4 and doe 135080; that
  // gives yoe 369, doy 306, mp 10, day 1, month 1 and year 1969, which the last line raises to
  // 1970.
  z += 719468;
  // Division truncates toward zero, so negative days are lowered first to get a floor. For z = -1
  // era is -1 and doe 146096, which keeps doe within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
}

}  // namespace

std::string file_extension(std::string_view name) {
  // The directory goes first, so a dot in a folder name is not taken for an extension: "a.b/c"
  // gives an empty result.
  if (auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::string image_media_type(std::string_view extension) { return lookup(IMAGE_TYPES, extension); }

std::string font_media_type(std::string_view name) {
  return lookup(FONT_TYPES, file_extension(name));
}

std::string safe_filename(std::string_view name) {
  std::string out;
  // Every non-ASCII byte of a UTF-8 character is one character: only lead
  // bytes produce an "_".
  for (char c : name) {
    // Widened as unsigned because plain char may be signed.
    const auto u = static_cast<unsigned char>(c);
    if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '-' || c == '.' || c == '_') {
      out += c;
    } else if ((u & 0xC0) != 0x80) {
      out += '_';
    }
  }
  return out;
}

bool is_windows_drive_path(std::string_view text) {
  return text.size() >= 3 && is_ascii_alpha(text[0]) && text[1] == ':' &&
         (text[2] == '\\' || text[2] == '/');
}

std::string join(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  out += '/';
  out += name;
  return out;
}

std::string timestamp_text(std::int64_t seconds) {
  // Floor division, so times before 1970 fall on the previous day.
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // C++ remainders keep the sign of the dividend. For -1 second, rest becomes 86399 and days -1,
  // which prints 1969-12-31T23:59:59Z.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  std::int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civil_from_days(days, year, month, day);
  char buf[64];
  // The sign is printed apart from the magnitude, so the zero padding still covers four digits:
  // year -5 gives "-0005".
  std::snprintf(buf, sizeof buf, "%s%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", year < 0 ? "-" : "",
                static_cast<long long>(year < 0 ? -year : year), month, day,
                static_cast<long long>(rest / 3600), static_cast<long long>(rest % 3600 / 60),
                static_cast<long long>(rest % 60));
  return buf;
}

}  // namespace velto_writers::epub
