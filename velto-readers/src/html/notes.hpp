// End notes: the items of sections marked as end notes, found before the
// body is converted, so that note references can take their blocks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "velto-readers/src/html/tree.hpp"

namespace velto_readers::html::notes {

// Whether the element's first `role` attribute is exactly `role`.
bool has_role(const tree::Element& element, std::string_view role);

// A note: its item, borrowed from the tree, and the weight of what lies
// below it (about the bytes of its source: names, attributes and text, and
// one per node), which is what converting or copying it costs.
struct Collected {
  const tree::Element* item = nullptr;
  std::uint64_t weight = 0;
};
using NoteMap = std::map<std::string, Collected, std::less<>>;

// Records every `li` with an `id` inside an end-note element, the first of an
// identifier winning; gives the weight of `node`'s subtree.
std::uint64_t collect_from_node(const tree::Node& node, bool inside_notes, NoteMap& notes);

}  // namespace velto_readers::html::notes
