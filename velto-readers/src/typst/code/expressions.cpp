// Code expressions below the keyword level: the precedence chain, operands,
// parenthesized expressions, argument lists and closures; and the
// evaluation budget every evaluation step is charged to.
#include <algorithm>
#include <cmath>

#include "velto-readers/src/typst/elements.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/operators.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

// With this many levels open, the next `enter_nesting` ends the evaluation, so deeply nested input
// stops with an error before the recursive calls grow without bound.
constexpr std::size_t kMaxNesting = 1024;
// Bounds the repeat count used in a cost estimate, so that the count always converts to an
// integer.
constexpr double kMaxRepeat = 1'048'576;

// A construct inside another: counted on the reading's nesting counter.
class Nested {
 public:
  // Entry can be refused, so a caller has to test `entered()` before it recurses.
  explicit Nested(Parser& p) : p_(p), entered_(p.enter_nesting()) {}
  ~Nested() {
    // A refused entry took no level; giving one back would let later constructs nest deeper than
    // the limit.
    if (entered_) p_.leave_nesting();
  }
  // A copy would give the same level back twice.
  Nested(const Nested&) = delete;
  Nested& operator=(const Nested&) = delete;
  bool entered() const { return entered_; }

 private:
  Parser& p_;
  bool entered_;
};

bool is_number(const Value& v) { return v.is<Value::Int>() || v.is<Value::Number>(); }

// What building a value of this size costs: text bytes, elements, entries,
// blocks or inlines.
std::uint64_t size_of(const Value& v) {
  if (const auto* s = v.get_if<Value::Str>()) return s->text.size();
  if (const auto* s = v.get_if<Value::Ident>()) return s->text.size();
  if (const auto* a = v.get_if<Value::Array>()) return a->items.size();
  if (const auto* d = v.get_if<Value::Dict>()) return d->entries.size();
  if (const auto* b = v.get_if<Value::Blocks>()) return b->blocks.size();
  if (const auto* i = v.get_if<Value::Inlines>()) return i->inlines.size();
  // Only the top level is counted: an array of three long strings is 3, an empty string is 0, and
  // numbers, booleans and none are 1.
  return 1;
}

// A sum that wrapped round would look cheap and get past `charge`, so it sticks at the maximum
// instead.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  // Dividing first finds the overflow before it happens; the zero test keeps the division defined.
  if (a != 0 && b > UINT64_MAX / a) return UINT64_MAX;
  return a * b;
}

// The values "in" searches: elements, characters, or entries as pairs.
std::vector<Value> iteration_items(const Value& v) {
  std::vector<Value> out;
  if (const auto* a = v.get_if<Value::Array>()) {
    out = a->items;
  } else if (const auto* s = v.get_if<Value::Str>()) {
    std::size_t i = 0;
    while (i < s->text.size()) {
      std::size_t n = 1;
      // The lead byte gives the length of the UTF-8 sequence: 0xC3 takes two bytes, 0xE2 three,
      // and ASCII or a stray continuation byte one. `substr` stops at the end of the text, so a
      // sequence cut short there yields the bytes that are left.
      auto lead = static_cast<unsigned char>(s->text[i]);
      if (lead >= 0xF0) n = 4;
      else if (lead >= 0xE0) n = 3;
      else if (lead >= 0xC0) n = 2;
      out.push_back(Value::Str{s->text.substr(i, n)});
      i += n;
    }
  } else if (const auto* d = v.get_if<Value::Dict>()) {
    for (const DictEntry& e : d->entries) {
      out.push_back(Value::Array{{Value::Str{e.key}, e.value.clone()}});
    }
  } else if (!v.is<Value::None>()) {
    // Any other value counts as a list of itself alone, while none gives an empty list.
    out.push_back(v.clone());
  }
  return out;
}

// Only looks ahead; the caller moves `pos` past a match.
bool starts_with(const Parser& p, std::u32string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (p.at(p.pos + i) != text[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<Value> iteration_values(const Value& v) { return iteration_items(v); }

// Takes the whole cost or nothing: with 5 steps left, 5 units succeed and leave 0, while 6 units
// record a failure. Once a failure is set every later charge is refused, so callers that ignore
// the result still stop at their next `failure` test or charge.
bool Parser::charge(std::uint64_t units) {
  if (failure) return false;
  if (units > steps_left) {
    fail_evaluation("steps");
    return false;
  }
  steps_left -= units;
  return true;
}

// Each call that returns true needs one `leave_nesting`, which `Nested` makes on every way out of
// a scope.
bool Parser::enter_nesting() {
  if (failure) return false;
  if (nesting >= kMaxNesting) {
    fail_evaluation("nesting");
    return false;
  }
  ++nesting;
  return true;
}

void Parser::fail_evaluation(const char* bound) {
  // The first failure is kept, so the error names the bound that was hit first.
  if (!failure) failure = velto_core::Error::evaluation_limit(bound);
}

// The cost is worked out from the operands and charged before `combine` runs, so an operation that
// is too dear never starts building its result.
Value Parser::combine_values(Value left, Value right, char op) {
  std::uint64_t cost = 1;
  const auto* a = left.get_if<Value::Int>();
  const auto* b = right.get_if<Value::Int>();
  if (a && b) {
    // Integers are charged by their limbs: 3 limbs and 2 limbs cost 4 + 3 = 7 to add but 4 * 3 =
    // 12 to multiply or divide. The added one keeps the cost above zero whatever the limb count.
    std::uint64_t x = a->value.limbs.size() + 1;
    std::uint64_t y = b->value.limbs.size() + 1;
    cost = (op == '*' || op == '/') ? saturating_mul(x, y) : x + y;
  } else if (op == '*' && is_number(right) && !is_number(left)) {
    double count = *right.as_number();
    // `std::clamp` passes NaN through, and converting NaN or an out-of-range double to an integer
    // is undefined, so both are ruled out here. A negative count costs as zero repeats.
    count = std::isnan(count) ? 0 : std::clamp(count, 0.0, kMaxRepeat);
    // Text repeats at a step a byte; an array or content copies every value
    // or node it holds at each repetition, each at the bulk rate (anything
    // else is not repeated).
    std::uint64_t each = 0;
    // A text of 3 bytes repeated 4 times costs 1 + 3 * 4 = 13 steps.
    if (left.is<Value::Str>()) each = size_of(left);
    else if (left.is<Value::Array>() || left.is<Value::Blocks>() || left.is<Value::Inlines>())
      each = saturating_mul(weight(left), kBulkSteps);
    cost = saturating_add(1, saturating_mul(each, static_cast<std::uint64_t>(count)));
  } else if (!(is_number(left) && is_number(right))) {
    // Joining costs the size of both sides. Two numbers that are not both integers skip this
    // branch and keep the cost of 1.
    cost = saturating_add(size_of(left), size_of(right));
  }
  if (!charge(cost)) return Value::None{};
  return combine(std::move(left), std::move(right), op);
}

// Loosest level of the chain: each operand is a whole `conjunction`, so `a or b and c` groups as
// `a or (b and c)`. A lone operand is returned unchanged, not turned into a boolean.
Value Parser::disjunction() {
  Value left = conjunction();
  while (!failure) {
    std::size_t save = pos;
    if (!eat_keyword(U"or")) {
      pos = save;
      break;
    }
    // Reading and evaluating are one pass, so the right side is evaluated even when the left
    // already decides the result; otherwise its text would be left unread.
    Value right = conjunction();
    left = Value::Bool{truth(left) || truth(right)};
  }
  return left;
}

Value Parser::conjunction() {
  Value left = comparison();
  while (!failure) {
    std::size_t save = pos;
    if (!eat_keyword(U"and")) {
      pos = save;
      break;
    }
    Value right = comparison();
    left = Value::Bool{truth(left) && truth(right)};
  }
  return left;
}

// Reads at most one operator, without a loop: after `1 < 2` a further `< 3` is left unread for the
// caller.
Value Parser::comparison() {
  Value left = sum();
  std::size_t after = pos;
  std::string op;
  if (eat_keyword(U"not")) {
    if (!eat_keyword(U"in")) {
      // A `not` without `in` after it is no operator here, so it is left in place.
      pos = after;
      return left;
    }
    op = "not in";
  } else {
    skip_argument_space();
    // The first match wins, so the two-character operators must come before `<` and `>`; otherwise
    // `<=` would be read as `<` and leave a `=` behind.
    static constexpr std::u32string_view kOperators[] = {U"==", U"!=", U"<=", U">=", U"<", U">", U"in"};
    for (std::u32string_view candidate : kOperators) {
      if (starts_with(*this, candidate)) {
        op = to_utf8(candidate);
        pos += candidate.size();
        break;
      }
    }
    if (op.empty()) {
      // The white space skipped in search of an operator is given back.
      pos = after;
      return left;
    }
  }
  skip_argument_space();
  Value right = sum();
  if (op == "in" || op == "not in") {
    bool found = false;
    if (const auto* dict = right.get_if<Value::Dict>()) {
      // A dictionary holds its keys.
      std::string key = left.as_text();
      if (!charge(saturating_add(dict->entries.size(), key.size()))) return Value::None{};
      for (const DictEntry& entry : dict->entries) found = found || entry.key == key;
    } else if (const auto* text = right.get_if<Value::Str>(); text && left.is<Value::Str>()) {
      // A string holds its substrings.
      if (!charge(saturating_add(text->text.size(), left.get_if<Value::Str>()->text.size()))) return Value::None{};
      const std::string& needle = left.get_if<Value::Str>()->text;
      // An empty needle is in every string, and is answered without a search.
      found = needle.empty() || regex::Pattern{needle, nullptr}.find(text->text, 0).has_value();
    } else if (!(is_number(left) && is_number(right))) {
      // Elements are matched by their text, so values of different types are equal here when their
      // texts are.
      std::string needle = left.as_text();
      std::vector<Value> items = iteration_items(right);
      if (!charge(saturating_add(items.size(), needle.size()))) return Value::None{};
      for (const Value& item : items) {
        if (item.as_text() == needle) {
          found = true;
          break;
        }
      }
    } else {
      return Value::Bool{false};
    }
    return Value::Bool{op == "in" ? found : !found};
  }
  const auto* a = left.get_if<Value::Int>();
  const auto* b = right.get_if<Value::Int>();
  // Two integers are compared exactly; as doubles, large neighbours above 2^53 could come out
  // equal.
  if (a && b) {
    auto c = a->value <=> b->value;
    Ordering o = c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal;
    return Value::Bool{ordered(o, op)};
  }
  if (is_number(left) && is_number(right)) {
    double x = *left.as_number();
    double y = *right.as_number();
    // `==` and `!=` allow a small absolute difference, so 0.1 + 0.2 equals 0.3, whereas the
    // ordering operators compare the doubles as they are.
    bool r = false;
    if (op == "<") r = x < y;
    else if (op == ">") r = x > y;
    else if (op == "<=") r = x <= y;
    else if (op == ">=") r = x >= y;
    else if (op == "==") r = std::abs(x - y) < 2.220446049250313e-16;
    else if (op == "!=") r = std::abs(x - y) >= 2.220446049250313e-16;
    return Value::Bool{r};
  }
  // All other pairs compare by their text, byte by byte, so the string "10" sorts before "9".
  std::string x = left.as_text();
  std::string y = right.as_text();
  if (!charge(saturating_add(x.size(), y.size()))) return Value::None{};
  int c = x.compare(y);
  return Value::Bool{ordered(c < 0 ? Ordering::Less : c > 0 ? Ordering::Greater : Ordering::Equal, op)};
}

// Groups from the left: `10 - 3 - 2` becomes 7, then 5.
Value Parser::sum() {
  Value left = product();
  while (!failure) {
    std::size_t save = pos;
    skip_argument_space();
    char32_t c = at(pos);
    // A minus is an operator only after a number; after anything else it ends the sum and stays
    // unread, whereas a plus is taken after every kind of value.
    if (c == U'+' || (c == U'-' && is_number(left))) {
      ++pos;
      skip_argument_space();
      Value right = product();
      left = combine_values(std::move(left), std::move(right), c == U'+' ? '+' : '-');
    } else {
      pos = save;
      break;
    }
  }
  return left;
}

Value Parser::product() {
  Value left = negation();
  while (!failure) {
    std::size_t save = pos;
    skip_argument_space();
    char32_t c = at(pos);
    // After a value of another kind, such as none or a dictionary, `*` and `/` are not consumed
    // and stay in the text.
    bool operand_kind = is_number(left) || left.is<Value::Str>() || left.is<Value::Array>() ||
                        left.is<Value::Blocks>() || left.is<Value::Inlines>();
    if ((c == U'*' || c == U'/') && operand_kind) {
      ++pos;
      skip_argument_space();
      Value right = negation();
      left = combine_values(std::move(left), std::move(right), c == U'*' ? '*' : '/');
    } else {
      pos = save;
      break;
    }
  }
  return left;
}

Value Parser::negation() {
  std::size_t save = pos;
  if (eat_keyword(U"not")) {
    // Each `not` in a row recurses and holds a level, so a long run of them ends at the nesting
    // bound.
    Nested nested(*this);
    if (!nested.entered()) return Value::None{};
    return Value::Bool{!truth(negation())};
  }
  pos = save;
  return method_chain(primary_expression(), std::nullopt);
}

// The first character picks the kind of operand. One that starts none gives none and leaves `pos`
// where it was, which is how `arguments` can tell that nothing was read.
Value Parser::primary_expression() {
  // An operand costs 2 steps and the code points of its literal.
  if (at_end() || !charge(2)) return Value::None{};
  char32_t c = chars[pos];
  std::size_t start = pos;
  if (c == U'"') {
    Value v = string_literal();
    // A literal's length is known only after it is read, so it is charged afterwards; if the steps
    // run out, the value is still returned but the failure is set.
    charge(pos - start);
    return v;
  }
  if (c == U'(') return parenthesized();
  if (c == U'-') {
    ++pos;
    Nested nested(*this);
    if (!nested.entered()) return Value::None{};
    // A number right after the minus is negated before the caller's method chain applies to it.
    // For other operands the chain is read first, so `-x.f()` negates what `f` gives.
    if (at(pos) == U'.' || markup::is_digit(at(pos))) {
      Value v = number_literal();
      charge(pos - start);
      return negate(std::move(v));
    }
    return negate(method_chain(primary_expression(), std::nullopt));
  }
  if (c == U'.' || markup::is_digit(c)) {
    Value v = number_literal();
    charge(pos - start);
    return v;
  }
  if (c == U'<') {
    if (auto name = label()) return Value::Label{std::move(*name)};
    return Value::None{};
  }
  if (c == U'[') {
    Nested nested(*this);
    if (!nested.entered()) return Value::None{};
    ast::Blocks blocks = content_block();
    charge(pos - start);
    return Value::Blocks{std::move(blocks)};
  }
  if (c == U'`') return raw_value();
  if (c == U'$') {
    // An equation as a value, in arguments as in markup.
    if (auto formula = math_literal()) {
      ast::Inlines out;
      out.push_back(std::move(*formula));
      return Value::Inlines{std::move(out)};
    }
    // Steps over a dollar sign that opens no equation, so that reading moves on.
    ++pos;
    return Value::None{};
  }
  if (c == U'{') return code_block();
  if (markup::is_identifier_start(c)) return identifier_expression();
  return Value::None{};
}

Value Parser::raw_value() {
  std::size_t start = pos;
  // The ticks are counted before `raw_span` reads the span, because their number decides between a
  // block and inline code.
  std::size_t ticks = 0;
  while (at(pos + ticks) == U'`') ++ticks;
  auto [language, text] = raw_span();
  charge(pos - start);
  if (ticks >= 3) {
    ast::Blocks out;
    // Qualified because the member `code_block`, which reads a braced block, would otherwise hide
    // the free function.
    out.push_back(typst::code_block(language, std::move(text)));
    return Value::Blocks{std::move(out)};
  }
  // Inline code has no place for the language here, so it is dropped.
  ast::Inlines out;
  out.push_back(ast::Code{ast::Attr{}, std::move(text)});
  return Value::Inlines{std::move(out)};
}

// `line_mode` holds for this expression only, and `arguments` switches it off again inside its
// brackets.
Value Parser::line_expression() {
  bool saved = line_mode;
  line_mode = true;
  Value v = argument_value();
  line_mode = saved;
  return v;
}

Value Parser::argument_value() {
  // A closure is tried first because its parameters start like an ordinary name or parenthesis;
  // when no arrow follows, `pos` has not moved and `disjunction` reads the same text.
  if (auto closure = closure_argument()) return Value::Func{{}, std::move(*closure)};
  return disjunction();
}

// The content decides the kind: `(1)` is 1 itself, `(1,)` an array of one, `()` an empty array,
// `(:)` an empty dictionary and `(a: 1)` a dictionary.
Value Parser::parenthesized() {
  std::size_t start = pos;
  auto [found, close] = balanced(U'(', U')');
  if (!found) {
    ++pos;
    return Value::None{};
  }
  std::vector<Arg> args = arguments(start + 1, close);
  pos = close + 1;
  bool any_named = std::any_of(args.begin(), args.end(), [](const Arg& a) { return a.name.has_value(); });
  if (any_named) {
    Value::Dict dict;
    DictWriter writer(dict.entries);
    for (Arg& arg : args) {
      // One named entry makes the whole a dictionary, and positional values beside it are dropped:
      // `(a: 1, 2)` holds only `a`.
      if (arg.name) writer.put(std::move(*arg.name), std::move(arg.get()));
    }
    return dict;
  }
  // A lone colon or a trailing comma leaves no trace in `args`, so the trimmed source text is
  // examined for them.
  std::size_t first = start + 1;
  std::size_t last = close;
  while (first < last && markup::is_white(chars[first])) ++first;
  while (last > first && markup::is_white(chars[last - 1])) --last;
  if (last == first + 1 && chars[first] == U':') return Value::Dict{};
  std::vector<Value> items;
  for (Arg& arg : args) items.push_back(std::move(arg.get()));
  if (last > first && chars[last - 1] == U',') return Value::Array{std::move(items)};
  if (items.size() == 1) return std::move(items.front());
  return Value::Array{std::move(items)};
}

// Evaluates the items between `start` and `stop` by narrowing the parser to that range, then puts
// `pos`, `end` and `line_mode` back. The caller has to move past the closing bracket itself.
std::vector<Arg> Parser::arguments(std::size_t start, std::size_t stop) {
  std::vector<Arg> out;
  Nested nested(*this);
  if (!nested.entered()) return out;
  std::size_t saved_pos = pos;
  std::size_t saved_end = end;
  bool saved_mode = line_mode;
  line_mode = false;
  pos = start;
  // The smaller bound wins, so a list can't read beyond the range that encloses it.
  end = std::min(end, stop);
  skip_argument_space();
  while (!at_end()) {
    std::size_t item_start = pos;
    if (at(pos) == U'.' && at(pos + 1) == U'.') {
      pos += 2;
      Value v = argument_value();
      if (auto* a = v.get_if<Value::Array>()) {
        // A spread array adds its elements as positional arguments, and a spread dictionary adds
        // its entries as named ones.
        for (Value& item : a->items) out.emplace_back(std::nullopt, std::move(item));
      } else if (auto* d = v.get_if<Value::Dict>()) {
        for (DictEntry& e : d->entries) out.emplace_back(std::move(e.key), std::move(e.value));
      } else {
        out.emplace_back(std::nullopt, std::move(v));
      }
    } else {
      std::optional<std::string> name;
      // Looks ahead without moving: a run of identifier characters is a name only if a colon
      // follows at once, otherwise it is read again as part of the value.
      std::size_t i = pos;
      while (i < limit() && markup::is_identifier_char(chars[i])) ++i;
      if (i > pos && at(i) == U':') {
        name = slice(pos, i);
        pos = i + 1;
        skip_argument_space();
      }
      std::size_t value_start = pos;
      Value v = argument_value();
      // `none` written as an argument is a value like any other; only an
      // argument that read nothing is left out.
      if (name || pos > value_start) out.emplace_back(std::move(name), std::move(v));
    }
    // The extra unit makes even an empty item between two commas cost a step.
    charge(pos - item_start + 1);
    skip_argument_space();
    // Anything but a comma ends the list, and the rest of the range is not read.
    if (at(pos) != U',') break;
    ++pos;
    skip_argument_space();
  }
  pos = saved_pos;
  end = saved_end;
  line_mode = saved_mode;
  return out;
}

// Splits the text at its top-level commas without evaluating anything; a default is kept as a
// range of `chars`. For `x, y: (1, 2)` the comma inside the parentheses is at level 1, so the
// result is `x`, and `y` with the range of ` (1, 2)`.
std::vector<Parameter> Parser::parameters(std::size_t start, std::size_t stop) {
  std::vector<Parameter> out;
  stop = std::min(stop, chars.size());
  charge(stop > start ? stop - start : 0);
  // Past white space and comments from `i`, before `to`.
  auto past_comments = [&](std::size_t i, std::size_t to) {
    while (i < to) {
      if (markup::is_white(chars[i])) {
        ++i;
      } else if (chars[i] == U'/' && i + 1 < to && chars[i + 1] == U'/') {
        while (i < to && chars[i] != U'\n') ++i;
      } else if (chars[i] == U'/' && i + 1 < to && chars[i + 1] == U'*') {
        std::size_t close = i + 2;
        while (close + 1 < to && !(chars[close] == U'*' && chars[close + 1] == U'/')) ++close;
        i = std::min(to, close + 2);
      } else {
        break;
      }
    }
    return i;
  };
  auto piece = [&](std::size_t from, std::size_t to) {
    std::size_t i = past_comments(from, to);
    Parameter p;
    if (i + 1 < to && chars[i] == U'.' && chars[i + 1] == U'.') {
      p.spread = true;
      i += 2;
    }
    std::size_t name_start = i;
    while (i < to && markup::is_identifier_char(chars[i])) ++i;
    // A piece with no name, such as a bare `..` or a parenthesized pattern, adds no parameter.
    if (i == name_start) return;
    p.name = slice(name_start, i);
    while (i < to && markup::is_white(chars[i])) ++i;
    if (i < to && chars[i] == U':') p.default_range = std::make_pair(i + 1, to);
    out.push_back(std::move(p));
  };
  std::size_t level = 0;
  bool in_string = false;
  std::size_t from = start;
  for (std::size_t i = start; i < stop; ++i) {
    char32_t c = chars[i];
    if (in_string) {
      // Skips the escaped character, so `\"` does not end the string.
      if (c == U'\\') ++i;
      else if (c == U'"') in_string = false;
      continue;
    }
    if (c == U'/' && i + 1 < stop && (chars[i + 1] == U'/' || chars[i + 1] == U'*')) {
      // Less one because the loop adds it back; a comment is at least two characters long, so `i`
      // still moves forward.
      i = past_comments(i, stop) - 1;
    } else if (c == U'"') {
      in_string = true;
    } else if (c == U'(' || c == U'[' || c == U'{') {
      ++level;
    } else if (c == U')' || c == U']' || c == U'}') {
      // A stray closing bracket must not take the unsigned level below zero, or no later comma
      // would split.
      if (level > 0) --level;
    } else if (c == U',' && level == 0) {
      if (from < i) piece(from, i);
      from = i + 1;
    }
  }
  // The last parameter has no comma after it; after a trailing comma this range is empty and adds
  // nothing.
  if (from < stop) piece(from, stop);
  return out;
}

// Returns nothing, with `pos` unchanged, unless an arrow follows the parameters; on success `pos`
// is at the start of the body.
std::optional<std::vector<Parameter>> Parser::closure_parameters() {
  std::size_t start = pos;
  std::vector<Parameter> params;
  if (at(pos) == U'(') {
    auto [found, close] = balanced(U'(', U')');
    if (!found) return std::nullopt;
    // The list is split only once the arrow is known to follow it, so that
    // nested parentheses are not scanned once per level.
    std::size_t after = close + 1;
    while (after < limit() && markup::is_space_or_tab(chars[after])) ++after;
    if (!(at(after) == U'=' && at(after + 1) == U'>')) return std::nullopt;
    params = parameters(pos + 1, close);
    pos = close + 1;
  } else {
    // The name is read only once the arrow is known to follow it.
    std::size_t after = pos;
    while (after < limit() && markup::is_identifier_char(chars[after])) ++after;
    if (after == pos) return std::nullopt;
    std::size_t arrow = after;
    while (arrow < limit() && markup::is_space_or_tab(chars[arrow])) ++arrow;
    if (!(at(arrow) == U'=' && at(arrow + 1) == U'>')) return std::nullopt;
    params.push_back(Parameter{read_identifier(), std::nullopt, false});
  }
  skip_spaces();
  if (!(at(pos) == U'=' && at(pos + 1) == U'>')) {
    pos = start;
    return std::nullopt;
  }
  pos += 2;
  skip_spaces();
  return params;
}

// The body is only scanned, not evaluated, and is recorded as a range of `chars`. It ends at a
// comma or closing bracket outside its own brackets: in `x => (x, 1), 2` it is `(x, 1)`.
std::optional<Closure> Parser::closure_argument() {
  auto params = closure_parameters();
  if (!params) return std::nullopt;
  std::size_t body_start = pos;
  std::size_t level = 0;
  while (!at_end()) {
    char32_t c = chars[pos];
    if (c == U'"') {
      ++pos;
      while (!at_end() && chars[pos] != U'"') pos += chars[pos] == U'\\' ? 2 : 1;
      if (!at_end()) ++pos;
      continue;
    }
    if (c == U'(' || c == U'[' || c == U'{') {
      ++level;
    } else if (c == U')' || c == U']' || c == U'}') {
      // This bracket closes the enclosing list, so it is left for the caller.
      if (level == 0) break;
      --level;
    } else if (c == U',' && level == 0) {
      break;
    }
    ++pos;
  }
  // An escape at the very end of a string steps two characters and can overshoot the limit.
  pos = std::min(pos, limit());
  charge(pos - body_start);
  return Closure{std::move(*params), body_start, pos};
}

bool Parser::closure_definition(const std::string& name) {
  auto params = closure_parameters();
  if (!params) return false;
  std::size_t body_start = pos;
  skip_body();
  // A later definition under the same name replaces the earlier one. Without a name the body is
  // still skipped but nothing is stored.
  if (!name.empty()) functions.insert_or_assign(name, Function{std::move(*params), body_start, pos});
  return true;
}

// Moves `pos` past a function body without evaluating it; `closure_definition` takes the resulting
// position as the body's end.
void Parser::skip_body() {
  std::size_t start = pos;
  char32_t c = at(pos);
  if (c == U'[' || c == U'{') {
    auto [found, close] = balanced(c, c == U'[' ? U']' : U'}');
    if (found) {
      pos = close + 1;
    } else {
      // Without a matching bracket the body is taken to end with the line.
      skip_to_line_end();
    }
    charge(pos - start);
    return;
  }
  // The expression ends with its line, except inside brackets, which may
  // hold line breaks.
  while (!at_end()) {
    char32_t d = chars[pos];
    if (d == U'\n' || d == U';') break;
    if (d == U'"') {
      ++pos;
      while (!at_end() && chars[pos] != U'"') pos += chars[pos] == U'\\' ? 2 : 1;
      if (!at_end()) ++pos;
      continue;
    }
    if (d == U'(' || d == U'[' || d == U'{') {
      auto [found, close] = balanced(d, d == U'(' ? U')' : d == U'[' ? U']' : U'}');
      // An opening bracket without a match ends the body just before it.
      if (!found) break;
      pos = close + 1;
      continue;
    }
    // A closing bracket met here belongs to an enclosing construct, so the body stops in front of
    // it.
    if (d == U')' || d == U']' || d == U'}') break;
    ++pos;
  }
  pos = std::min(pos, limit());
  charge(pos - start);
}

}  // namespace velto_readers::typst
