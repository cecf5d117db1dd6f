/*
 * Walks the tree depth first in document order, handing down whether an end-note element encloses
 * the node, and files list items under their `id`.
 */
#include "velto-readers/src/html/notes.hpp"

namespace velto_readers::html::notes {

bool has_role(const tree::Element& element, std::string_view role) {
  const std::string_view* value = tree::find_attr(element, "role");
  return value && *value == role;
}

void collect_from_node(const tree::Node& node, bool inside_notes, NoteMap& notes) {
  const tree::Element* e = node.element();
  if (!e) return;
  bool inside = inside_notes || has_role(*e, "doc-endnotes");
  if (inside && e->name == "li") {
    if (const std::string_view* id = tree::find_attr(*e, "id")) notes.try_emplace(std::string(*id), Collected{e});
  }
  // Children of a recorded item are walked too, so notes nested in it get entries of their own.
  for (const tree::Node& c : e->children) collect_from_node(c, inside, notes);
}

}  // namespace velto_readers::html::notes
