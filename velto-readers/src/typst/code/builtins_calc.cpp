// The numeric built-ins: `int`, `float`, `datetime` and the `calc.`
// functions.  A calc function works exactly on integers when every
// positional argument is an int and the exact operation stays within the
// integer size cap; otherwise it falls through to 64-bit floats.  Work that
// grows with the operands (limb products, factor loops) is charged to the
// evaluation budget before it is done.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-readers/src/typst/code/builtins.hpp"
#include "velto-readers/src/typst/code/builtins_common.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

using integer::kBase;
using integer::kMaxLimbs;
using integer::compare_magnitude;
using integer::divide_magnitude;
using integer::Limbs;

// Factor loops stop after this many factors, whatever the arguments.
constexpr std::uint64_t kMaxFactors = 1'048'576;
// Replacements of the float greatest common divisor.
constexpr int kMaxGcdSteps = 511;
constexpr double kLn10 = 2.302585092994046;

// The functions of one float; the inverse trigonometric ones give angles.
struct Unary {
  std::string_view name;
  double (*run)(double);
  bool angle = false;
};
constexpr Unary kUnary[] = {
    {"ln", [](double x) { return std::log(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"sin", [](double x) { return std::sin(x); }},
    {"cos", [](double x) { return std::cos(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"sinh", [](double x) { return std::sinh(x); }},
    {"cosh", [](double x) { return std::cosh(x); }},
    {"tanh", [](double x) { return std::tanh(x); }},
    {"asin", [](double x) { return std::asin(x); }, true},
    {"acos", [](double x) { return std::acos(x); }, true},
    {"atan", [](double x) { return std::atan(x); }, true},
    {"floor", [](double x) { return std::floor(x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"trunc", [](double x) { return std::trunc(x); }},
};

std::uint64_t product_cost(std::size_t a, std::size_t b) {
  return (std::uint64_t{a} + 1) * (std::uint64_t{b} + 1);
}

Integer normal(Limbs limbs, bool negative) {
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  Integer out;
  out.negative = negative && !limbs.empty();
  out.limbs = std::move(limbs);
  return out;
}

using Wide = __int128;

Wide floor_div(Wide a, Wide b) {
  Wide q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// |x·a + y·b| for magnitudes and signed cofactors.
Limbs linear(const Limbs& a, Wide x, const Limbs& b, Wide y) {
  Limbs out;
  std::size_t size = std::max(a.size(), b.size());
  out.reserve(size + 2);
  Wide carry = 0;
  for (std::size_t i = 0; i < size; ++i) {
    Wide t = carry + x * (i < a.size() ? a[i] : 0) + y * (i < b.size() ? b[i] : 0);
    Wide r = t % kBase;
    if (r < 0) r += kBase;
    carry = (t - r) / kBase;
    out.push_back(static_cast<std::uint32_t>(r));
  }
  bool negative = carry < 0;
  if (negative) {
    // The value is carry·base^size plus the limbs: negate it limb by limb.
    Limbs top;
    for (Wide c = -carry; c > 0; c /= kBase) top.push_back(static_cast<std::uint32_t>(c % kBase));
    Limbs shifted(size, 0);
    shifted.insert(shifted.end(), top.begin(), top.end());
    while (!out.empty() && out.back() == 0) out.pop_back();
    return integer::subtract_magnitude(shifted, out);
  }
  for (; carry > 0; carry /= kBase) out.push_back(static_cast<std::uint32_t>(carry % kBase));
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

std::uint64_t small_value(const Limbs& a) {
  std::uint64_t v = 0;
  for (std::size_t i = a.size(); i-- > 0;) v = v * kBase + a[i];
  return v;
}

// Lehmer's algorithm: Euclid's steps are run on the leading two limbs
// while they are sure to agree with the full numbers' steps, and then
// applied to the full numbers at once, so that a step of the full numbers
// does the work of many.
Integer gcd(const Integer& x, const Integer& y) {
  Limbs a = x.limbs;
  Limbs b = y.limbs;
  if (compare_magnitude(a, b) < 0) std::swap(a, b);
  while (!b.empty()) {
    const std::size_t n = a.size();
    if (n <= 2) {
      std::uint64_t u = small_value(a);
      std::uint64_t v = small_value(b);
      while (v != 0) {
        std::uint64_t r = u % v;
        u = v;
        v = r;
      }
      return normal(Integer(static_cast<std::int64_t>(u)).limbs, false);
    }
    Wide xh = 0;
    Wide yh = 0;
    if (b.size() + 1 >= n) {
      xh = Wide{a[n - 1]} * kBase + a[n - 2];
      yh = (b.size() == n ? Wide{b[n - 1]} * kBase : 0) + b[n - 2];
    }
    Wide ca = 1, cb = 0, cc = 0, cd = 1;
    while (yh + cc != 0 && yh + cd != 0) {
      Wide q = floor_div(xh + ca, yh + cc);
      if (q != floor_div(xh + cb, yh + cd)) break;
      Wide t = ca - q * cc;
      ca = cc;
      cc = t;
      t = cb - q * cd;
      cb = cd;
      cd = t;
      t = xh - q * yh;
      xh = yh;
      yh = t;
    }
    if (cb == 0) {
      Limbs r = divide_magnitude(a, b).second;
      a = std::move(b);
      b = std::move(r);
    } else {
      Limbs na = linear(a, ca, b, cb);
      Limbs nb = linear(a, cc, b, cd);
      a = std::move(na);
      b = std::move(nb);
    }
    if (compare_magnitude(a, b) < 0) std::swap(a, b);
  }
  return normal(std::move(a), false);
}

bool within_cap(const Integer& a) { return a.limbs.size() <= kMaxLimbs; }

// The base-10^9 logarithm of a positive magnitude, closely enough to tell
// results far past the size cap before they are computed.
double log_limbs(const Integer& a) {
  if (a.limbs.empty()) return 0;
  std::size_t n = a.limbs.size();
  double top = a.limbs[n - 1] + (n > 1 ? a.limbs[n - 2] / 1e9 : 0.0);
  return static_cast<double>(n - 1) + std::log10(top) / 9;
}

// Whether a product whose base-10^9 logarithm is at least `lower` is
// surely past the size cap.
bool surely_past_cap(double lower) { return lower > static_cast<double>(kMaxLimbs) + 1; }

// A lower bound of log(k!) in base 10^9, from Stirling's formula (which
// never overshoots for k >= 1).
double log_limbs_factorial(double k) {
  if (k < 2) return 0;
  constexpr double kTwoPi = 6.283185307179586;
  return (k * std::log(k) - k + 0.5 * std::log(kTwoPi * k)) / std::log(1e9);
}

bool is_numeric(const Value& v) { return v.is<Value::Int>() || v.is<Value::Number>(); }

double to_float(const Value& v) { return *v.as_number(); }

// An int from a float; none for a value that is not finite.
Value int_from(double x) { return Value::Int{Integer::from_f64(x)}; }

Value float_value(double x) { return Value::Number{"", x}; }

// A whole number from an int or a number, saturating at the 64-bit bounds;
// NaN gives 0.
std::int64_t whole(const Value& v) {
  if (const auto* i = v.get_if<Value::Int>()) {
    if (auto small = i->value.to_i64()) return *small;
    return i->value.negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  double x = to_float(v);
  if (std::isnan(x)) return 0;
  if (x >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(x));
}

// The float of a value written as text: optional sign, digits, fraction and
// exponent, or inf, infinity and nan in any letter case.
std::optional<double> parse_float(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool sign = (c == '+' || c == '-') && i > 0 && (text[i - 1] == 'e' || text[i - 1] == 'E');
    bool allowed = (c >= '0' && c <= '9') || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || sign;
    if (!allowed) return std::nullopt;  // also "nan(...)"
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (ptr != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero.
    std::size_t e = text.find_first_of("eE");
    bool tiny;
    if (e != std::string_view::npos) {
      tiny = e + 1 < text.size() && text[e + 1] == '-';
    } else {
      std::string_view whole_part = text.substr(0, text.find('.'));
      tiny = whole_part.find_first_not_of('0') == std::string_view::npos;
    }
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<double> number_of(const Value& v) {
  if (const auto* n = v.get_if<Value::Number>()) return n->value;
  if (const auto* i = v.get_if<Value::Int>()) return i->value.to_f64();
  std::string text = v.as_text();
  // Unicode white space other than ASCII (no-break and other spaces) is
  // trimmed too.
  auto drop = [&](bool front) {
    static constexpr std::string_view kSpaces[] = {"\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                                   "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
                                                   "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000",
                                                   "\u0085"};
    bool changed = true;
    while (changed) {
      changed = false;
      while (!text.empty() && std::string_view(" \t\n\r\f\v").find(front ? text.front() : text.back()) !=
                                  std::string_view::npos) {
        if (front) {
          text.erase(0, 1);
        } else {
          text.pop_back();
        }
        changed = true;
      }
      for (std::string_view s : kSpaces) {
        if (front ? text.starts_with(s) : text.ends_with(s)) {
          text.erase(front ? 0 : text.size() - s.size(), s.size());
          changed = true;
        }
      }
    }
  };
  drop(true);
  drop(false);
  return parse_float(text);
}

// `x` with `digits` fractional digits, rounded to nearest from its exact
// binary value with ties to even, and read back.
double round_to(double x, int digits) {
  if (!std::isfinite(x)) return x;
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, digits);
  if (ec != std::errc()) return x;
  double back = x;
  auto parsed = std::from_chars(buf, end, back);
  return parsed.ec == std::errc() ? back : x;
}

Value power(bool all_ints, double base, double exponent) {
  if (all_ints && exponent >= 0 && exponent < 64) {
    auto e = static_cast<int>(exponent);
    if (e == 0) return Value::Int{Integer(1)};
    std::int64_t b = 0;
    if (std::isnan(base)) {
      b = 0;
    } else if (base >= 9.2233720368547758e18) {
      b = std::numeric_limits<std::int64_t>::max();
    } else if (base <= -9.2233720368547758e18) {
      b = std::numeric_limits<std::int64_t>::min();
    } else {
      b = static_cast<std::int64_t>(base);
    }
    std::int64_t result = 1;
    std::int64_t square = b;
    bool overflow = false;
    for (int left = e; left > 0 && !overflow; left >>= 1) {
      if (left & 1) overflow = __builtin_mul_overflow(result, square, &result);
      if (left > 1 && !overflow) overflow = __builtin_mul_overflow(square, square, &square);
    }
    if (!overflow) return Value::Int{Integer(result)};
  }
  return float_value(std::pow(base, exponent));
}

Value factorial(double x) {
  double clamped = std::isnan(x) ? 0 : std::clamp(x, 0.0, 4'294'967'295.0);
  auto n = static_cast<std::int64_t>(clamped);
  std::int64_t product = 1;
  for (std::int64_t k = 2; k <= n; ++k) {
    if (__builtin_mul_overflow(product, k, &product)) return Value::None{};
  }
  return Value::Int{Integer(product)};
}

// The numeric values only; two ints compare exactly, anything else as
// floats (NaN neither less nor greater); ties keep the earlier value.
Value extreme(const std::vector<const Value*>& values, bool want_less) {
  const Value* choice = nullptr;
  for (const Value* v : values) {
    if (!is_numeric(*v)) continue;
    if (!choice) {
      choice = v;
      continue;
    }
    bool wanted;
    const auto* a = v->get_if<Value::Int>();
    const auto* b = choice->get_if<Value::Int>();
    if (a && b) {
      wanted = want_less ? a->value < b->value : a->value > b->value;
    } else {
      double x = to_float(*v);
      double y = to_float(*choice);
      wanted = want_less ? x < y : x > y;
    }
    if (wanted) choice = v;
  }
  return choice ? choice->clone() : Value(Value::None{});
}

double float_gcd(double x, double y) {
  double dividend = std::fabs(x);
  double divisor = std::fabs(y);
  if (divisor < 1) return dividend;
  for (int step = 0; step < kMaxGcdSteps; ++step) {
    double r = std::fmod(dividend, divisor);
    if (r < 1) return divisor;
    dividend = divisor;
    divisor = r;
  }
  return divisor;
}

// max and min that give the other operand when one is NaN.
double max_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
double min_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }

struct Calc {
  Parser& p;
  std::vector<const Value*> positional;
  std::vector<double> floats;
  bool all_ints = true;
  const std::vector<Arg>& args;

  Calc(Parser& parser, const std::vector<Arg>& list) : p(parser), args(list) {
    for (const Arg& arg : list) {
      if (arg.name) continue;
      const Value& v = arg.get();
      positional.push_back(&v);
      if (!v.is<Value::Int>()) all_ints = false;
      if (is_numeric(v)) floats.push_back(to_float(v));
    }
  }

  const Integer& int_at(std::size_t i) const { return positional[i]->get_if<Value::Int>()->value; }

  // n·(n−1)·…·(n−k+1); none past 1,048,576 factors or the size cap.
  std::optional<Integer> arrangements(const Integer& n, const Integer& k) {
    if (n.negative || k.negative || k > n) return Integer();
    auto count = k.to_usize();
    if (!count || *count > kMaxFactors) return std::nullopt;
    // The product is at least (n − k + 1)^k and at least k!.
    double k_value = static_cast<double>(*count);
    double lower = std::max(k_value * log_limbs(n.subtract(k).add(Integer(1))), log_limbs_factorial(k_value));
    if (surely_past_cap(lower)) return std::nullopt;
    Integer acc(1);
    Integer factor = n;
    const Integer one(1);
    for (std::uint64_t i = 0; i < *count; ++i) {
      if (!times(acc, factor)) return std::nullopt;
      factor = factor.subtract(one);
    }
    return acc;
  }

  // acc × factor within the size cap, charged by the limb product (one
  // pass over the accumulator for a factor of one limb).
  bool times(Integer& acc, const Integer& factor) {
    if (acc.limbs.size() + factor.limbs.size() > kMaxLimbs) return false;
    if (factor.limbs.size() == 1) {
      if (!p.charge(acc.limbs.size() + 2)) return false;
      acc.limbs = integer::multiply_small(acc.limbs, factor.limbs[0]);
      acc.negative = acc.negative != factor.negative && !acc.limbs.empty();
      return true;
    }
    if (!p.charge(product_cost(acc.limbs.size(), factor.limbs.size()) + factor.limbs.size())) return false;
    acc = acc.multiply(factor);
    return true;
  }

  // k! for k below 2^32; none past the size cap.
  std::optional<Integer> factorial_exact(std::uint64_t k) {
    if (surely_past_cap(log_limbs_factorial(static_cast<double>(k)))) return std::nullopt;
    Integer acc(1);
    for (std::uint64_t f = 2; f <= k; ++f) {
      if (!times(acc, Integer(static_cast<std::int64_t>(f)))) return std::nullopt;
    }
    return acc;
  }

  // The factorial argument: below 1 or outside 64 bits counts as 0; none
  // (fall through) from 2^32 on.
  static std::optional<std::uint64_t> factorial_argument(const Integer& a) {
    auto v = a.to_i64();
    if (!v || *v < 1) return 0;
    if (*v > 4'294'967'295) return std::nullopt;
    return static_cast<std::uint64_t>(*v);
  }

  std::optional<Integer> pow_exact(const Integer& base, std::uint64_t exponent) {
    Integer result(1);
    Integer square = base.abs();
    for (std::uint64_t e = exponent; e != 0; e >>= 1) {
      if (e & 1) {
        if (result.limbs.size() + square.limbs.size() > kMaxLimbs + 1) return std::nullopt;
        if (!p.charge(product_cost(result.limbs.size(), square.limbs.size()))) return std::nullopt;
        result = result.multiply(square);
        if (result.limbs.size() > kMaxLimbs) return std::nullopt;
      }
      if (e > 1) {
        if (2 * square.limbs.size() > kMaxLimbs + 1) return std::nullopt;
        if (!p.charge(product_cost(square.limbs.size(), square.limbs.size()))) return std::nullopt;
        square = square.multiply(square);
      }
    }
    return normal(std::move(result.limbs), base.negative && (exponent & 1));
  }

  std::optional<std::pair<Integer, Integer>> divide_exact(const Integer& a, const Integer& b) {
    // Beyond the size cap a division goes to floats, like `/`.
    if (!within_cap(a) || !within_cap(b)) return std::nullopt;
    if (!p.charge(product_cost(a.limbs.size(), b.limbs.size()))) return std::nullopt;
    return a.divide(b);
  }

  std::optional<Integer> gcd_exact(const Integer& a, const Integer& b) {
    if (!within_cap(a) || !within_cap(b)) return std::nullopt;
    if (!p.charge(product_cost(a.limbs.size(), b.limbs.size()))) return std::nullopt;
    return gcd(a, b);
  }

  std::optional<Value> exact(std::string_view op) {
    if (positional.empty() || !all_ints) return std::nullopt;
    const Integer& a = int_at(0);
    const Integer* b = positional.size() > 1 ? &int_at(1) : nullptr;
    auto copy = [&](Integer v) -> std::optional<Value> {
      if (!p.charge(v.limbs.size() + 1)) return Value::None{};
      return Value::Int{std::move(v)};
    };
    if (op == "floor" || op == "ceil" || op == "trunc" || op == "round") return copy(a);
    if (op == "fract") return Value::Int{Integer()};
    if (op == "abs") return copy(a.abs());
    if (op == "even" || op == "odd") {
      bool even = a.limbs.empty() || a.limbs[0] % 2 == 0;
      return Value::Bool{op == "even" ? even : !even};
    }
    if (op == "fact") {
      auto k = factorial_argument(a);
      if (!k) return std::nullopt;
      auto r = factorial_exact(*k);
      if (!r) return std::nullopt;
      return Value::Int{std::move(*r)};
    }
    if (op == "clamp") {
      if (!b) return std::nullopt;
      const Integer* r = a < *b ? b : &a;
      if (positional.size() > 2 && int_at(2) < *r) r = &int_at(2);
      return copy(*r);
    }
    if (!b) return std::nullopt;
    if (op == "perm") {
      auto r = arrangements(a, *b);
      if (!r) return std::nullopt;
      return Value::Int{std::move(*r)};
    }
    if (op == "binom") {
      auto k = factorial_argument(*b);
      if (!k) return std::nullopt;
      auto top = arrangements(a, *b);
      if (!top) return std::nullopt;
      if (top->is_zero()) return Value::Int{Integer()};
      auto bottom = factorial_exact(*k);
      if (!bottom) return std::nullopt;
      auto qr = divide_exact(*top, *bottom);
      if (!qr) return std::nullopt;
      return Value::Int{std::move(qr->first)};
    }
    if (op == "pow") {
      if (b->negative) return std::nullopt;
      auto e = b->to_usize();
      if (!e || *e > 4'294'967'295) return std::nullopt;
      auto r = pow_exact(a, *e);
      if (!r) return std::nullopt;
      return Value::Int{std::move(*r)};
    }
    if (op == "rem" || op == "quo") {
      auto qr = divide_exact(a, *b);
      if (!qr) return std::nullopt;
      return Value::Int{std::move(op == "rem" ? qr->second : qr->first)};
    }
    if (op == "gcd") {
      auto g = gcd_exact(a, *b);
      if (!g) return std::nullopt;
      return Value::Int{std::move(*g)};
    }
    if (op == "lcm") {
      auto g = gcd_exact(a, *b);
      if (!g) return std::nullopt;
      if (g->is_zero()) return Value::Int{Integer()};
      auto qr = divide_exact(a.abs(), *g);
      if (!qr) return std::nullopt;
      Integer other = b->abs();
      if (qr->first.limbs.size() + other.limbs.size() > kMaxLimbs) return std::nullopt;
      if (!p.charge(product_cost(qr->first.limbs.size(), other.limbs.size()))) return std::nullopt;
      return Value::Int{qr->first.multiply(other)};
    }
    return std::nullopt;
  }

  // The product of `count` factors start, start − 1, …, charged before the
  // loop runs.
  std::optional<double> falling(double start, double count) {
    auto n = static_cast<std::uint64_t>(std::min(count, static_cast<double>(kMaxFactors)));
    if (!p.charge(n)) return std::nullopt;
    double acc = 1;
    for (std::uint64_t i = 0; i < n; ++i) {
      acc *= start - static_cast<double>(i);
      if (std::isinf(acc)) break;  // every later factor is positive: it stays infinite
    }
    return acc;
  }

  Value floating(std::string_view op) {
    const std::size_t n = floats.size();
    if (n == 0) return Value::None{};
    const double x = floats[0];
    auto as_kind = [&](double r) { return all_ints ? int_from(r) : float_value(r); };
    for (const Unary& f : kUnary) {
      if (f.name != op) continue;
      double r = f.run(x);
      if (f.angle) return angle(r);
      // Rounding gives an int.
      return op == "floor" || op == "ceil" || op == "trunc" ? int_from(r) : float_value(r);
    }
    if (op == "log") {
      double base_log = kLn10;
      if (const Value* base = named(args, "base")) {
        if (auto b = base->as_number()) base_log = std::log(*b);
      }
      return float_value(std::log(x) / base_log);
    }
    if (op == "norm") {
      double sum = 0;
      for (double f : floats) sum += f * f;
      return float_value(std::sqrt(sum));
    }
    if (op == "abs") return as_kind(std::fabs(x));
    if (op == "fract") return as_kind(x - std::trunc(x));
    if (op == "round") {
      int digits = 0;
      if (const Value* d = named(args, "digits"); d && is_numeric(*d)) {
        digits = static_cast<int>(std::clamp<std::int64_t>(whole(*d), 0, 15));
      }
      double r = round_to(x, digits);
      return digits == 0 ? int_from(r) : float_value(r);
    }
    if (op == "even" || op == "odd") {
      bool even = std::fmod(x, 2.0) == 0;
      return Value::Bool{op == "even" ? even : !even};
    }
    if (op == "min" || op == "max") return extreme(positional, op == "min");
    if (op == "fact") return factorial(x);
    if (op == "clamp" && n >= 2) {
      double z = n >= 3 ? floats[2] : std::numeric_limits<double>::infinity();
      return as_kind(min_of(max_of(x, floats[1]), z));
    }
    if (n < 2) return Value::None{};
    const double y = floats[1];
    if (op == "pow") return power(all_ints, x, y);
    if (op == "rem") return y == 0 ? Value(Value::None{}) : as_kind(std::fmod(x, y));
    if (op == "quo") return y == 0 ? Value(Value::None{}) : int_from(std::trunc(x / y));
    if (op == "gcd") return int_from(float_gcd(x, y));
    if (op == "lcm") {
      double g = float_gcd(x, y);
      return g == 0 ? Value::Int{Integer()} : int_from(std::fabs(x * y / g));
    }
    if (op == "atan2") return angle(std::atan2(x, y));
    if (op == "perm" || op == "binom") {
      double k = std::trunc(y);
      double m = std::trunc(x);
      if (std::isnan(k) || std::isnan(m) || k < 0 || k > m) return Value::Int{Integer()};
      auto top = falling(m, k);
      if (!top) return Value::None{};
      if (op == "perm") return int_from(*top);
      auto bottom = falling(std::max(k, 0.0), k);
      if (!bottom) return Value::None{};
      return int_from(*top / (*bottom > 1 ? *bottom : 1));
    }
    return Value::None{};
  }
};

// The date, and the time when all three of its parts are given; none when
// a date part is missing or not numeric.  No calendar check is made.
Value datetime_of(const std::vector<Arg>& args) {
  auto part = [&](std::string_view name) -> std::optional<std::int64_t> {
    const Value* v = named(args, name);
    if (!v || !is_numeric(*v)) return std::nullopt;
    double x = to_float(*v);
    x = std::isnan(x) ? 0 : std::clamp(x, 0.0, 2'147'483'647.0);
    return static_cast<std::int64_t>(x);
  };
  auto padded = [](std::int64_t v, std::size_t width) {
    std::string digits = std::to_string(v);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return digits;
  };
  auto year = part("year");
  auto month = part("month");
  auto day = part("day");
  if (!year || !month || !day) return Value::None{};
  std::string text = padded(*year, 4) + "-" + padded(*month, 2) + "-" + padded(*day, 2);
  auto hour = part("hour");
  auto minute = part("minute");
  auto second = part("second");
  if (hour && minute && second) {
    text += " " + padded(*hour, 2) + ":" + padded(*minute, 2) + ":" + padded(*second, 2);
  }
  return Value::Str{std::move(text)};
}

}  // namespace

std::optional<Value> Parser::call_calc(const std::string& name, std::vector<Arg>& args) {
  if (name == "int" || name == "float") {
    const Value* first = first_positional(args);
    // An int converts to itself, exactly.
    if (name == "int" && first && first->is<Value::Int>()) return first->clone();
    std::optional<double> x = first ? number_of(*first) : std::nullopt;
    if (name == "float") return float_value(x.value_or(0.0));
    return x ? int_from(*x) : Value(Value::Int{Integer()});
  }
  if (name == "datetime") return datetime_of(args);
  if (!name.starts_with("calc.")) return std::nullopt;
  if (!charge(builtins::kBuiltinSteps + args.size())) return Value::None{};
  std::string_view op = std::string_view(name).substr(5);
  Calc calc(*this, args);
  if (auto r = calc.exact(op)) return std::move(*r);
  if (failure) return Value::None{};
  return calc.floating(op);
}

}  // namespace velto_readers::typst
