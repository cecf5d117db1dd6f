/*
 * Brings the text of a numeric scalar to one canonical spelling, or reports that it is no number.
 * canonicalize_number tries the 0x and 0o forms first, then splits the text into sign, integer,
 * fraction and exponent. Integers within 64 bits are printed in full from their magnitude; other
 * values go as digit strings to render_decimal, which picks plain or exponent form. No floating
 * point is involved, so no digit is lost to rounding.
 */
#include <cstdint>
#include <limits>
#include <string>

#include "velto-readers/src/yaml/yaml.hpp"

namespace velto_readers::yaml {

namespace {

using i128 = __int128;
using u128 = unsigned __int128;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string to_decimal(u128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

std::string signed_decimal(i128 v) {
  // The 1 is added back after the negation because the lowest i128 has no positive counterpart: -3
  // goes through 2 to 3.
  return v < 0 ? "-" + to_decimal(static_cast<u128>(-(v + 1)) + 1) : to_decimal(static_cast<u128>(v));
}

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Magnitude of a digit string in `base`, or nullopt past `limit`.
std::optional<u128> read_magnitude(std::string_view digits, unsigned base, u128 limit) {
  if (digits.empty()) return std::nullopt;
  u128 v = 0;
  for (char c : digits) {
    auto d = static_cast<unsigned>(digit_value(c));
    if (d >= base) return std::nullopt;
    // Tests v * base + d against the limit without computing it, since the product could wrap.
    // With limit 127 and base 10, 12 followed by 8 fails because 12 > 119 / 10 = 11, while 12
    // followed by 7 passes.
    if (v > (limit - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

// Decimal text of a signed value, or the exponent form past 64 bits.
std::string render_integer(bool negative, u128 magnitude) {
  constexpr u128 kMaxPositive = std::numeric_limits<std::int64_t>::max();
  if (magnitude <= kMaxPositive + (negative ? 1 : 0)) {
    // Zero loses its sign, so "-0" gives "0".
    if (magnitude == 0) return "0";
    return (negative ? "-" : "") + to_decimal(magnitude);
  }
  return render_decimal(negative, to_decimal(magnitude), "", 0);
}

std::optional<std::string> prefixed(std::string_view text) {
  if (text.size() <= 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'o')) return std::nullopt;
  unsigned base = text[1] == 'x' ? 16 : 8;
  std::string_view rest = text.substr(2);
  bool negative = false;
  // The text is longer than its prefix, so rest[0] exists. The sign stands after the prefix:
  // "0x-1F" gives "-31". A sign alone leaves no digits, which read_magnitude refuses.
  if (rest[0] == '+' || rest[0] == '-') {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  // A signed 128-bit integer: the magnitude may reach 2^127 only when negative.
  u128 limit = (u128{1} << 127) - (negative ? 0 : 1);
  auto magnitude = read_magnitude(rest, base, limit);
  if (!magnitude) return std::nullopt;
  return render_integer(negative, *magnitude);
}

}  // namespace

std::optional<std::string> canonicalize_number(std::string_view text) {
  // A malformed form such as "0xZ" falls through and is refused below, as neither a point nor an
  // exponent follows its 0.
  if (auto p = prefixed(text)) return p;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::size_t int_start = i;
  while (i < text.size() && is_digit(text[i])) ++i;
  std::string_view integer = text.substr(int_start, i - int_start);
  // At least one digit must precede the point: ".5" is no number, while "5." is accepted and gives
  // "5".
  if (integer.empty()) return std::nullopt;
  if (i == text.size()) {
    // Beyond 128 bits the value is surely outside 64, and only digits matter.
    auto magnitude = read_magnitude(integer, 10, ~u128{0});
    if (!magnitude) return render_decimal(negative, integer, "", 0);
    return render_integer(negative, *magnitude);
  }
  std::string_view fraction;
  bool has_point = false;
  if (text[i] == '.') {
    has_point = true;
    std::size_t start = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    fraction = text.substr(start, i - start);
  }
  long long exponent = 0;
  bool has_exponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    has_exponent = true;
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    std::size_t start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    u128 limit = u128{static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())} +
                 (exp_negative ? 1 : 0);
    auto magnitude = read_magnitude(text.substr(start, i - start), 10, limit);
    // An exponent without digits, or one outside long long, makes the whole text no number.
    if (!magnitude) return std::nullopt;
    // Negated in 128 bits because the magnitude may be 2^63.
    exponent = static_cast<long long>(exp_negative ? -static_cast<i128>(*magnitude)
                                                   : static_cast<i128>(*magnitude));
  }
  if (i != text.size() || (!has_point && !has_exponent)) return std::nullopt;
  return render_decimal(negative, integer, fraction, exponent);
}

std::string render_decimal(bool negative, std::string_view integer, std::string_view fraction,
                           long long exponent) {
  std::string digits = std::string(integer) + std::string(fraction);
  constexpr i128 kMin = std::numeric_limits<long long>::min();
  constexpr i128 kMax = std::numeric_limits<long long>::max();
  auto saturate = [&](i128 v) { return v < kMin ? kMin : (v > kMax ? kMax : v); };
  // Added in 128 bits and clamped, so an extreme exponent cannot overflow.
  i128 point = saturate(static_cast<i128>(integer.size()) + exponent);
  std::size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return "0";
  std::size_t last = digits.find_last_not_of('0');
  std::string s = digits.substr(lead, last + 1 - lead);
  // With s as the digits without outer zeros, the value is 0.s times 10^m. For "0.001" the digits
  // are "0001", point is 1 and three zeros lead, so s is "1" and m is -2, printed as "1.0e-3".
  i128 m = saturate(point - static_cast<i128>(lead));
  auto n = static_cast<i128>(s.size());
  bool plain = false;
  // Whole numbers of up to 18 digits surely fit 64 bits; 19 digits need the comparison below.
  if (m >= n && m < 19) {
    plain = true;
  } else if (m == 19 && s.size() <= 19) {
    std::string padded = s + std::string(19 - s.size(), '0');
    // Both strings have 19 digits, so their text order is their numeric order.
    plain = padded <= (negative ? "9223372036854775808" : "9223372036854775807");
  } else if (m < n && m >= 0 && m < 8) {
    // Values with a fraction stay plain up to seven integer digits; "12345678.5" has m = 8 and
    // becomes "1.23456785e7".
    plain = true;
  }
  std::string out = negative ? "-" : "";
  if (plain) {
    if (m >= n) {
      out += s + std::string(static_cast<std::size_t>(m - n), '0');
    } else if (m == 0) {
      out += "0." + s;
    } else {
      auto at = static_cast<std::size_t>(m);
      out += s.substr(0, at) + "." + s.substr(at);
    }
    return out;
  }
  out += s.substr(0, 1) + "." + (s.size() > 1 ? s.substr(1) : "0") + "e" + signed_decimal(m - 1);
  return out;
}

}  // namespace velto_readers::yaml
