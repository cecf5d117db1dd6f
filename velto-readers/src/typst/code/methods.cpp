// Method chains, field access, and the methods of arrays and dictionaries.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/typst/code/methods.hpp"
#include "velto-readers/src/typst/content.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/operators.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

// Evaluates chains of `.name` links on a value, where a link is a field or a method call.
// method_chain reads each link and hands calls to apply_method, which tries the methods that
// change an array or dictionary, then call_method, mainly for those taking a function, then
// method_value. A change reaches a variable either through mutate_in_place, which works on the
// binding itself, or through method_chain, which writes its receiver back. Work is paid for
// through `charge`, and loops that call functions stop once `failure` is set, so their results may
// then be partial.
std::vector<Value> iteration_values(const Value& v);

namespace {

constexpr std::size_t kMaxRange = 1'048'576;

// The pointers reach into the arguments themselves, so `args` must outlive the result and not be
// changed while it is used.
std::vector<const Value*> positionals(const std::vector<Arg>& args) {
  std::vector<const Value*> out;
  for (const Arg& a : args) {
    if (!a.name) out.push_back(&a.get());
  }
  return out;
}

// Clamps before the cast, so a count above the signed 64-bit maximum becomes that maximum rather
// than a negative number.
Value int_value(std::uint64_t n) {
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return Value::Int{Integer(static_cast<std::int64_t>(std::min(n, kMax)))};
}

// An array index for "insert" and "remove": none for a value that is no
// number.
std::optional<std::size_t> array_index(const Value* v, std::size_t n) {
  if (!v || !(v->is<Value::Int>() || v->is<Value::Number>())) return std::nullopt;
  // The dereference relies on the kind test above, which lets through numeric values only.
  double d = *v->as_number();
  // Clamped to n, one past the last item: "insert" appends there, while "remove" treats it as no
  // item.
  if (d >= 0) return static_cast<std::size_t>(std::min<std::uint64_t>(n, methods::saturate(d)));
  // Negative indexes count from the end: with n = 5, -2 gives 3 and -9 gives 0. NaN fails the test
  // above, arrives here with m = 0, and gives n.
  std::uint64_t m = std::isnan(d) ? 0 : methods::saturate(-d);
  return m <= n ? n - m : 0;
}

// Copies of the non-array leaves in depth-first order, from a work list.
void flatten_into(std::vector<Value> values, std::vector<Value>& out) {
  // Each entry pairs a list with the position of its next item. An explicit stack keeps the depth
  // of the walk independent of the call stack: `(1, (2, 3))` puts out 1, suspends the outer list,
  // then puts out 2 and 3.
  std::vector<std::pair<std::vector<Value>, std::size_t>> stack;
  stack.emplace_back(std::move(values), 0);
  while (!stack.empty()) {
    auto& [items, next] = stack.back();
    if (next == items.size()) {
      stack.pop_back();
      continue;
    }
    // The item is moved out and `next` advanced before anything is pushed, because growing the
    // stack invalidates both references into its top entry.
    Value item = std::move(items[next++]);
    if (auto* a = item.get_if<Value::Array>()) {
      stack.emplace_back(std::move(a->items), 0);
    } else {
      out.push_back(std::move(item));
    }
  }
}

// An empty result means the block has no such field, which method_chain takes as the sign to try a
// bracketed argument or end the chain.
std::optional<Value> block_field(const ast::Block& block, const std::string& name) {
  const auto* code = std::get_if<ast::CodeBlock>(&block);
  if (name == "text") {
    if (code) return Value::Str{code->text};
    // The plain-text conversion works on inlines, so a block other than code is first wrapped in a
    // list of one and converted.
    ast::Blocks one;
    one.push_back(block);
    return Value::Str{ast::to_plain_text(blocks_to_inlines(std::move(one)))};
  }
  if (code && name == "lang") {
    if (code->attr->classes.empty()) return std::nullopt;
    return Value::Str{code->attr->classes.front()};
  }
  if (code && name == "block") return Value::Bool{true};
  if (name == "body") {
    if (const auto* b = std::get_if<ast::Plain>(&block)) return Value::Inlines{b->content};
    if (const auto* b = std::get_if<ast::Para>(&block)) return Value::Inlines{b->content};
    if (const auto* b = std::get_if<ast::Header>(&block)) return Value::Inlines{b->content};
    if (const auto* b = std::get_if<ast::BlockQuote>(&block)) return Value::Blocks{b->content};
    if (const auto* b = std::get_if<ast::Div>(&block)) return Value::Blocks{b->content};
    if (const auto* b = std::get_if<ast::Figure>(&block)) return Value::Blocks{b->content};
  }
  if (name == "caption") {
    if (const auto* b = std::get_if<ast::Figure>(&block)) return Value::Blocks{b->caption->blocks};
  }
  if (name == "level" || name == "depth") {
    if (const auto* b = std::get_if<ast::Header>(&block)) return Value::Int{Integer(b->level)};
  }
  return std::nullopt;
}

std::optional<Value> inline_field(const ast::Inlines& inlines, const std::string& name) {
  // The text is defined for a run of any length. The fields below describe one element, so they
  // need exactly one inline.
  if (name == "text") return Value::Str{ast::to_plain_text(inlines)};
  if (inlines.size() != 1) return std::nullopt;
  const ast::Inline& x = inlines.front();
  if (name == "body") {
    if (const ast::Inlines* children = inline_children(x)) return Value::Inlines{*children};
  }
  if (name == "dest" || name == "url") {
    if (const auto* l = std::get_if<ast::Link>(&x)) return Value::Str{l->target()->url};
    if (const auto* i = std::get_if<ast::Image>(&x)) return Value::Str{i->target()->url};
  }
  if (const auto* c = std::get_if<ast::Code>(&x)) {
    if (name == "lang" && !c->attr->classes.empty()) return Value::Str{c->attr->classes.front()};
    if (name == "block") return Value::Bool{false};
  }
  return std::nullopt;
}

}  // namespace

namespace methods {

std::uint64_t saturate(double d) {
  // Written as a negation so that NaN, for which every comparison is false, also gives 0.
  if (!(d > 0)) return 0;
  // As a double this constant rounds to 2^64, the first value that does not fit. It must be caught
  // here, since casting an out-of-range double is undefined.
  if (d >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(d);
}

// A named `count` takes precedence over a second positional argument. With n = 5, a start of -3
// becomes 2, and `count: 2` then gives (2, 4).
std::pair<std::size_t, std::size_t> slice_bounds(const std::vector<Arg>& args, std::size_t n) {
  auto position = [n](const Value& v) -> std::size_t {
    double d = *v.as_number();
    if (d >= 0) return static_cast<std::size_t>(std::min<std::uint64_t>(n, saturate(d)));
    std::uint64_t m = std::isnan(d) ? 0 : saturate(-d);
    return m > n ? 0 : n - m;
  };
  auto is_number = [](const Value* v) { return v && (v->is<Value::Int>() || v->is<Value::Number>()); };
  auto pos = positionals(args);
  const Value* p1 = pos.size() > 0 ? pos[0] : nullptr;
  const Value* p2 = pos.size() > 1 ? pos[1] : nullptr;
  std::size_t start = is_number(p1) ? position(*p1) : 0;
  std::size_t end = n;
  if (const Value* count = named(args, "count")) {
    // A count that is no number leaves the slice empty.
    end = start;
    if (is_number(count)) {
      std::uint64_t c = saturate(*count->as_number());
      // Compared against the room left, n - start, because start + c could overflow for a
      // saturated count.
      end = c > n - start ? n : start + static_cast<std::size_t>(c);
    }
  } else if (is_number(p2)) {
    end = position(*p2);
  }
  // An end before the start is raised to it, which gives an empty slice and keeps start <= end for
  // callers that index with the pair.
  return {start, std::max(start, end)};
}

// Positional arguments that are not ints are passed over. One int is the stop, two are start and
// stop, and a third is the step unless a named int `step` is given. The stop is exclusive: from 5
// to 0 by -2 gives 5, 3, 1.
Value range_values(Parser& p, const std::vector<Arg>& args) {
  std::vector<const Integer*> ints;
  for (const Value* v : positionals(args)) {
    if (const auto* i = v->get_if<Value::Int>()) ints.push_back(&i->value);
  }
  Value::Array out;
  if (ints.empty()) return out;
  Integer start = ints.size() == 1 ? Integer(0) : *ints[0];
  Integer stop = ints.size() == 1 ? *ints[0] : *ints[1];
  Integer step(1);
  const Value* named_step = named(args, "step");
  if (named_step && named_step->is<Value::Int>()) {
    step = named_step->get_if<Value::Int>()->value;
  } else if (ints.size() > 2) {
    step = *ints[2];
  }
  // A zero step would never reach the stop and would repeat the start until the cap.
  if (step.is_zero()) return out;
  // The sign of the step picks the comparison, so a step pointing away from the stop gives an
  // empty array.
  bool up = !step.negative;
  for (Integer at = start; out.items.size() < kMaxRange && (up ? at < stop : at > stop); at = at.add(step)) {
    // The cap bounds the walk; each value costs one step.
    if (!p.charge(1)) break;
    out.items.push_back(Value::Int{at});
  }
  return out;
}

// Returns copies, leaving `value` intact. For a dictionary the first entry with the key wins;
// content made of several blocks has no fields at all.
std::optional<Value> field_value(const Value& value, const std::string& name) {
  if (value.is<Value::Str>()) {
    if (name == "text") return value.clone();
    return std::nullopt;
  }
  if (const auto* d = value.get_if<Value::Dict>()) {
    for (const DictEntry& e : d->entries) {
      if (e.key == name) return e.value.clone();
    }
    return std::nullopt;
  }
  if (const auto* b = value.get_if<Value::Blocks>()) {
    if (b->blocks.size() != 1) return std::nullopt;
    return block_field(b->blocks.front(), name);
  }
  if (const auto* i = value.get_if<Value::Inlines>()) return inline_field(i->inlines, name);
  return std::nullopt;
}

}  // namespace methods

Value Parser::method_chain(Value receiver, const std::optional<std::string>& variable) {
  // Counts the links already applied, so that a change can be told to concern the variable's own
  // value rather than an intermediate result.
  std::size_t links = 0;
  while (!failure) {
    // Among a code block's statements a line may begin with `.method`.
    std::size_t dot = pos;
    if (code_mode && !line_mode) {
      while (markup::is_white(at(dot))) ++dot;
    }
    // A dot must be followed by an identifier start, so `.5` ends the chain. Because `dot` ran
    // ahead on its own, `pos` still stands before any skipped whitespace.
    if (at(dot) != U'.' || !markup::is_identifier_start(at(dot + 1))) break;
    pos = dot;
    ++pos;
    std::string name = read_identifier();
    if (!charge(pos - dot)) break;
    std::optional<std::vector<Arg>> args;
    if (at(pos) == U'(') {
      // Without a matching parenthesis `args` stays empty, and the link is tried as a field with
      // the cursor still on the `(`.
      auto [found, close] = balanced(U'(', U')');
      if (found) {
        args = arguments(pos + 1, close);
        pos = close + 1;
      }
    }
    std::optional<Value> field;
    // The field is looked up before a bracket is considered. If it exists, a following `[` is not
    // an argument of this link and is left for the loop after the chain.
    if (!args) field = methods::field_value(receiver, name);
    // A method may take its content argument in brackets (`items.join[, ]`).
    if (!args && !field && at(pos) == U'[') args = content_arguments();
    if (args) {
      bool changed = false;
      Value result = apply_method(receiver, name, std::move(*args), changed);
      // Only the first link works on the variable's value; later receivers are temporaries. The
      // write must come before `receiver` is overwritten with the result, since it moves the
      // changed value into the binding.
      if (changed && links == 0 && variable) write_binding(*variable, std::move(receiver));
      receiver = std::move(result);
      ++links;
      continue;
    }
    if (!field) {
      // Neither a call nor a known field, so the name is given back from its dot onward for the
      // caller to read.
      pos = dot;
      break;
    }
    if (!charge(weight(*field))) break;
    receiver = std::move(*field);
    ++links;
  }
  // A trailing content block calls a function value, or the function a name
  // names (`(strong)[x]`, a field link).
  while (at(pos) == U'[' && !failure) {
    // Tested anew on each turn, as the previous call may have returned something that cannot be
    // called. `f[a][b]` calls the result of `f[a]` with the second block.
    const auto* f = receiver.get_if<Value::Func>();
    const auto* ident = receiver.get_if<Value::Ident>();
    if (!f && !ident) break;
    std::size_t block_start = pos;
    if (!enter_nesting()) break;
    ast::Blocks blocks = content_block();
    // Pairs with enter_nesting above and has to run on the way out, or the depth count would keep
    // growing.
    leave_nesting();
    charge(pos - block_start);
    std::vector<Arg> args;
    args.emplace_back(std::nullopt, Value::Blocks{std::move(blocks)});
    if (f) {
      // Copied out of the receiver, which the result then replaces.
      Value::Func callee = *f;
      receiver = invoke(callee.callee, callee.args, std::move(args));
    } else {
      std::string built_in = ident->text;
      receiver = invoke(Callee{built_in}, {}, std::move(args));
    }
  }
  return receiver;
}

// Runs a changing method directly on the stored binding, so a push does not copy the whole array.
// An empty result means nothing was consumed: the cursor is back on the dot and the arguments have
// not been evaluated, so the caller can still take the ordinary path.
std::optional<Value> Parser::mutate_in_place(const std::string& variable) {
  std::size_t dot = pos;
  if (at(pos) != U'.' || !markup::is_identifier_start(at(pos + 1))) return std::nullopt;
  ++pos;
  std::string name = read_identifier();
  bool mutating = name == "push" || name == "pop" || name == "insert" || name == "remove";
  auto bound = bindings.find(variable);
  // A dictionary qualifies only for "insert" and "remove", matching the methods apply_method
  // implements for each kind.
  bool fits = bound != bindings.end() &&
              (bound->second.is<Value::Array>() || (bound->second.is<Value::Dict>() && (name == "insert" || name == "remove")));
  if (!mutating || !fits || at(pos) != U'(') {
    pos = dot;
    return std::nullopt;
  }
  auto [found, close] = balanced(U'(', U')');
  if (!found) {
    pos = dot;
    return std::nullopt;
  }
  charge(pos - dot);
  std::vector<Arg> args = arguments(pos + 1, close);
  pos = close + 1;
  // The arguments may have rebound the name.
  bound = bindings.find(variable);
  // The cursor is already past the call, so this returns a value rather than the empty result that
  // would ask the caller to read the text again.
  if (bound == bindings.end() || failure) return Value::None{};
  // An open `while` iteration learns that the binding changed from the
  // method itself, noting it as changed (no value before: never the same as
  // one after) rather than copying the value before the call: a copy at each
  // iteration of a loop that pushes onto an array made it quadratic.
  bool changed = false;
  Value result = apply_method(bound->second, name, std::move(args), changed);
  // try_emplace keeps an entry that the open iteration already holds for this variable.
  if (changed && !watches.empty()) watches.back().try_emplace(variable, std::nullopt);
  return result;
}

// The bridge from array methods to user callbacks: the values become unnamed arguments. A missing
// or uncallable function, or an earlier failure, gives None instead of a call.
Value Parser::apply(const Value* function, std::vector<Value> args) {
  if (!function || failure) return Value::None{};
  const auto* f = function->get_if<Value::Func>();
  // A function passed by its name (`str`, `calc.odd`, a user function) is
  // called by that name.
  const auto* ident = function->get_if<Value::Ident>();
  if (!f && !ident) return Value::None{};
  std::vector<Arg> list;
  for (Value& v : args) list.emplace_back(std::nullopt, std::move(v));
  if (ident) return invoke(Callee{ident->text}, {}, std::move(list));
  Value::Func callee = *f;
  return invoke(callee.callee, callee.args, std::move(list));
}

// `changed` reports that a changing method ran, not that the contents differ: "pop" on an empty
// array sets it too. Each of those methods returns before the calls at the end, which may move
// items out of the receiver.
Value Parser::apply_method(Value& receiver, const std::string& name, std::vector<Arg> args, bool& changed) {
  auto pos_args = positionals(args);
  // Clones argument i, with None standing in for a missing one, so `push()` appends None.
  auto nth = [&](std::size_t i) -> Value { return i < pos_args.size() ? pos_args[i]->clone() : Value::None{}; };
  if (auto* a = receiver.get_if<Value::Array>()) {
    auto& items = a->items;
    if (name == "pop") {
      changed = true;
      if (items.empty()) return Value::None{};
      Value last = std::move(items.back());
      items.pop_back();
      return last;
    }
    if (name == "push") {
      changed = true;
      items.push_back(nth(0));
      return Value::None{};
    }
    if (name == "insert") {
      changed = true;
      if (pos_args.empty()) {
        items.emplace_back(Value::None{});
      } else {
        // An index that is no number appends. With three items, -1 resolves to 2 and inserts
        // before the last one.
        std::size_t at = array_index(pos_args[0], items.size()).value_or(items.size());
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), pos_args.size() > 1 ? nth(1) : Value::None{});
      }
      return Value::None{};
    }
    if (name == "remove") {
      changed = true;
      auto at = array_index(pos_args.empty() ? nullptr : pos_args[0], items.size());
      // The clamp in array_index turns any index past the end into the size, so this test also
      // covers an empty array.
      if (!at || *at >= items.size()) return Value::None{};
      Value removed = std::move(items[*at]);
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(*at));
      return removed;
    }
  } else if (auto* d = receiver.get_if<Value::Dict>(); d && (name == "insert" || name == "remove")) {
    auto& entries = d->entries;
    // Keys are held as text, so an argument of another kind is converted first.
    std::string key = nth(0).as_text();
    auto same = std::find_if(entries.begin(), entries.end(), [&](const DictEntry& e) { return e.key == key; });
    if (name == "insert") {
      changed = true;
      Value value = nth(1);
      if (same != entries.end()) {
        // Overwriting keeps the entry's place, while a new key goes to the end, so entries stay in
        // the order of first insertion.
        same->value = std::move(value);
      } else {
        entries.push_back(DictEntry{key, std::move(value)});
      }
      return Value::None{};
    }
    if (name == "remove") {
      changed = true;
      if (same == entries.end()) {
        // The named `default` is used only when the key is absent.
        const Value* fallback = named(args, "default");
        return fallback ? fallback->clone() : Value::None{};
      }
      Value removed = std::move(same->value);
      entries.erase(same);
      return removed;
    }
  }
  // call_method returns empty only before it has touched the receiver, so the value can still be
  // moved whole into method_value.
  if (auto result = call_method(receiver, name, args)) return std::move(*result);
  return method_value(std::move(receiver), name, args);
}

// May move items out of `receiver`, so on a result the caller must treat the receiver as spent. An
// empty result means the name or the kind did not match.
std::optional<Value> Parser::call_method(Value& receiver, const std::string& name, std::vector<Arg>& args) {
  auto pos_args = positionals(args);
  const Value* f = pos_args.empty() ? nullptr : pos_args[0];
  auto* array = receiver.get_if<Value::Array>();
  if (name == "with") {
    auto* fn = receiver.get_if<Value::Func>();
    if (!fn) return std::nullopt;
    // Works on a copy: the new arguments are appended after those already bound, and the original
    // function keeps its own list.
    Value::Func out = *fn;
    for (const Arg& a : args) out.args.push_back(a);
    return Value(std::move(out));
  }
  if (!array) return std::nullopt;
  auto& items = array->items;
  if (name == "map") {
    Value::Array out;
    for (const Value& item : items) {
      // A failure inside a callback ends the loop with a shorter result instead of running the
      // remaining calls.
      if (failure) break;
      out.items.push_back(apply(f, {item.clone()}));
    }
    return Value(std::move(out));
  }
  if (name == "filter") {
    Value::Array out;
    for (Value& item : items) {
      if (failure) break;
      // The callback receives a clone, which leaves the original to be moved into the result if it
      // passes.
      if (truth(apply(f, {item.clone()}))) out.items.push_back(std::move(item));
    }
    return Value(std::move(out));
  }
  if (name == "find" || name == "position") {
    for (std::size_t i = 0; i < items.size() && !failure; ++i) {
      if (truth(apply(f, {items[i].clone()}))) {
        // The first match ends the search: "find" yields the item itself, "position" its
        // zero-based index.
        return name == "find" ? std::move(items[i]) : int_value(i);
      }
    }
    return Value::None{};
  }
  if (name == "any" || name == "all") {
    bool all = name == "all";
    for (const Value& item : items) {
      if (failure) break;
      // One test serves both: "any" stops at the first true and "all" at the first false. With no
      // items the loop never runs, giving false for "any" and true for "all".
      if (truth(apply(f, {item.clone()})) != all) return Value::Bool{!all};
    }
    return Value::Bool{all};
  }
  if (name == "fold") {
    // Here the first positional is the starting value and the function comes second. An empty
    // array returns the start unchanged; adding from 0 over 1, 2, 3 goes through 1, 3, 6.
    Value acc = pos_args.empty() ? Value::None{} : pos_args[0]->clone();
    const Value* g = pos_args.size() > 1 ? pos_args[1] : nullptr;
    for (const Value& item : items) {
      if (failure) break;
      acc = apply(g, {std::move(acc), item.clone()});
    }
    return acc;
  }
  if (name == "sorted") {
    const Value* key = named(args, "key");
    // Each key once: its number (none for other kinds) and its text.
    std::vector<std::optional<double>> numbers;
    std::vector<std::string> texts;
    for (const Value& item : items) {
      if (failure) break;
      Value k = key ? apply(key, {item.clone()}) : Value(Value::None{});
      const Value& of = key ? k : item;
      // Both forms are stored because the comparison picks one per pair, and the function behind
      // `key` then runs once per item instead of once per comparison.
      numbers.push_back(of.as_number());
      texts.push_back(of.as_text());
      charge(methods::kValueSteps + texts.back().size());
    }
    // After an early stop the key lists can be shorter than `items`, and the comparison below
    // would index past their ends.
    if (failure) return Value::None{};
    std::vector<std::size_t> order_of(items.size());
    for (std::size_t i = 0; i < order_of.size(); ++i) order_of[i] = i;
    // Two numbers compare by value, so 9 comes before 10; any other pair compares by text, where
    // "10" comes before "9". Mixed keys can therefore be ordered inconsistently, which merge_sort
    // tolerates and std::sort does not.
    methods::merge_sort(order_of, [&](std::size_t a, std::size_t b) {
      if (numbers[a] && numbers[b]) return *numbers[a] < *numbers[b];
      return texts[a] < texts[b];
    });
    Value::Array out;
    out.items.reserve(items.size());
    // Moving is possible because the sorted indexes are a permutation, so each item is taken
    // exactly once.
    for (std::size_t i : order_of) out.items.push_back(std::move(items[i]));
    return Value(std::move(out));
  }
  return std::nullopt;
}

// Owns its receiver, so results are built by moving items out of it. A name that matches nothing
// returns the receiver as it is.
Value Parser::method_value(Value receiver, const std::string& name, const std::vector<Arg>& args) {
  auto pos_args = positionals(args);
  const Value* first = pos_args.empty() ? nullptr : pos_args[0];
  if (auto* a = receiver.get_if<Value::Array>()) {
    auto& items = a->items;
    std::size_t n = items.size();
    if (name == "at") {
      std::size_t index = 0;
      if (const auto* i = first ? first->get_if<Value::Int>() : nullptr) {
        // An index past the end is set to n, which the test below turns into None.
        if (auto u = i->value.to_usize()) index = *u < n ? static_cast<std::size_t>(*u) : n;
      }
      return index < n ? std::move(items[index]) : Value::None{};
    }
    if (name == "first") return n ? std::move(items.front()) : Value::None{};
    if (name == "last") return n ? std::move(items.back()) : Value::None{};
    if (name == "len") return int_value(n);
    if (name == "rev") {
      std::reverse(items.begin(), items.end());
      return receiver;
    }
    if (name == "slice") {
      auto [start, stop] = methods::slice_bounds(args, n);
      Value::Array out;
      // slice_bounds guarantees start <= stop <= n, so this indexing stays within the array.
      for (std::size_t i = start; i < stop; ++i) out.items.push_back(std::move(items[i]));
      return out;
    }
    if (name == "contains") {
      std::string needle = first ? first->as_text() : std::string();
      for (const Value& item : items) {
        // Equality is that of the texts, and each one is charged because long items make the scan
        // expensive.
        std::string text = item.as_text();
        if (!charge(text.size() + 1)) return Value::None{};
        if (text == needle) return Value::Bool{true};
      }
      return Value::Bool{false};
    }
    if (name == "dedup") {
      // Texts compare for equality only, so a set of the kept ones serves.
      std::unordered_set<std::string> kept;
      Value::Array out;
      for (Value& item : items) {
        std::string text = item.as_text();
        if (!charge(methods::kValueSteps + text.size())) return Value::None{};
        // Keeps the first item of each text and the original order. The text is moved into the set
        // only now, after its size was charged.
        if (kept.insert(std::move(text)).second) out.items.push_back(std::move(item));
      }
      return out;
    }
    if (name == "flatten") {
      Value::Array out;
      flatten_into(std::move(items), out.items);
      return out;
    }
    if (name == "enumerate") {
      // Charged for all pairs up front, so nothing is built when the budget does not allow it.
      if (!charge(n * methods::kValueSteps)) return Value::None{};
      Value::Array out;
      for (std::size_t i = 0; i < n; ++i) out.items.push_back(Value::Array{{int_value(i), std::move(items[i])}});
      return out;
    }
    if (name == "windows") {
      std::size_t size = 0;
      if (const auto* i = first ? first->get_if<Value::Int>() : nullptr) {
        // Any size above n + 1 is recorded as n + 2, enough for the next line to give no windows
        // without the arithmetic overflowing.
        if (auto u = i->value.to_usize()) size = *u > n + 1 ? n + 2 : static_cast<std::size_t>(*u);
      }
      // With 4 items and size 2 there are 3 windows, starting at 0, 1 and 2. The test keeps the
      // unsigned subtraction from wrapping.
      std::size_t count = size > n + 1 ? 0 : n + 1 - size;
      // Every element is copied into up to `size` windows: charged before.
      std::uint64_t total = weight(receiver);
      std::uint64_t cost = count * methods::kValueSteps;
      // Checks cost + total * size for overflow by dividing instead of multiplying; `size > 0`
      // guards the division. A cost that does not fit is charged as the largest possible one.
      if (size > 0 && total > (std::numeric_limits<std::uint64_t>::max() - cost) / size) {
        charge(std::numeric_limits<std::uint64_t>::max());
        return Value::None{};
      }
      if (!charge(cost + total * size)) return Value::None{};
      Value::Array out;
      out.items.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        Value::Array window;
        for (std::size_t j = i; j < i + size; ++j) window.items.push_back(items[j].clone());
        out.items.push_back(std::move(window));
      }
      return out;
    }
    if (name == "zip") {
      std::vector<std::vector<Value>> others;
      std::size_t m = n;
      for (const Value* v : pos_args) {
        others.push_back(iteration_values(*v));
        // The shortest input sets the number of rows: 3 items zipped with 2 give 2 rows. It also
        // keeps `other[i]` within range below.
        m = std::min(m, others.back().size());
      }
      if (!charge(m * (others.size() + 1) * methods::kValueSteps)) return Value::None{};
      Value::Array out;
      for (std::size_t i = 0; i < m; ++i) {
        Value::Array row;
        row.items.push_back(std::move(items[i]));
        for (auto& other : others) row.items.push_back(std::move(other[i]));
        out.items.push_back(std::move(row));
      }
      return out;
    }
    if (name == "join") {
      if (n == 0) return Value::None{};
      Value separator = first ? first->clone() : Value::None{};
      // The separator is cloned for each gap, so its weight is multiplied by the number of items
      // before any joining starts.
      if (!charge(n * (weight(separator) + 1))) return Value::None{};
      Value acc = join_values(Value::None{}, std::move(items[0]));
      for (std::size_t i = 1; i < n; ++i) {
        // Joins from left to right, the separator onto the accumulated value and then the next
        // item, which keeps the order of the content.
        acc = join_values(join_values(std::move(acc), separator.clone()), std::move(items[i]));
      }
      return acc;
    }
    if (name == "sum" || name == "product") {
      bool sum = name == "sum";
      // True for an empty array as well, so its sum is the int 0 and its product the int 1.
      bool whole = std::all_of(items.begin(), items.end(), [](const Value& v) { return v.is<Value::Int>(); });
      if (whole) {
        Integer acc(sum ? 0 : 1);
        bool exact = true;
        for (const Value& v : items) {
          const Integer& x = v.get_if<Value::Int>()->value;
          if (sum) {
            // A product has at most as many limbs as its two factors together, so the check is
            // made before multiplying. When the bound exceeds the limit, the exact result is
            // dropped and the float loop below starts over from the first item.
            acc = acc.add(x);
          } else if (acc.limbs.size() + x.limbs.size() > integer::kMaxLimbs) {
            exact = false;
            break;
          } else {
            acc = acc.multiply(x);
          }
          if (!charge(acc.limbs.size() + 1)) return Value::None{};
        }
        if (exact) return Value::Int{std::move(acc)};
      }
      // Negative zero is the neutral start for float addition: -0.0 + -0.0 stays -0.0, while
      // starting from 0.0 would lose the sign.
      double acc = sum ? -0.0 : 1.0;
      for (const Value& v : items) {
        // Items that are not numeric are passed over rather than ending the calculation.
        if (!(v.is<Value::Int>() || v.is<Value::Number>())) continue;
        acc = sum ? acc + *v.as_number() : acc * *v.as_number();
      }
      return Value::Number{"", acc};
    }
  } else if (auto* d = receiver.get_if<Value::Dict>()) {
    auto& entries = d->entries;
    if (name == "at") {
      std::string key = first ? first->as_text() : std::string();
      // Uses the same lookup as `.key`, so a key that is present wins over `default` even if its
      // value is None.
      if (auto found = methods::field_value(receiver, key)) return std::move(*found);
      const Value* fallback = named(args, "default");
      return fallback ? fallback->clone() : Value::None{};
    }
    if (name == "len") return int_value(entries.size());
    if (name == "keys" || name == "values" || name == "pairs") {
      if (!charge(entries.size() * methods::kValueSteps)) return Value::None{};
      Value::Array out;
      for (DictEntry& e : entries) {
        if (name == "keys") {
          out.items.push_back(Value::Str{std::move(e.key)});
        } else if (name == "values") {
          out.items.push_back(std::move(e.value));
        } else {
          // Each pair becomes a two-item array of key and value, in entry order. Keys and values
          // can be moved because the dictionary is not used again.
          out.items.push_back(Value::Array{{Value::Str{std::move(e.key)}, std::move(e.value)}});
        }
      }
      return out;
    }
    // The two names are read as entries of the dictionary, so the call form gives what the field
    // form would, or None when there is no such entry.
    if (name == "pos" || name == "named") return methods::field_value(receiver, name).value_or(Value::None{});
  }
  if (name == "display") return first ? methods::display(receiver, args) : receiver;
  // Checked before the conversion, so an unknown name returns the receiver in its own kind and
  // does not pay for building its text.
  if (!methods::is_text_method(name)) return receiver;
  std::string text = receiver.as_text();
  if (auto result = text_method(text, name, args)) return std::move(*result);
  return receiver;
}

// Handles built-ins called by name without a receiver. An empty result tells the caller that the
// name is not one of these.
std::optional<Value> Parser::call_methods(const std::string& name, std::vector<Arg>& args) {
  if (name == "range") return methods::range_values(*this, args);
  return std::nullopt;
}

}  // namespace velto_readers::typst
