// End notes: the items of sections marked as end notes, found before the
// body is converted, so that note references can take their blocks.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "velto-readers/src/html/tree.hpp"

namespace velto_readers::html::notes {

// Whether the element's first `role` attribute is exactly `role`.
bool has_role(const tree::Element& element, std::string_view role);

// A note: its item, borrowed from the tree.
struct Collected {
  const tree::Element* item = nullptr;
};
using NoteMap = std::map<std::string, Collected, std::less<>>;

// Records every `li` with an `id` inside an end-note element, the first of an
// identifier winning.
void collect_from_node(const tree::Node& node, bool inside_notes, NoteMap& notes);

}  // namespace velto_readers::html::notes
