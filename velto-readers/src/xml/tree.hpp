// A tolerant XML element tree for the XML parts of packages: never fails,
// keeps qualified names as written, looks things up by local name.
#pragma once

#include <cstddef>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velto-core/src/bytes.hpp"

namespace velto_readers::xml {

struct Node;

struct Element {
  std::string name;  // qualified, as written
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<Node> children;

  // Child elements in order, text skipped.
  auto elements() const;
  // First child element with this local name, or nullptr.
  const Element* child(std::string_view local) const;
  // First match below this element, depth-first pre-order, or nullptr.
  const Element* descendant(std::string_view local) const;
  std::optional<std::string_view> attr(std::string_view local) const;
  // By whole name first, then by local name.
  std::optional<std::string_view> attr_qualified(std::string_view qualified,
                                                 std::string_view local) const;
  // Every text below this element, in document order.
  std::string text() const;
  void collect_text(std::string& out) const;

  bool operator==(const Element&) const;
};

// An element or a text.
struct Node : std::variant<Element, std::string> {
  using variant::variant;
  bool operator==(const Node&) const = default;
};

inline auto Element::elements() const {
  return children | std::views::filter([](const Node& n) { return n.index() == 0; }) |
         std::views::transform([](const Node& n) -> const Element& { return std::get<0>(n); });
}

// A synthetic root (empty name) holding the document's top-level nodes.
// Elements open at most `nesting_limit` - 1 levels below the root.
Element parse_tolerant(velto_core::ByteView input, std::size_t nesting_limit);

// The first top-level element, or nullopt when there is none.
std::optional<Element> parse(velto_core::ByteView input, std::size_t nesting_limit);

// The bytes [start, end) as text; nullopt when reversed, out of range or not UTF-8.
std::optional<std::string> slice_str(velto_core::ByteView bytes, std::size_t start, std::size_t end);

}  // namespace velto_readers::xml
