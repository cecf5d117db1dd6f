// The small XML tree MathML is built in, and its compact rendering.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velto_writers::math::mathml {

struct Node;

// One MathML element; built bottom-up and owned by value.
struct Element {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string>> attributes;
  std::vector<Node> children;

  // Defined below Node, which its member list needs complete.
  explicit Element(std::string_view n);
  Element(const Element&);
  Element(Element&&) noexcept;
  Element& operator=(const Element&);
  Element& operator=(Element&&) noexcept;
  // Takes deep trees (a long chain of scripts nests one element per
  // script) apart level by level, never recursing.
  ~Element();

  Element attr(std::string_view key, std::string_view value) &&;
  Element text(std::string_view value) &&;
  Element node(Node child) &&;

  // The value of the attribute `key`, when it has one.
  const std::string* attribute(std::string_view key) const;

  // Appends the element as XML: no added white space, never the empty
  // element form.  The walk keeps its own stack, so depth costs no call
  // stack.
  void render(std::string& out) const;
};

struct Node {
  std::variant<Element, std::string> value;

  Node(Element e) : value(std::move(e)) {}  // NOLINT: a node is either
  Node(std::string t) : value(std::move(t)) {}  // NOLINT

  Element* element() { return std::get_if<Element>(&value); }
  const Element* element() const { return std::get_if<Element>(&value); }
};

using Nodes = std::vector<Node>;

inline Element::Element(std::string_view n) : name(n) {}
inline Element::Element(const Element&) = default;
inline Element::Element(Element&&) noexcept = default;
inline Element& Element::operator=(const Element&) = default;
inline Element& Element::operator=(Element&&) noexcept = default;

}  // namespace velto_writers::math::mathml
