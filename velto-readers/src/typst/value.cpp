#include "velto-readers/src/typst/value.hpp"

#include <charconv>
#include <cmath>

#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/typst/content.hpp"

namespace velto_readers::typst {

Arg::Arg(std::optional<std::string> n, Value v) : name(std::move(n)) { value.push_back(std::move(v)); }

bool Arg::operator==(const Arg& other) const {
  return name == other.name && get().eq(other.get());
}

namespace {

bool args_equal(const std::vector<Arg>& a, const std::vector<Arg>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

struct Equal {
  const Value::Data& other;

  template <class T>
  const T& same() const { return std::get<T>(other); }

  bool operator()(const Value::None&) const { return true; }
  bool operator()(const Value::Bool& v) const { return v.value == same<Value::Bool>().value; }
  bool operator()(const Value::Int& v) const { return v.value == same<Value::Int>().value; }
  bool operator()(const Value::Number& v) const {
    const auto& o = same<Value::Number>();
    return v.value == o.value && v.unit == o.unit;
  }
  bool operator()(const Value::Str& v) const { return v.text == same<Value::Str>().text; }
  bool operator()(const Value::Ident& v) const { return v.text == same<Value::Ident>().text; }
  bool operator()(const Value::Label& v) const { return v.name == same<Value::Label>().name; }
  bool operator()(const Value::Regex& v) const { return v.pattern == same<Value::Regex>().pattern; }
  bool operator()(const Value::Array& v) const {
    const auto& o = same<Value::Array>().items;
    if (v.items.size() != o.size()) return false;
    for (std::size_t i = 0; i < o.size(); ++i) {
      if (!v.items[i].eq(o[i])) return false;
    }
    return true;
  }
  bool operator()(const Value::Dict& v) const {
    const auto& o = same<Value::Dict>().entries;
    if (v.entries.size() != o.size()) return false;
    for (std::size_t i = 0; i < o.size(); ++i) {
      if (v.entries[i].key != o[i].key || !v.entries[i].value.eq(o[i].value)) return false;
    }
    return true;
  }
  bool operator()(const Value::Blocks& v) const { return v.blocks == same<Value::Blocks>().blocks; }
  bool operator()(const Value::Inlines& v) const { return v.inlines == same<Value::Inlines>().inlines; }
  bool operator()(const Value::TablePart& v) const {
    const auto& o = same<Value::TablePart>();
    return v.kind == o.kind && args_equal(v.args, o.args);
  }
  bool operator()(const Value::Func& v) const {
    const auto& o = same<Value::Func>();
    return v.callee == o.callee && args_equal(v.args, o.args);
  }
};

template <class Items, class Each>
std::string joined(const Items& items, std::string_view separator, Each each) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += separator;
    first = false;
    out += each(item);
  }
  return out;
}

}  // namespace

bool Value::eq(const Value& other) const {
  if (data.index() != other.data.index()) return false;
  return std::visit(Equal{other.data}, data);
}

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
      if (ast::Inlines* last = edge_inlines(blocks.back()); last && !last->empty() && is_separator(last->back())) {
        last->pop_back();
      }
    }
    std::erase_if(blocks, [](const ast::Block& block) {
      const auto* p = std::get_if<ast::Plain>(&block);
      return p && p->content.empty();
    });
    return blocks;
  }
  ast::Inlines inlines = std::move(*this).into_inlines();
  ast::Blocks out;
  if (!inlines.empty()) out.push_back(ast::Para{std::move(inlines)});
  return out;
}

std::string Value::as_text() const {
  struct Visitor {
    std::string operator()(const None&) { return {}; }
    std::string operator()(const Bool& v) { return v.value ? "true" : "false"; }
    std::string operator()(const Int& v) { return v.value.to_string(); }
    std::string operator()(const Number& v) { return format_number(v.unit, v.value); }
    std::string operator()(const Str& v) { return v.text; }
    std::string operator()(const Ident& v) { return v.text; }
    std::string operator()(const Label& v) { return v.name; }
    std::string operator()(const Array& v) {
      return joined(v.items, ", ", [](const Value& item) { return item.as_text(); });
    }
    std::string operator()(const Dict& v) { return dict_repr(v.entries); }
    std::string operator()(const Blocks& v) { return ast::to_plain_text(blocks_to_inlines(v.blocks)); }
    std::string operator()(const Inlines& v) { return ast::to_plain_text(v.inlines); }
    std::string operator()(const TablePart&) { return {}; }
    std::string operator()(const Func&) { return {}; }
    std::string operator()(const Regex& v) { return "/" + v.pattern + "/"; }
  };
  return std::visit(Visitor{}, data);
}

std::optional<double> Value::as_number() const {
  if (const auto* n = get_if<Number>()) return n->value;
  if (const auto* i = get_if<Int>()) return i->value.to_f64();
  return std::nullopt;
}

std::string type_name(const Value* value) {
  if (!value) return "none";
  static constexpr const char* kNames[] = {"none",    "boolean",    "int",     "float",   "string",
                                           "string",  "label",      "array",   "dictionary",
                                           "content", "content",    "content", "function", "regex"};
  if (const auto* n = value->get_if<Value::Number>()) {
    if (n->unit.empty()) return "float";
    return n->unit == "%" ? "ratio" : "length";
  }
  return kNames[value->data.index()];
}

std::string value_repr(const Value& value) {
  if (value.is<Value::None>()) return "none";
  if (const auto* s = value.get_if<Value::Str>()) return "\"" + s->text + "\"";
  if (const auto* a = value.get_if<Value::Array>()) return array_repr(a->items);
  if (const auto* d = value.get_if<Value::Dict>()) return dict_repr(d->entries);
  return value.as_text();
}

std::string array_repr(const std::vector<Value>& values) {
  return "(" + joined(values, ", ", [](const Value& v) { return value_repr(v); }) + ")";
}

std::string dict_repr(const std::vector<DictEntry>& entries) {
  return "(" +
         joined(entries, ", ", [](const DictEntry& e) { return e.key + ": " + value_repr(e.value); }) +
         ")";
}

std::string format_number(const std::string& unit, double value) {
  if (unit == "%") {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::floor(value));
    std::string out = ec == std::errc() ? std::string(buf, end) : std::string();
    return out + "%";
  }
  return show_double(value) + unit;
}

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
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  std::string out = std::signbit(value) && value != 0 ? "-" : "";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  if (exponent >= 7) {
    out += digits.substr(0, 1);
    out += ".";
    out += digits.size() > 1 ? digits.substr(1) : "0";
    out += "e" + std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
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
