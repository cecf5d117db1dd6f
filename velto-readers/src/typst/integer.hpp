// Exact integers of the Typst reader: base-10^9 limbs, least significant
// first, and a sign.  Results past 2,500 limbs are refused by the operations
// that say so, and their callers fall back to floats or to no result.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_readers::typst::integer {

inline constexpr std::uint32_t kBase = 1'000'000'000;
inline constexpr std::size_t kMaxLimbs = 2500;

using Limbs = std::vector<std::uint32_t>;

// The product of two magnitudes; callers refuse operands of more than
// 2,500 limbs together beforehand.
Limbs multiply_magnitude(const Limbs& a, const Limbs& b);
// `a - b` for magnitudes with a >= b.
Limbs subtract_magnitude(const Limbs& a, const Limbs& b);
std::strong_ordering compare_magnitude(const Limbs& a, const Limbs& b);
// The magnitude times one limb (a factor below the base).
Limbs multiply_small(const Limbs& a, std::uint32_t d);
// Quotient and remainder of magnitudes, `v` not zero, by long division in
// time proportional to the quotient's length times the divisor's.
std::pair<Limbs, Limbs> divide_magnitude(const Limbs& u, const Limbs& v);

// Normal form: no most significant zero limb; zero has no limbs and is never
// negative.  Structural equality relies on it.
struct Integer {
  Limbs limbs;
  bool negative = false;

  Integer() = default;
  explicit Integer(std::int64_t v);

  static Integer one() { return Integer(1); }
  // Optional sign, then ASCII digits only.
  static std::optional<Integer> from_str(std::string_view text);
  // Zero for infinities and NaN, else the value truncated toward zero.
  static Integer from_f64(double v);

  bool is_zero() const { return limbs.empty(); }
  std::string to_string() const;
  std::optional<std::int64_t> to_i64() const;
  // The value when it lies in 0 to 2^63 - 1.
  std::optional<std::uint64_t> to_usize() const;
  double to_f64() const;

  Integer abs() const;
  Integer negated() const;
  Integer add(const Integer& other) const;
  Integer subtract(const Integer& other) const;
  Integer multiply(const Integer& other) const;
  // Quotient truncated toward zero and remainder with the dividend's sign;
  // none for a zero divisor.
  std::optional<std::pair<Integer, Integer>> divide(const Integer& divisor) const;
  std::optional<Integer> checked_pow(std::uint32_t exponent) const;
  static std::optional<Integer> checked_factorial(std::uint32_t n);
  Integer greatest_common_divisor(const Integer& other) const;

  std::strong_ordering operator<=>(const Integer& other) const;
  bool operator==(const Integer&) const = default;
};

}  // namespace velto_readers::typst::integer

namespace velto_readers::typst {
using integer::Integer;
}  // namespace velto_readers::typst
