/*
 * Evaluates operators on values by trying the narrowest meaning first. combine attempts exact
 * integers, then doubles, then repetition, and finally joins the operands as content, collections
 * or text. It owns its operands, so the later stages can move their contents into the result.
 * Ordering and truth follow a similar pattern, falling back to the text of a value when no more
 * specific rule applies.
 */
#include "velto-readers/src/typst/operators.hpp"

#include <algorithm>
#include <cmath>

namespace velto_readers::typst {

namespace {

// Larger repeat counts are cut down to this one.
constexpr double kMaxRepeat = 1'048'576;

std::optional<Integer> exact(const Integer& a, const Integer& b, char op) {
  // Exact steps stay within the limb cap; beyond it, floats take over.  A
  // division is tried exactly only when both operands are within the cap,
  // since its cost grows with the dividend times the divisor.
  std::optional<Integer> result;
  switch (op) {
    case '*':
      // A product can need as many limbs as both factors together, so the sum is checked before
      // the work is done. This may turn down a product that would just have fitted.
      if (a.limbs.size() + b.limbs.size() > integer::kMaxLimbs) return std::nullopt;
      result = a.multiply(b);
      break;
    case '-':
      result = a.subtract(b);
      break;
    case '/': {
      if (a.limbs.size() > integer::kMaxLimbs || b.limbs.size() > integer::kMaxLimbs) return std::nullopt;
      auto qr = a.divide(b);
      // Only a division without remainder stays exact: 6 / 3 gives 2, while 7 / 2 gives nothing
      // here and is worked out as 3.5 in doubles.
      if (!qr || !qr->second.is_zero()) return std::nullopt;
      result = std::move(qr->first);
      break;
    }
    default:
      result = a.add(b);
      break;
  }
  // Operands within the cap can still carry into one limb too many, so the result is measured as
  // well.
  if (result->limbs.size() > integer::kMaxLimbs) return std::nullopt;
  return result;
}

const std::string* unit_of(const Value& v) {
  const auto* n = v.get_if<Value::Number>();
  return n && !n->unit.empty() ? &n->unit : nullptr;
}

// Both operands must already be known to be numbers, because the optionals are dereferenced
// unchecked.
Value arithmetic(const Value& left, const Value& right, char op) {
  double x = *left.as_number();
  double y = *right.as_number();
  double r;
  switch (op) {
    case '*':
      r = x * y;
      break;
    case '-':
      r = x - y;
      break;
    case '/':
      // With a zero divisor the sum is just the dividend, so 5 / 0 gives 5 rather than an
      // infinity.
      r = y != 0 ? x / y : x + y;
      break;
    default:
      r = x + y;
      break;
  }
  // Two ints give an int again when the double is whole. An infinity fails this test, since
  // infinity minus itself is NaN, and so stays a Number.
  if (left.is<Value::Int>() && right.is<Value::Int>() && r - std::trunc(r) == 0) {
    return Value::Int{Integer::from_f64(r)};
  }
  // The left unit wins and the right one is used only when the left has none, so 2 * 3pt gives
  // 6pt.
  const std::string* unit = unit_of(left);
  if (!unit) unit = unit_of(right);
  return Value::Number{unit ? *unit : std::string(), r};
}

bool is_number(const Value& v) { return v.is<Value::Int>() || v.is<Value::Number>(); }

Value repeat(Value left, double count_value) {
  // NaN is caught first because clamp would pass it through, and converting it to an integer is
  // undefined. Negative counts become 0 and give an empty result, and 2.7 repeats twice.
  double clamped = std::isnan(count_value) ? 0 : std::clamp(count_value, 0.0, kMaxRepeat);
  auto count = static_cast<std::size_t>(std::trunc(clamped));
  if (auto* s = left.get_if<Value::Str>()) {
    std::string out;
    out.reserve(s->text.size() * count);
    for (std::size_t i = 0; i < count; ++i) out += s->text;
    return Value::Str{std::move(out)};
  }
  if (auto* a = left.get_if<Value::Array>()) {
    std::vector<Value> out;
    out.reserve(a->items.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
      for (const Value& item : a->items) out.push_back(item.clone());
    }
    return Value::Array{std::move(out)};
  }
  if (auto* b = left.get_if<Value::Blocks>()) {
    ast::Blocks out;
    for (std::size_t i = 0; i < count; ++i) append_content(out, b->blocks);
    return Value::Blocks{std::move(out)};
  }
  if (auto* in = left.get_if<Value::Inlines>()) {
    ast::Inlines out;
    out.reserve(in->inlines.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
      for (const auto& inline_ : in->inlines) out.push_back(inline_);
    }
    return Value::Inlines{std::move(out)};
  }
  // Kinds with nothing to repeat, such as a Bool or a Dict, come back unchanged.
  return left;
}

// The order of the tests decides the result kind. Blocks on either side turn the other side into
// blocks; after that, inlines on the left absorb the right. Arrays and dicts merge only with their
// own kind, so an array followed by inlines passes both tests and becomes inlines. Whatever
// remains is joined as text.
Value join(Value left, Value right) {
  if (auto* b = left.get_if<Value::Blocks>()) {
    ast::Blocks out = std::move(b->blocks);
    append_content(out, std::move(right).into_blocks());
    return Value::Blocks{std::move(out)};
  }
  if (right.is<Value::Blocks>()) {
    ast::Blocks out = std::move(left).into_blocks();
    append_content(out, std::move(right.get_if<Value::Blocks>()->blocks));
    return Value::Blocks{std::move(out)};
  }
  if (auto* in = left.get_if<Value::Inlines>()) {
    ast::Inlines out = std::move(in->inlines);
    for (auto& inline_ : std::move(right).into_inlines()) out.push_back(std::move(inline_));
    return Value::Inlines{std::move(out)};
  }
  auto* la = left.get_if<Value::Array>();
  auto* ra = right.get_if<Value::Array>();
  if (la && ra) {
    for (auto& item : ra->items) la->items.push_back(std::move(item));
    return left;
  }
  auto* ld = left.get_if<Value::Dict>();
  auto* rd = right.get_if<Value::Dict>();
  if (ld && rd) {
    DictWriter writer(ld->entries);
    for (auto& entry : rd->entries) writer.put(std::move(entry.key), std::move(entry.value));
    return left;
  }
  if (right.is<Value::Inlines>()) {
    ast::Inlines out = std::move(left).into_inlines();
    for (auto& inline_ : right.get_if<Value::Inlines>()->inlines) out.push_back(std::move(inline_));
    return Value::Inlines{std::move(out)};
  }
  return Value::Str{left.as_text() + right.as_text()};
}

}  // namespace

Value combine(Value left, Value right, char op) {
  if (const auto* a = left.get_if<Value::Int>()) {
    if (const auto* b = right.get_if<Value::Int>()) {
      if (auto result = exact(a->value, b->value, op)) return Value::Int{std::move(*result)};
    }
  }
  // Int pairs that the exact step turned down also arrive here.
  if (is_number(left) && is_number(right)) return arithmetic(left, right, op);
  // Only a number on the right repeats; with the number on the left, the pair goes on to join.
  if (op == '*' && is_number(right)) return repeat(std::move(left), *right.as_number());
  return join(std::move(left), std::move(right));
}

// A Number keeps its unit, and a value that is not numeric is returned as it came.
Value negate(Value value) {
  if (auto* i = value.get_if<Value::Int>()) return Value::Int{i->value.negated()};
  if (auto* n = value.get_if<Value::Number>()) n->value = -n->value;
  return value;
}

Ordering order(const Value& left, const Value& right) {
  auto x = left.as_number();
  auto y = right.as_number();
  // If either side has no number, both are compared as text, where "10" sorts before "9".
  if (x && y) {
    if (*x < *y) return Ordering::Less;
    if (*x > *y) return Ordering::Greater;
    return Ordering::Equal;
  }
  int c = left.as_text().compare(right.as_text());
  return c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
}

bool truth(const Value& value) {
  if (value.is<Value::None>()) return false;
  if (const auto* b = value.get_if<Value::Bool>()) return b->value;
  if (const auto* i = value.get_if<Value::Int>()) return !i->value.is_zero();
  // NaN differs from zero and so counts as true.
  if (const auto* n = value.get_if<Value::Number>()) return n->value != 0.0;
  return !value.as_text().empty();
}

}  // namespace velto_readers::typst
