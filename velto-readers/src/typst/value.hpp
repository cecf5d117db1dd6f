// The values of the Typst evaluator and their conversions into document
// content and text.  The order of the kinds is fixed: code tests kinds by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/typst/integer.hpp"

namespace velto_readers::typst {

namespace ast = velto_ast::ast;

struct Value;

struct Arg;

// A closure parameter: its name, the positions of its default expression in
// the input, and whether it is written with a leading "..".
struct Parameter {
  std::string name;
  std::optional<std::pair<std::size_t, std::size_t>> default_range;
  bool spread = false;

  bool operator==(const Parameter&) const = default;
};

struct Closure {
  std::vector<Parameter> parameters;
  std::size_t body_start = 0;
  std::size_t body_end = 0;

  bool operator==(const Closure&) const = default;
};

// What a function value calls: a built-in function by name, or a closure.
using Callee = std::variant<std::string, Closure>;

// A user-defined function bound by name.
struct Function {
  std::vector<Parameter> parameters;
  std::size_t body_start = 0;
  std::size_t body_end = 0;
};

enum class TablePartKind : std::uint8_t { Header = 0, Footer = 1, Cell = 2, Line = 3 };

struct DictEntry;

struct Value {
  struct None {
    bool operator==(const None&) const = default;
  };
  struct Bool {
    bool value = false;
  };
  struct Int {
    Integer value;
  };
  // A float with its unit as written: empty for a float, "%" for a ratio,
  // any other text for a length, fraction or angle.
  struct Number {
    std::string unit;
    double value = 0;
  };
  struct Str {
    std::string text;
  };
  // A bare word that evaluated to itself ("auto", an unbound name).
  struct Ident {
    std::string text;
  };
  struct Label {
    std::string name;
  };
  struct Array {
    std::vector<Value> items;
  };
  struct Dict {
    std::vector<DictEntry> entries;  // in insertion order
  };
  struct Blocks {
    ast::Blocks blocks;
  };
  struct Inlines {
    ast::Inlines inlines;
  };
  struct TablePart {
    std::vector<Arg> args;
    TablePartKind kind = TablePartKind::Cell;
  };
  struct Func {
    std::vector<Arg> args;
    Callee callee;
  };
  struct Regex {
    std::string pattern;
  };

  using Data = std::variant<None, Bool, Int, Number, Str, Ident, Label, Array, Dict, Blocks,
                            Inlines, TablePart, Func, Regex>;
  Data data;

  Value() = default;
  template <class T>
  Value(T payload) : data(std::move(payload)) {}  // NOLINT: implicit on purpose
  // Copying and destroying keep their own work lists, so a value nested
  // any depth never recurses on the call stack.
  Value(const Value& other);
  Value(Value&&) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&&) noexcept = default;
  ~Value();

  template <class T>
  const T* get_if() const { return std::get_if<T>(&data); }
  template <class T>
  T* get_if() { return std::get_if<T>(&data); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(data); }

  // An independent deep copy.
  Value clone() const;
  // Structural equality: kinds never equal across variants; floats compare
  // exactly (NaN is unequal to itself, 0.0 equals -0.0); dictionaries in order.
  bool eq(const Value& other) const;

  ast::Blocks into_blocks() &&;
  ast::Inlines into_inlines() &&;
  std::string as_text() const;
  std::optional<double> as_number() const;
  // Whether the value fits into a line of text: everything but an element
  // and block content that is more than one paragraph.
  bool is_inline_like() const;

 private:
  // Arrays, dictionaries, table parts and functions hold other values.
  bool holds_values() const {
    std::size_t kind = data.index();
    return kind == 7 || kind == 8 || kind == 11 || kind == 12;
  }
  void release_nested();
};

struct DictEntry {
  std::string key;
  Value value;
};

// Puts entries into a dictionary: a key already there keeps its place and
// takes the new value.  Past a few entries the keys are indexed, so that a
// dictionary of n keys is built in time linear in n.
class DictWriter {
 public:
  explicit DictWriter(std::vector<DictEntry>& entries) : entries_(entries) {}
  void put(std::string key, Value value);

 private:
  std::vector<DictEntry>& entries_;
  std::unordered_map<std::string, std::size_t> index_;  // empty while small
};

// One call argument; a positional argument has no name.
struct Arg {
  std::optional<std::string> name;
  Value value;

  Arg() = default;
  Arg(std::optional<std::string> n, Value v);
  const Value& get() const { return value; }
  Value& get() { return value; }
  bool operator==(const Arg&) const;
};

// Defined here, where the kinds inside a value are complete.
inline Value::~Value() {
  if (holds_values()) release_nested();
}

inline Value Value::clone() const { return *this; }

// The Typst type name; an absent value is "none" too.
std::string type_name(const Value* value);
std::string value_repr(const Value& value);
std::string array_repr(const std::vector<Value>& values);
std::string dict_repr(const std::vector<DictEntry>& entries);
// A number's text: a ratio rounded down with "%", else the float and its
// unit; a float that is not finite shows as "NaN", "∞" or "-∞".
std::string format_number(const std::string& unit, double value);
// The shortest text that reads back as the float, always with a fractional
// digit; the empty text for infinities and NaN.
std::string show_double(double value);

}  // namespace velto_readers::typst
