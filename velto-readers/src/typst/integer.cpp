/*
 * Arbitrary-size integer arithmetic on a sign and a magnitude, the magnitude being limbs in base
 * kBase with the least significant first. Parsing, printing and to_f64 take nine decimal digits
 * per limb, so they hold only for a base of 10^9. Zero is an empty limb list with `negative`
 * false, and no magnitude ends in a zero limb. The magnitude helpers strip their results and
 * `make` restores both rules, on which comparison and to_string depend. Signs are handled in the
 * Integer methods alone.
 */
#include "velto-readers/src/typst/integer.hpp"

#include <charconv>
#include <cmath>

namespace velto_readers::typst::integer {

namespace {

// Needed after each operation that may leave high zeros, since compare_magnitude takes the longer
// list as the larger number.
void strip(Limbs& limbs) {
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
}

Limbs add_magnitude(const Limbs& a, const Limbs& b) {
  const Limbs& longer = a.size() >= b.size() ? a : b;
  const Limbs& shorter = a.size() >= b.size() ? b : a;
  Limbs out;
  out.reserve(longer.size() + 1);
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < longer.size(); ++i) {
    std::uint64_t sum = std::uint64_t{longer[i]} + (i < shorter.size() ? shorter[i] : 0) + carry;
    carry = sum >= kBase ? 1 : 0;
    // 999999999 + 1 leaves limb 0 and carry 1, giving the limbs {0, 1}.
    out.push_back(static_cast<std::uint32_t>(sum - (carry ? kBase : 0)));
  }
  if (carry) out.push_back(carry);
  strip(out);
  return out;
}

Integer make(Limbs limbs, bool negative) {
  Integer out;
  strip(limbs);
  // Tested after stripping, so that a negative zero can't arise.
  out.negative = negative && !limbs.empty();
  out.limbs = std::move(limbs);
  return out;
}

// The magnitude divided by one limb; the remainder through `rest`.
Limbs divide_small(const Limbs& a, std::uint64_t divisor, std::uint64_t& rest) {
  Limbs q(a.size(), 0);
  rest = 0;
  for (std::size_t i = a.size(); i-- > 0;) {
    // `rest` is below the divisor, so this stays under 10^18 for a one-limb divisor. For {0, 1}
    // divided by 7, the high limb leaves rest 1, then 1000000000 gives 142857142 and rest 6.
    std::uint64_t cur = rest * kBase + a[i];
    q[i] = static_cast<std::uint32_t>(cur / divisor);
    rest = cur % divisor;
  }
  strip(q);
  return q;
}

}  // namespace

std::strong_ordering compare_magnitude(const Limbs& a, const Limbs& b) {
  // Valid only for stripped magnitudes.
  if (a.size() != b.size()) return a.size() <=> b.size();
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] <=> b[i];
  }
  return std::strong_ordering::equal;
}

Limbs multiply_small(const Limbs& a, std::uint32_t d) {
  Limbs out;
  if (d == 0) return out;
  out.reserve(a.size() + 1);
  std::uint64_t carry = 0;
  for (std::uint32_t limb : a) {
    std::uint64_t p = std::uint64_t{limb} * d + carry;
    out.push_back(static_cast<std::uint32_t>(p % kBase));
    carry = p / kBase;
  }
  if (carry) out.push_back(static_cast<std::uint32_t>(carry));
  strip(out);
  return out;
}

// Long division of magnitudes (v not zero) in time proportional to the
// quotient's length times the divisor's: each quotient limb is estimated
// from the leading limbs after both operands are scaled so that the
// divisor's leading limb is at least half the base, and corrected at most
// once by adding the divisor back.
std::pair<Limbs, Limbs> divide_magnitude(const Limbs& u, const Limbs& v) {
  // Besides answering the easy case, this ensures that u has at least as many limbs as v, so `m`
  // below can't wrap.
  if (compare_magnitude(u, v) < 0) return {Limbs{}, u};
  // A single limb needs its own path, because the estimate below reads the divisor's second limb.
  if (v.size() == 1) {
    std::uint64_t rest = 0;
    Limbs q = divide_small(u, v[0], rest);
    Limbs r;
    if (rest) r.push_back(static_cast<std::uint32_t>(rest));
    return {std::move(q), std::move(r)};
  }
  // A leading limb of 400000000 gives d = 2 and scales to 800000000 or slightly more, still one
  // limb.
  const std::uint64_t d = kBase / (std::uint64_t{v.back()} + 1);
  const std::size_t n = v.size();
  const std::size_t m = u.size() - n;
  Limbs un = multiply_small(u, static_cast<std::uint32_t>(d));
  // The first step reads one limb above u's length, which the scaling may not have produced.
  un.resize(u.size() + 1, 0);
  Limbs vn = multiply_small(v, static_cast<std::uint32_t>(d));
  vn.resize(n, 0);
  Limbs q(m + 1, 0);
  const std::uint64_t top = vn[n - 1];
  const std::uint64_t next = vn[n - 2];
  for (std::size_t j = m + 1; j-- > 0;) {
    std::uint64_t num = std::uint64_t{un[j + n]} * kBase + un[j + n - 1];
    std::uint64_t qhat = num / top;
    std::uint64_t rhat = num % top;
    // The divisor's second limb exposes most estimates that are too large. Once `rhat` reaches the
    // base the test can no longer hold, so the loop stops.
    while (qhat >= kBase || qhat * next > rhat * kBase + un[j + n - 2]) {
      --qhat;
      rhat += top;
      if (rhat >= kBase) break;
    }
    std::int64_t borrow = 0;
    std::uint64_t carry = 0;
    // Subtracts qhat times the divisor from the part of `un` that starts at limb j, with the
    // product's carry and the subtraction's borrow tracked apart.
    for (std::size_t i = 0; i < n; ++i) {
      std::uint64_t p = qhat * vn[i] + carry;
      carry = p / kBase;
      std::int64_t t = std::int64_t{un[i + j]} - static_cast<std::int64_t>(p % kBase) - borrow;
      borrow = t < 0 ? 1 : 0;
      un[i + j] = static_cast<std::uint32_t>(t + (borrow ? kBase : 0));
    }
    std::int64_t t = std::int64_t{un[j + n]} - static_cast<std::int64_t>(carry) - borrow;
    borrow = t < 0 ? 1 : 0;
    un[j + n] = static_cast<std::uint32_t>(t + (borrow ? kBase : 0));
    // A borrow out of the top limb means the estimate was still one too large.
    if (borrow) {
      --qhat;
      std::uint64_t c = 0;
      for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t s = std::uint64_t{un[i + j]} + vn[i] + c;
        un[i + j] = static_cast<std::uint32_t>(s % kBase);
        c = s / kBase;
      }
      // The carry out of this limb is dropped on purpose: it cancels the borrow.
      un[j + n] = static_cast<std::uint32_t>((un[j + n] + c) % kBase);
    }
    q[j] = static_cast<std::uint32_t>(qhat);
  }
  // What is left is the remainder times d, so dividing by d is exact and undoes the scaling.
  un.resize(n);
  strip(un);
  std::uint64_t rest = 0;
  Limbs r = divide_small(un, d, rest);
  strip(q);
  return {std::move(q), std::move(r)};
}

Limbs multiply_magnitude(const Limbs& a, const Limbs& b) {
  if (a.empty() || b.empty()) return {};
  std::vector<std::uint64_t> acc(a.size() + b.size(), 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size(); ++j) {
      std::uint64_t cur = acc[i + j] + carry + std::uint64_t{a[i]} * b[j];
      acc[i + j] = cur % kBase;
      carry = cur / kBase;
    }
    // Earlier rows end below this slot, so it receives just this row's carry.
    acc[i + b.size()] += carry;
  }
  Limbs out;
  out.reserve(acc.size() + 1);
  std::uint64_t carry = 0;
  for (std::uint64_t word : acc) {
    std::uint64_t cur = word + carry;
    out.push_back(static_cast<std::uint32_t>(cur % kBase));
    carry = cur / kBase;
  }
  while (carry) {
    out.push_back(static_cast<std::uint32_t>(carry % kBase));
    carry /= kBase;
  }
  strip(out);
  return out;
}

// Requires a >= b, since a borrow left after the last limb would be lost; `add` compares first to
// choose the order.
Limbs subtract_magnitude(const Limbs& a, const Limbs& b) {
  Limbs out;
  out.reserve(a.size());
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t cur = std::int64_t{a[i]} - (i < b.size() ? b[i] : 0) - borrow;
    borrow = cur < 0 ? 1 : 0;
    out.push_back(static_cast<std::uint32_t>(cur + (borrow ? kBase : 0)));
  }
  strip(out);
  return out;
}

Integer::Integer(std::int64_t v) {
  // The magnitude as unsigned, so the most negative value converts too.
  std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  // -1500000000 becomes the limbs {500000000, 1}; zero leaves the list empty.
  while (magnitude) {
    limbs.push_back(static_cast<std::uint32_t>(magnitude % kBase));
    magnitude /= kBase;
  }
  negative = v < 0;
}

std::optional<Integer> Integer::from_str(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  Limbs limbs;
  limbs.reserve(text.size() / 9 + 1);
  // Cut from the right so that limbs fall on powers of the base: "1234567890" gives 234567890,
  // then 1. Leading zeros are stripped by `make`.
  for (std::size_t stop = text.size(); stop > 0;) {
    std::size_t start = stop >= 9 ? stop - 9 : 0;
    std::uint32_t limb = 0;
    for (std::size_t i = start; i < stop; ++i) limb = limb * 10 + static_cast<std::uint32_t>(text[i] - '0');
    limbs.push_back(limb);
    stop = start;
  }
  return make(std::move(limbs), negative);
}

Integer Integer::from_f64(double v) {
  if (!std::isfinite(v)) return Integer();
  double t = std::trunc(v);
  // Below 2^63, so the cast is defined; larger values go through their decimal digits.
  if (std::fabs(t) < 9e18) return Integer(static_cast<std::int64_t>(t));
  // The largest double has 309 integer digits, so sign and digits fit.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, t, std::chars_format::fixed, 0);
  if (ec != std::errc()) return Integer();
  return from_str(std::string_view(buf, static_cast<std::size_t>(end - buf))).value_or(Integer());
}

std::string Integer::to_string() const {
  if (limbs.empty()) return "0";
  std::string out = negative ? "-" : "";
  out += std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    std::string digits = std::to_string(limbs[i]);
    // Lower limbs need their leading zeros: {5, 1} prints as 1000000005.
    out.append(9 - digits.size(), '0');
    out += digits;
  }
  return out;
}

std::optional<std::int64_t> Integer::to_i64() const {
  // 2^63 has 19 digits, which takes three limbs.
  if (limbs.size() > 3) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (std::size_t i = limbs.size(); i-- > 0;) {
    // Rearranged so that the test itself can't overflow before the multiplication.
    if (magnitude > (UINT64_MAX - limbs[i]) / kBase) return std::nullopt;
    magnitude = magnitude * kBase + limbs[i];
  }
  if (negative) {
    // Negative values reach one further than positive ones, to -2^63.
    if (magnitude > std::uint64_t{1} << 63) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::optional<std::uint64_t> Integer::to_usize() const {
  if (negative) return std::nullopt;
  // Going through to_i64 also refuses values from 2^63 upwards.
  auto v = to_i64();
  if (!v) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

double Integer::to_f64() const {
  double x = 0;
  // fma rounds once per limb instead of after both the product and the sum.
  for (std::size_t i = limbs.size(); i-- > 0;) x = std::fma(x, 1e9, static_cast<double>(limbs[i]));
  return negative ? -x : x;
}

Integer Integer::abs() const { return make(limbs, false); }

Integer Integer::negated() const { return make(limbs, !negative); }

Integer Integer::add(const Integer& other) const {
  if (negative == other.negative) return make(add_magnitude(limbs, other.limbs), negative);
  // With opposite signs the smaller magnitude is taken from the larger, whose sign wins: 5 + (-8)
  // gives -(8 - 5) = -3.
  auto order = compare_magnitude(limbs, other.limbs);
  if (order == std::strong_ordering::equal) return Integer();
  if (order == std::strong_ordering::greater) return make(subtract_magnitude(limbs, other.limbs), negative);
  return make(subtract_magnitude(other.limbs, limbs), other.negative);
}

Integer Integer::subtract(const Integer& other) const { return add(other.negated()); }

Integer Integer::multiply(const Integer& other) const {
  return make(multiply_magnitude(limbs, other.limbs), negative != other.negative);
}

std::optional<std::pair<Integer, Integer>> Integer::divide(const Integer& divisor) const {
  if (divisor.is_zero()) return std::nullopt;
  auto [quotient, remainder] = divide_magnitude(limbs, divisor.limbs);
  // The quotient truncates toward zero and the remainder takes the dividend's sign: -7 by 2 gives
  // -3 and -1.
  return std::pair{make(std::move(quotient), negative != divisor.negative),
                   make(std::move(remainder), negative)};
}

std::optional<Integer> Integer::checked_pow(std::uint32_t exponent) const {
  // A power has at most this many limbs, so the limit is enforced before any work is done.
  if (std::uint64_t{limbs.size()} * exponent > kMaxLimbs) return std::nullopt;
  Integer result = one();
  Integer square = abs();
  // Squares once per exponent bit: for 5, `result` takes x, then x^4. The last squaring is skipped
  // because nothing would use it.
  for (std::uint32_t e = exponent; e != 0; e >>= 1) {
    if (e & 1) result = result.multiply(square);
    if (e > 1) square = square.multiply(square);
  }
  return make(std::move(result.limbs), negative && (exponent & 1));
}

std::optional<Integer> Integer::checked_factorial(std::uint32_t n) {
  Integer acc = one();
  // A 64-bit counter lets the loop end even when n is the largest 32-bit value.
  for (std::uint64_t k = 2; k <= n; ++k) {
    Integer factor(static_cast<std::int64_t>(k));
    if (acc.limbs.size() + factor.limbs.size() > kMaxLimbs) return std::nullopt;
    acc = acc.multiply(factor);
  }
  return acc;
}

Integer Integer::greatest_common_divisor(const Integer& other) const {
  Integer a = abs();
  Integer b = other.abs();
  // Euclid's algorithm; the loop condition guarantees that `divide` returns a value. 12 and 18
  // pass through (18, 12), (12, 6) and (6, 0) to give 6; two zeros give 0.
  while (!b.is_zero()) {
    Integer r = a.divide(b)->second;
    a = std::move(b);
    b = std::move(r);
  }
  return a;
}

std::strong_ordering Integer::operator<=>(const Integer& other) const {
  if (negative != other.negative) return negative ? std::strong_ordering::less : std::strong_ordering::greater;
  auto order = compare_magnitude(limbs, other.limbs);
  // Among negatives the larger magnitude is the smaller number, so -5 orders before -3.
  return negative ? 0 <=> order : order;
}

}  // namespace velto_readers::typst::integer
