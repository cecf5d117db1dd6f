/*
 * Copies, frees, compares and converts the values that evaluated code yields. Values can nest to
 * great depth, so copying, comparing, freeing and writing them as text use explicit work lists in
 * place of recursion. These share one notion of a child, and they pair the children of two values
 * by position. The conversions then turn a value into inlines, blocks, a number or text, using the
 * same number formatting throughout.
 */
#include "velto-readers/src/typst/value.hpp"

#include <charconv>
#include <cmath>

#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/typst/content.hpp"

namespace velto_readers::typst {

// `Value::holds_values` tests the kinds by their place in the variant.
static_assert(std::is_same_v<std::variant_alternative_t<7, Value::Data>, Value::Array>);
static_assert(std::is_same_v<std::variant_alternative_t<8, Value::Data>, Value::Dict>);
static_assert(std::is_same_v<std::variant_alternative_t<11, Value::Data>, Value::TablePart>);
static_assert(std::is_same_v<std::variant_alternative_t<12, Value::Data>, Value::Func>);

Arg::Arg(std::optional<std::string> n, Value v) : name(std::move(n)), value(std::move(v)) {}

bool Arg::operator==(const Arg& other) const {
  return name == other.name && get().eq(other.get());
}

namespace {

// The values directly inside a value (array items, dictionary values,
// bound arguments); content values keep their own model and count as leaves.
template <class V, class Each>
void each_child(V& value, Each each) {
  // The visiting order is fixed by the container, and the copy constructor and eq() depend on it
  // to match children one to one. Works for const and mutable values alike.
  if (auto* a = value.template get_if<Value::Array>()) {
    for (auto& item : a->items) each(item);
  } else if (auto* d = value.template get_if<Value::Dict>()) {
    for (auto& entry : d->entries) each(entry.value);
  } else if (auto* t = value.template get_if<Value::TablePart>()) {
    for (auto& arg : t->args) each(arg.get());
  } else if (auto* f = value.template get_if<Value::Func>()) {
    for (auto& arg : f->args) each(arg.get());
  }
}

// Has to cover the same four kinds as each_child. An empty container counts as childless, since
// its skeleton is already the whole of it.
bool has_children(const Value& value) {
  if (const auto* a = value.get_if<Value::Array>()) return !a->items.empty();
  if (const auto* d = value.get_if<Value::Dict>()) return !d->entries.empty();
  if (const auto* t = value.get_if<Value::TablePart>()) return !t->args.empty();
  if (const auto* f = value.get_if<Value::Func>()) return !f->args.empty();
  return false;
}

// Lets release_nested do nothing for flat values, which ordinary destruction handles one level
// deep.
bool has_grandchildren(const Value& value) {
  bool found = false;
  each_child(value, [&](const Value& child) { found = found || has_children(child); });
  return found;
}

// Keeps number, order and names of the arguments, so the copy has a slot for each original value.
std::vector<Arg> bare_args(const std::vector<Arg>& args) {
  std::vector<Arg> out;
  out.reserve(args.size());
  for (const Arg& arg : args) out.emplace_back(arg.name, Value());
  return out;
}

// The four container overloads leave their children empty; the template copies any other kind
// whole. A new container kind needs an overload of its own, or the template would copy its
// children along with it.
struct Skeleton {
  Value::Data operator()(const Value::Array& a) const { return Value::Array{std::vector<Value>(a.items.size())}; }
  Value::Data operator()(const Value::Dict& d) const {
    Value::Dict out;
    out.entries.reserve(d.entries.size());
    for (const DictEntry& e : d.entries) out.entries.push_back(DictEntry{e.key, Value()});
    return out;
  }
  Value::Data operator()(const Value::TablePart& t) const { return Value::TablePart{bare_args(t.args), t.kind}; }
  Value::Data operator()(const Value::Func& f) const { return Value::Func{bare_args(f.args), f.callee}; }
  template <class Leaf>
  Value::Data operator()(const Leaf& leaf) const { return leaf; }
};

// The value without what lies inside it: containers get as many none
// children (and the same keys and argument names) as the original.
Value::Data skeleton(const Value::Data& data) { return std::visit(Skeleton{}, data); }

// Equality of everything but the children, which `Value::eq` compares
// from its work list.
struct ShallowEqual {
  // Must hold the same alternative as the visited value, because std::get throws otherwise. eq()
  // therefore compares the variant indexes first.
  const Value::Data& other;

  template <class T>
  const T& same() const { return std::get<T>(other); }

  static bool same_names(const std::vector<Arg>& a, const std::vector<Arg>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].name != b[i].name) return false;
    }
    return true;
  }

  bool operator()(const Value::None&) const { return true; }
  bool operator()(const Value::Bool& v) const { return v.value == same<Value::Bool>().value; }
  bool operator()(const Value::Int& v) const { return v.value == same<Value::Int>().value; }
  // The unit counts, so 1pt differs from a plain 1.0. NaN equals nothing, itself included.
  bool operator()(const Value::Number& v) const {
    const auto& o = same<Value::Number>();
    return v.value == o.value && v.unit == o.unit;
  }
  bool operator()(const Value::Str& v) const { return v.text == same<Value::Str>().text; }
  bool operator()(const Value::Ident& v) const { return v.text == same<Value::Ident>().text; }
  bool operator()(const Value::Label& v) const { return v.name == same<Value::Label>().name; }
  bool operator()(const Value::Regex& v) const { return v.pattern == same<Value::Regex>().pattern; }
  bool operator()(const Value::Array& v) const { return v.items.size() == same<Value::Array>().items.size(); }
  // Compares keys position by position, which lets eq() pair the entries' values by position
  // afterwards.
  bool operator()(const Value::Dict& v) const {
    const auto& o = same<Value::Dict>().entries;
    if (v.entries.size() != o.size()) return false;
    for (std::size_t i = 0; i < o.size(); ++i) {
      if (v.entries[i].key != o[i].key) return false;
    }
    return true;
  }
  bool operator()(const Value::Blocks& v) const { return v.blocks == same<Value::Blocks>().blocks; }
  bool operator()(const Value::Inlines& v) const { return v.inlines == same<Value::Inlines>().inlines; }
  bool operator()(const Value::TablePart& v) const {
    const auto& o = same<Value::TablePart>();
    return v.kind == o.kind && same_names(v.args, o.args);
  }
  bool operator()(const Value::Func& v) const {
    const auto& o = same<Value::Func>();
    return v.callee == o.callee && same_names(v.args, o.args);
  }
};

// The text of a value that holds no other values.
std::string leaf_text(const Value& value) {
  // Arrays and dictionaries give nothing here because TextWriter takes them apart before it asks
  // for leaf text. Table parts and functions have no text at all.
  struct Visitor {
    std::string operator()(const Value::None&) { return {}; }
    std::string operator()(const Value::Bool& v) { return v.value ? "true" : "false"; }
    std::string operator()(const Value::Int& v) { return v.value.to_string(); }
    std::string operator()(const Value::Number& v) { return format_number(v.unit, v.value); }
    std::string operator()(const Value::Str& v) { return v.text; }
    std::string operator()(const Value::Ident& v) { return v.text; }
    std::string operator()(const Value::Label& v) { return v.name; }
    std::string operator()(const Value::Array&) { return {}; }
    std::string operator()(const Value::Dict&) { return {}; }
    std::string operator()(const Value::Blocks& v) { return ast::to_plain_text(blocks_to_inlines(v.blocks)); }
    std::string operator()(const Value::Inlines& v) { return ast::to_plain_text(v.inlines); }
    std::string operator()(const Value::TablePart&) { return {}; }
    std::string operator()(const Value::Func&) { return {}; }
    std::string operator()(const Value::Regex& v) { return "/" + v.pattern + "/"; }
  };
  return std::visit(Visitor{}, value.data);
}

// Writes the text or the representation of a value into one buffer, with
// an explicit work list of what is still to be written.
class TextWriter {
 public:
  std::string run(const Value& value, bool repr) {
    // The list holds a pointer to the value and not a copy, so the value has to live until
    // finish() returns.
    work_.push_back({&value, repr, {}});
    return finish();
  }

  std::string finish() {
    // The list is a stack: what is pushed last is written first, so the writers below push their
    // pieces back to front. The item is copied out before the pop, since writing it may push more
    // and move the storage.
    while (!work_.empty()) {
      Item item = work_.back();
      work_.pop_back();
      if (!item.value) {
        out_ += item.literal;
      } else if (item.repr) {
        representation(*item.value);
      } else {
        text(*item.value);
      }
    }
    // Gives the buffer away, so a writer serves for one text.
    return std::move(out_);
  }

  // For the items 1 and 2 in parentheses this pushes ")", 2, ", ", 1 and "(", which comes off the
  // stack as "(1, 2)". The loop counts down with `i-- > 0` because an unsigned index cannot go
  // below 0; an empty array gives "()".
  void array(const std::vector<Value>& items, bool repr, bool parenthesized) {
    if (parenthesized) literal(")");
    for (std::size_t i = items.size(); i-- > 0;) {
      work_.push_back({&items[i], repr, {}});
      if (i > 0) literal(", ");
    }
    if (parenthesized) literal("(");
  }

  // Each entry is pushed as value, ": " and key, so it is written as key, ": " and value. Values
  // are written as representations even when plain text was asked for, so strings inside a
  // dictionary keep their quotes.
  void dict(const std::vector<DictEntry>& entries) {
    literal(")");
    for (std::size_t i = entries.size(); i-- > 0;) {
      work_.push_back({&entries[i].value, true, {}});
      literal(": ");
      literal(entries[i].key);
      if (i > 0) literal(", ");
    }
    literal("(");
  }

 private:
  struct Item {
    const Value* value;  // absent: write the literal
    bool repr;
    // A view only: it points at a constant or at a key inside the dictionary being written, which
    // must outlive the writing.
    std::string_view literal;
  };

  void literal(std::string_view text) { work_.push_back({nullptr, false, text}); }

  void representation(const Value& value) {
    const auto* n = value.get_if<Value::Number>();
    if (value.is<Value::None>()) {
      out_ += "none";
    } else if (n && n->unit.empty() && !std::isfinite(n->value)) {
      // Written as the constants that make them.
      out_ += std::isnan(n->value) ? "float.nan" : n->value < 0 ? "-float.inf" : "float.inf";
    } else if (const auto* s = value.get_if<Value::Str>()) {
      out_ += '"';
      out_ += s->text;
      out_ += '"';
    } else if (const auto* a = value.get_if<Value::Array>()) {
      array(a->items, true, true);
    } else if (const auto* d = value.get_if<Value::Dict>()) {
      dict(d->entries);
    } else {
      text(value);
    }
  }

  void text(const Value& value) {
    if (const auto* a = value.get_if<Value::Array>()) {
      // Items are written as text without parentheses, and so are arrays within them: ((1, 2), 3)
      // gives "1, 2, 3" here, while its representation is "((1, 2), 3)".
      array(a->items, false, false);
    } else if (const auto* d = value.get_if<Value::Dict>()) {
      dict(d->entries);
    } else {
      out_ += leaf_text(value);
    }
  }

  std::vector<Item> work_;
  std::string out_;
};

}  // namespace

// Copies level by level. For ((1, 2), 3) the skeleton has two none children; the first round makes
// slot 0 a skeleton with two children and slot 1 the 3, and the next round fills in 1 and 2.
Value::Value(const Value& other) : data(skeleton(other.data)) {
  if (!has_children(other)) return;
  // Each work item is a skeleton whose children are still to be copied; the
  // child vectors are sized already, so the pointers stay valid.
  std::vector<std::pair<Value*, const Value*>> work{{this, &other}};
  while (!work.empty()) {
    auto [copy, original] = work.back();
    work.pop_back();
    std::vector<Value*> slots;
    each_child(*copy, [&](Value& slot) { slots.push_back(&slot); });
    std::size_t i = 0;
    each_child(*original, [&](const Value& child) {
      Value* slot = slots[i++];
      // Writes the data directly instead of assigning a Value, which would start a nested copy for
      // each child.
      slot->data = skeleton(child.data);
      if (has_children(child)) work.emplace_back(slot, &child);
    });
  }
}

Value& Value::operator=(const Value& other) {
  // The copy is complete before this value changes, so `other` may even be a part of the value
  // that is being replaced.
  if (this != &other) *this = Value(other);
  return *this;
}

void Value::release_nested() {
  if (!has_grandchildren(*this)) return;
  // Children are moved onto the work list before their holder is freed, so
  // no destructor finds more than one level below it.
  std::vector<Value> work;
  auto take = [&](Value& holder) {
    each_child(holder, [&](Value& child) {
      // Only children with children of their own are moved out. The rest hold nothing nested and
      // can go with their holder.
      if (has_children(child)) work.push_back(std::move(child));
    });
  };
  take(*this);
  while (!work.empty()) {
    // Taken off the list before its children are looked at, because take() pushes onto the same
    // list and may move its storage.
    Value next = std::move(work.back());
    work.pop_back();
    take(next);
  }
}

// Values of different kinds are unequal, even an Int 1 and a Number 1.0. A pair goes onto the work
// list only after ShallowEqual has accepted it, so both sides have the same number of children and
// `right[i]` stays in range.
bool Value::eq(const Value& other) const {
  if (data.index() != other.data.index()) return false;
  if (!std::visit(ShallowEqual{other.data}, data)) return false;
  if (!has_children(*this)) return true;
  std::vector<std::pair<const Value*, const Value*>> work{{this, &other}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    std::vector<const Value*> right;
    each_child(*b, [&](const Value& child) { right.push_back(&child); });
    std::size_t i = 0;
    bool equal = true;
    each_child(*a, [&](const Value& child) {
      const Value* o = right[i++];
      // each_child cannot be stopped midway, so once a difference is found the remaining children
      // are only passed over.
      if (!equal) return;
      equal = child.data.index() == o->data.index() && std::visit(ShallowEqual{o->data}, child.data);
      if (equal && has_children(child)) work.emplace_back(&child, o);
    });
    if (!equal) return false;
  }
  return true;
}

// A repeated key takes the new value but keeps its first position. Up to 16 entries are searched
// in turn; the 17th new key finds 16 entries, builds the index from them and goes in at position
// 16. From then on every lookup uses the index.
void DictWriter::put(std::string key, Value value) {
  constexpr std::size_t kLinear = 16;
  if (index_.empty() && entries_.size() < kLinear) {
    for (DictEntry& e : entries_) {
      if (e.key == key) {
        e.value = std::move(value);
        return;
      }
    }
    entries_.push_back(DictEntry{std::move(key), std::move(value)});
    return;
  }
  if (index_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].key, i);
  }
  // The key is copied into the index, not moved, as the entry still needs it. The position given
  // is the size before the push, which is where a fresh entry lands.
  auto [slot, fresh] = index_.try_emplace(key, entries_.size());
  if (!fresh) {
    entries_[slot->second].value = std::move(value);
    return;
  }
  entries_.push_back(DictEntry{std::move(key), std::move(value)});
}

// True when the value can stand within a line. Of block content only an empty list or a single
// Plain or Para qualifies; two paragraphs do not.
bool Value::is_inline_like() const {
  if (is<TablePart>()) return false;
  if (const auto* b = get_if<Blocks>()) {
    if (b->blocks.size() >= 2) return false;
    if (b->blocks.size() == 1) {
      const ast::Block& only = b->blocks.front();
      return std::holds_alternative<ast::Plain>(only) || std::holds_alternative<ast::Para>(only);
    }
  }
  return true;
}

// Uses up the value. Kinds with no visible form, such as none, identifiers and functions, give an
// empty list, while arrays and dictionaries appear as their representation.
ast::Inlines Value::into_inlines() && {
  struct Visitor {
    ast::Inlines operator()(None&) { return {}; }
    ast::Inlines operator()(Bool& v) { return text_inlines(v.value ? "true" : "false"); }
    ast::Inlines operator()(Int& v) { return text_inlines(v.value.to_string()); }
    ast::Inlines operator()(Number& v) { return text_inlines(format_number(v.unit, v.value)); }
    ast::Inlines operator()(Str& v) { return text_inlines(v.text); }
    ast::Inlines operator()(Ident&) { return {}; }
    ast::Inlines operator()(Label& v) {
      ast::Inlines out;
      // A label becomes an empty Span that carries its name as identifier, so the place can be
      // found later.
      out.push_back(ast::Span{ast::make_attr(v.name), {}});
      return out;
    }
    ast::Inlines operator()(Array& v) { return text_inlines(array_repr(v.items)); }
    ast::Inlines operator()(Dict& v) { return text_inlines(dict_repr(v.entries)); }
    ast::Inlines operator()(Blocks& v) { return blocks_to_inlines(std::move(v.blocks)); }
    ast::Inlines operator()(Inlines& v) { return std::move(v.inlines); }
    ast::Inlines operator()(TablePart&) { return {}; }
    ast::Inlines operator()(Func&) { return {}; }
    ast::Inlines operator()(Regex&) { return {}; }
  };
  return std::visit(Visitor{}, data);
}

ast::Blocks Value::into_blocks() && {
  if (is<None>() || is<TablePart>()) return {};
  if (auto* b = get_if<Blocks>()) {
    ast::Blocks blocks = std::move(b->blocks);
    auto edge_inlines = [](ast::Block& block) -> ast::Inlines* {
      if (auto* p = std::get_if<ast::Plain>(&block)) return &p->content;
      if (auto* p = std::get_if<ast::Para>(&block)) return &p->content;
      return nullptr;
    };
    if (!blocks.empty()) {
      if (ast::Inlines* first = edge_inlines(blocks.front()); first && !first->empty() && is_separator(first->front())) {
        first->erase(first->begin());
      }
      // Looked up after the erase above. If a sole block held just one separator, its content is
      // now empty, and the test keeps back() from being called on it.
      if (ast::Inlines* last = edge_inlines(blocks.back()); last && !last->empty() && is_separator(last->back())) {
        last->pop_back();
      }
    }
    // Drops each Plain without content, including one that the trimming emptied. An empty Para is
    // kept.
    std::erase_if(blocks, [](const ast::Block& block) {
      const auto* p = std::get_if<ast::Plain>(&block);
      return p && p->content.empty();
    });
    return blocks;
  }
  ast::Inlines inlines = std::move(*this).into_inlines();
  ast::Blocks out;
  // Other values make one paragraph, and those with no inlines make no block at all rather than an
  // empty one.
  if (!inlines.empty()) out.push_back(ast::Para{std::move(inlines)});
  return out;
}

std::string Value::as_text() const { return TextWriter().run(*this, false); }

// The unit is dropped: 50% gives 50, not 0.5. Callers to whom the unit matters must look at the
// Number itself.
std::optional<double> Value::as_number() const {
  if (const auto* n = get_if<Number>()) return n->value;
  if (const auto* i = get_if<Int>()) return i->value.to_f64();
  return std::nullopt;
}

std::string type_name(const Value* value) {
  if (!value) return "none";
  // Indexed by the kind's place in the variant, so the order of names must follow it. The entry
  // for Number is not reached, because the branch below returns first.
  static constexpr const char* kNames[] = {"none",    "boolean",    "int",     "float",   "string",
                                           "string",  "label",      "array",   "dictionary",
                                           "content", "content",    "content", "function", "regex"};
  if (const auto* n = value->get_if<Value::Number>()) {
    if (n->unit.empty()) return "float";
    return n->unit == "%" ? "ratio" : "length";
  }
  return kNames[value->data.index()];
}

std::string value_repr(const Value& value) { return TextWriter().run(value, true); }

std::string array_repr(const std::vector<Value>& values) {
  TextWriter writer;
  writer.array(values, true, true);
  return writer.finish();
}

std::string dict_repr(const std::vector<DictEntry>& entries) {
  TextWriter writer;
  writer.dict(entries);
  return writer.finish();
}

std::string format_number(const std::string& unit, double value) {
  if (unit == "%") {
    char buf[400];
    // Percentages are rounded down to a whole number: 33.7 gives "33%", and -0.5 gives "-1%".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::floor(value));
    std::string out = ec == std::errc() ? std::string(buf, end) : std::string();
    return out + "%";
  }
  if (unit.empty() && !std::isfinite(value)) {
    if (std::isnan(value)) return "NaN";
    return value < 0 ? "-\u221E" : "\u221E";
  }
  return show_double(value) + unit;
}

// Takes the shortest digits that read back to the same double from the scientific form, then
// places the point itself. 1234.5 comes as "1.2345e+03", so the digits are "12345" and the
// exponent is 3.
std::string show_double(double value) {
  if (!std::isfinite(value)) return {};
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  if (ec != std::errc()) return {};
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::size_t e_at = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_at + 1);
  // std::from_chars does not accept a leading "+", so without this the exponent would stay 0.
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  std::string out = std::signbit(value) && value != 0 ? "-" : "";
  // Zero is settled here to keep the sign of a negative zero, which `value < 0` could not show.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // From ten million on the scientific form stays: 12345678 gives "1.2345678e7".
  if (exponent >= 7) {
    out += digits.substr(0, 1);
    out += ".";
    out += digits.size() > 1 ? digits.substr(1) : "0";
    out += "e" + std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    // The exponent less one gives the zeros after the point: 0.05 has exponent -2, so one zero and
    // then "5".
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  // The number of digits before the point. For 100 there is one digit and `whole` is 3, so two
  // zeros and ".0" are added; for 1234.5 `whole` is 4, and the point falls after "1234".
  std::size_t whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) {
    out += digits;
    out.append(whole - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, whole);
    out += ".";
    out += digits.substr(whole);
  }
  return out;
}

}  // namespace velto_readers::typst
