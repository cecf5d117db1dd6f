/*
 * Name-based lookups and text gathering over a parsed element tree. Lookups compare names with the
 * prefix cut off. The pointers and views they hand out refer to nodes and strings inside the tree,
 * so they hold only while it lives unchanged.
 */
#include "velto-readers/src/xml/tree.hpp"

namespace velto_readers::xml {

namespace {

std::string_view local_name(std::string_view name) {
  std::size_t colon = name.rfind(':');
  // The result holds no colon, so a lookup given "w:p" as its local name finds nothing.
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

}  // namespace

// Defaulted here because comparing the children needs Node complete, and Node itself holds an
// Element.
bool Element::operator==(const Element&) const = default;

const Element* Element::child(std::string_view local) const {
  for (const Element& e : elements()) {
    if (local_name(e.name) == local) return &e;
  }
  return nullptr;
}

// Recursion depth is bounded by the parser's nesting limit.
const Element* Element::descendant(std::string_view local) const {
  for (const Element& e : elements()) {
    if (local_name(e.name) == local) return &e;
    // The whole subtree of e comes before its next sibling, so a deep match here beats a shallower
    // one further on.
    if (const Element* found = e.descendant(local)) return found;
  }
  return nullptr;
}

std::optional<std::string_view> Element::attr(std::string_view local) const {
  for (const auto& [name, value] : attributes) {
    if (local_name(name) == local) return value;
  }
  return std::nullopt;
}

std::optional<std::string_view> Element::attr_qualified(std::string_view qualified,
                                                        std::string_view local) const {
  // An exact match wins even when an attribute with the same local name precedes it.
  for (const auto& [name, value] : attributes) {
    if (name == qualified) return value;
  }
  return attr(local);
}

std::string Element::text() const {
  std::string out;
  collect_text(out);
  return out;
}

void Element::collect_text(std::string& out) const {
  for (const Node& n : children) {
    if (const auto* s = std::get_if<std::string>(&n)) {
      out += *s;
    } else {
      std::get<Element>(n).collect_text(out);
    }
  }
}

}  // namespace velto_readers::xml
