/*
 * Renders a double as the shortest decimal text that round-trips, in plain or exponent notation
 * depending on its decimal exponent.
 */
#include "velto-readers/src/numeric.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace velto_readers::numeric {

std::string general_decimal(double x) {
  // Negative zero loses its sign here, and NaN and infinities, which have no exponent to parse,
  // also become "0.0".
  if (x == 0.0 || !std::isfinite(x)) return "0.0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));  // "d.ddde+XX"
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp = std::atoi(std::string(sci.substr(e_pos + 1)).c_str());
  std::string out = x < 0 ? "-" : "";
  if (exp == -1) {
    out += "0." + digits;
  } else if (exp >= 0 && exp <= 6) {
    std::size_t int_len = static_cast<std::size_t>(exp) + 1;
    // Trailing zeros are missing from the shortest digits: 1200 arrives as "12" with exp 3 and is
    // padded to "1200".
    if (digits.size() < int_len) digits.append(int_len - digits.size(), '0');
    std::string frac = digits.substr(int_len);
    out += digits.substr(0, int_len) + "." + (frac.empty() ? "0" : frac);
  } else {
    std::string rest = digits.substr(1);
    // 0.05 gives "5.0e-2" and 1e7 gives "1.0e7".
    out += digits.substr(0, 1) + "." + (rest.empty() ? "0" : rest) + "e" + std::to_string(exp);
  }
  return out;
}

}  // namespace velto_readers::numeric
