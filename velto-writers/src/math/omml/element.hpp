// The small XML tree Office Math is built in, and its compact rendering.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velto_writers::math::omml {

struct Node;

// One "m:" element; built bottom-up, every part owned by its parent.  Names
// and attribute names are fixed texts of this module.
struct Element {
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string>> attrs;
  std::vector<Node> children;

  explicit Element(std::string_view n);

  Element attr(std::string_view key, std::string_view value) &&;
  Element child(Node node) &&;
  void push(Node node);

  // Appends the element: no declaration, no white space between elements,
  // " />" for an element without children.
  void render(std::string& out) const;
};

// An element, or the text of an "m:t".
struct Node {
  std::variant<Element, std::string> value;

  Node(Element e) : value(std::move(e)) {}     // NOLINT: a node is either
  Node(std::string t) : value(std::move(t)) {}  // NOLINT
};

// Out of the class: building `children` needs Node complete.
inline Element::Element(std::string_view n) : name(n) {}

using Elements = std::vector<Element>;

// A new element holding `children` in order.
Element wrap(std::string_view name, Elements children);
// An element with one "m:val" attribute and no children, the form of every
// OMML property.
Element val(std::string_view name, std::string_view value);
// "m:r" holding the properties (when given) and "m:t" with the text.
Element run(std::string_view text);
Element run(std::string_view text, Element props);
// "m:rPr" holding "m:sty" "p".
Element upright_props();
// A run of `text` in upright type.
Element upright_run(std::string_view text);
// The list itself, or one zero-width-space run in place of an empty list.
Elements non_empty(Elements list);

}  // namespace velto_writers::math::omml
