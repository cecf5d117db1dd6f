// The template language: parsed templates, context values and the entry
// points to parse, render and locate a variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velto_core::tmpl {

// The first fault of a parse or a render; displayed as its message.
class TemplateError {
 public:
  explicit TemplateError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }
  bool operator==(const TemplateError&) const = default;

 private:
  std::string message_;
};

template <class T>
using TemplateResult = std::expected<T, TemplateError>;

enum class Align : std::uint8_t { Left, Right, Center };

struct Pipe {
  enum class Kind : std::uint8_t {
    Uppercase,
    Lowercase,
    Length,
    Reverse,
    First,
    Last,
    Rest,
    AllButLast,
    Pairs,
    Alpha,
    Roman,
    Chomp,
    NoWrap,
    Block,
  };
  Kind kind = Kind::NoWrap;
  // The fields below are used by Block only.
  std::string left_border;
  std::string right_border;
  std::uint64_t width = 0;
  Align align = Align::Left;

  bool operator==(const Pipe&) const = default;
};

struct Expr {
  std::vector<std::string> path;
  std::vector<Pipe> pipes;

  bool operator==(const Expr&) const = default;
};

struct Node;
using Nodes = std::vector<Node>;

struct TextNode {
  std::string text;
  bool operator==(const TextNode&) const = default;
};

struct VarNode {
  Expr expr;
  bool operator==(const VarNode&) const = default;
};

struct IfNode {
  std::vector<std::pair<Expr, Nodes>> branches;
  Nodes otherwise;
  bool operator==(const IfNode&) const = default;
};

struct ForNode {
  Expr expr;
  Nodes body;
  Nodes sep;
  // The loop variable's name: present exactly when the path has one name.
  std::optional<std::string> alias;
  bool operator==(const ForNode&) const = default;
};

struct PartialNode {
  std::string name;
  std::optional<Expr> expr;
  std::optional<std::string> sep;
  bool operator==(const PartialNode&) const = default;
};

struct Node : std::variant<TextNode, VarNode, IfNode, ForNode, PartialNode> {
  using variant::variant;
  bool operator==(const Node& other) const {
    return static_cast<const variant&>(*this) == static_cast<const variant&>(other);
  }
};

// A context value. Map keys are ordered by their bytes.  Values nest as deep
// as the metadata they come from, so destroying, copying, comparing and
// testing one walk it with explicit work lists instead of recursion.
struct Value;
using ValueList = std::vector<Value>;
using ValueMap = std::map<std::string, Value, std::less<>>;

struct Value : std::variant<std::string, ValueList, ValueMap, bool> {
  using variant::variant;
  Value() : variant(std::string()) {}
  Value(const char* s) : variant(std::string(s)) {}
  Value(const Value& other);
  Value(Value&& other) noexcept = default;
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept = default;
  ~Value();
  bool operator==(const Value& other) const;
  bool is_truthy() const;
};

// Gives the text of the partial template with that name, or nothing.
using PartialLoader = std::function<std::optional<std::string>(std::string_view)>;

// Where a variable stands: its column and the indentation of its line (the
// column when only spaces precede it, else 0), both in characters.
struct TemplateSlot {
  std::size_t column = 0;
  std::size_t indent = 0;
  bool operator==(const TemplateSlot&) const = default;
};

class Template {
 public:
  Template() = default;
  explicit Template(Nodes nodes) : nodes_(std::move(nodes)) {}

  static TemplateResult<Template> parse(std::string_view text);

  TemplateResult<std::string> render(const Value& context, const PartialLoader& loader) const;

  std::optional<TemplateSlot> slot(std::string_view name) const;

  const Nodes& nodes() const { return nodes_; }

 private:
  Nodes nodes_;
};

}  // namespace velto_core::tmpl
