#include "velto-readers/src/html/notes.hpp"

namespace velto_readers::html::notes {

bool has_role(const tree::Element& element, std::string_view role) {
  auto value = tree::attr_value(element, "role");
  return value && *value == role;
}

std::size_t collect_from_node(const tree::Node& node, bool inside_notes, NoteMap& notes) {
  const tree::Element* e = node.element();
  if (!e) return 1;
  bool inside = inside_notes || has_role(*e, "doc-endnotes");
  NoteMap::iterator recorded = notes.end();
  if (inside && e->name == "li") {
    if (auto id = tree::attr_value(*e, "id")) {
      auto [at, inserted] = notes.try_emplace(*id, Collected{e, 0});
      if (inserted) recorded = at;
    }
  }
  std::size_t size = 1;
  for (const tree::Node& c : e->children) size += collect_from_node(c, inside, notes);
  if (recorded != notes.end()) recorded->second.size = size - 1;
  return size;
}

}  // namespace velto_readers::html::notes
