// Presentation MathML as one line of TeX math (tables excepted), written
// once over any element tree that answers the four questions of
// `MathTree`; the ODT, DocBook and HTML readers each bring their own tree.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto_readers::mathml {

// Specialised for each element type the converter reads.
template <class E>
struct TreeOps;

// `local_name`: the name elements are matched by; `attribute`: the value of
// the first matching attribute; `inner_text`: every descendant text in
// document order; `element_children`: the child elements in order.
template <class E>
concept MathTree = requires(const E& e, std::string_view name) {
  { TreeOps<E>::local_name(e) } -> std::convertible_to<std::string_view>;
  { TreeOps<E>::attribute(e, name) } -> std::same_as<std::optional<std::string>>;
  { TreeOps<E>::inner_text(e) } -> std::same_as<std::string>;
  { TreeOps<E>::element_children(e) } -> std::same_as<std::vector<const E*>>;
};

// Elements nested deeper than this below `math` render as nothing, and a
// row opens at most this many fence groups inside one another; further
// opening fences are ordinary operators.  Either keeps the recursion and
// the copying of nested texts bounded.
inline constexpr unsigned kDepthLimit = 256;

// The TeX of a `math` element; the empty text for a formula without
// content.  Never fails.
template <MathTree E>
std::string to_tex(const E& math);

}  // namespace velto_readers::mathml
