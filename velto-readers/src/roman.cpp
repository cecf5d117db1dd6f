/*
 * Reads roman numerals in three ways that share one frame: every character must be a digit, the
 * value is summed in 64 bits, and only results from 1 to the 32-bit maximum are returned. The
 * readings differ in order and subtraction: "iix" is refused by the strict one, is 10 read forward
 * (1 - 1 + 10) and 8 read in reverse (10 - 1 - 1).
 */
#include "velto-readers/src/roman.hpp"

#include <limits>
#include <vector>

namespace velto_readers::roman {
namespace {

std::int64_t digit(char c) {
  // Setting bit 0x20 folds ASCII upper case to lower. Zero can mark a non-digit because no numeral
  // is worth zero.
  switch (c | 0x20) {
    case 'i': return 1;
    case 'v': return 5;
    case 'x': return 10;
    case 'l': return 50;
    case 'c': return 100;
    case 'd': return 500;
    case 'm': return 1000;
    default: return 0;
  }
}

std::optional<std::vector<std::int64_t>> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<std::int64_t> out;
  out.reserve(text.size());
  for (char c : text) {
    std::int64_t d = digit(c);
    if (d == 0) return std::nullopt;
    out.push_back(d);
  }
  return out;
}

std::optional<std::uint32_t> checked(std::int64_t v) {
  if (v <= 0 || v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// One decimal place: nine-form ("cm"), four-form ("cd"), or an optional
// five ("d") and up to four ones ("c"). `one`, `five`, `ten` are lower case.
std::int64_t place(std::string_view s, std::size_t& i, char one, char five, char ten,
                   std::int64_t unit) {
  const auto at = [&](std::size_t k, char c) { return k < s.size() && (s[k] | 0x20) == c; };
  // The two-letter forms are tried first: in "ix" the "i" would otherwise be counted as a one and
  // the "x" left over.
  if (at(i, one) && at(i + 1, ten)) {
    i += 2;
    return 9 * unit;
  }
  if (at(i, one) && at(i + 1, five)) {
    i += 2;
    return 4 * unit;
  }
  std::int64_t v = 0;
  if (at(i, five)) {
    v = 5 * unit;
    ++i;
  }
  for (int n = 0; n < 4 && at(i, one); ++n, ++i) v += unit;
  return v;
}

}  // namespace

std::optional<std::uint32_t> roman_value_strict(std::string_view text) {
  if (!digits(text)) return std::nullopt;
  std::size_t i = 0;
  std::int64_t v = 0;
  while (i < text.size() && (text[i] | 0x20) == 'm') {
    v += 1000;
    ++i;
    // Stops a long run of "m" as soon as the value leaves the 32-bit range.
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  v += place(text, i, 'c', 'd', 'm', 100);
  v += place(text, i, 'x', 'l', 'c', 10);
  v += place(text, i, 'i', 'v', 'x', 1);
  // Each place consumes what fits it, from hundreds to ones, so leftover text means wrong order or
  // too many repeats: "mcmxciv" is 1000 + 900 + 90 + 4, while "im" stops after the "i".
  if (i != text.size()) return std::nullopt;
  return checked(v);
}

std::optional<std::uint32_t> roman_value_loose_forward(std::string_view text) {
  auto ds = digits(text);
  if (!ds) return std::nullopt;
  std::int64_t v = 0;
  for (std::size_t k = 0; k < ds->size(); ++k) {
    std::int64_t d = (*ds)[k];
    v += (k + 1 < ds->size() && d < (*ds)[k + 1]) ? -d : d;
  }
  return checked(v);
}

std::optional<std::uint32_t> roman_value_loose_reverse(std::string_view text) {
  auto ds = digits(text);
  if (!ds) return std::nullopt;
  std::int64_t v = 0;
  std::int64_t largest = 0;
  for (std::size_t k = ds->size(); k-- > 0;) {
    std::int64_t d = (*ds)[k];
    v += d < largest ? -d : d;
    if (d > largest) largest = d;
  }
  return checked(v);
}

}  // namespace velto_readers::roman
