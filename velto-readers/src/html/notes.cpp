#include "velto-readers/src/html/notes.hpp"

namespace velto_readers::html::notes {

bool has_role(const tree::Element& element, std::string_view role) {
  auto value = tree::attr_value(element, "role");
  return value && *value == role;
}

std::uint64_t collect_from_node(const tree::Node& node, bool inside_notes, NoteMap& notes) {
  if (auto* t = std::get_if<tree::Text>(&node)) return 1 + t->text.size();
  if (auto* c = std::get_if<tree::Comment>(&node)) return 1 + c->text.size();
  const tree::Element& e = *node.element();
  bool inside = inside_notes || has_role(e, "doc-endnotes");
  NoteMap::iterator recorded = notes.end();
  if (inside && e.name == "li") {
    if (auto id = tree::attr_value(e, "id")) {
      auto [at, inserted] = notes.try_emplace(*id, Collected{&e, 0});
      if (inserted) recorded = at;
    }
  }
  std::uint64_t below = 0;
  for (const tree::Node& c : e.children) below += collect_from_node(c, inside, notes);
  if (recorded != notes.end()) recorded->second.weight = below;
  std::uint64_t own = 1 + e.name.size();
  for (const auto& [name, value] : e.attrs) own += name.size() + value.size();
  return own + below;
}

}  // namespace velto_readers::html::notes
