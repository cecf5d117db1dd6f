/*
 * Resolves an entity name in a table private to this source file; names under 2 or over 14 bytes
 * are refused before the lookup.
 */
#include "velto-readers/src/org/entities.hpp"

#include <iterator>

#include "velto-readers/src/sorted_table.hpp"

namespace velto_readers::org::entities {

namespace {
#include "velto-readers/src/org/entities_table.inc"
}  // namespace

std::optional<std::string_view> entity(std::string_view name) {
  if (name.size() < 2 || name.size() > 14) return std::nullopt;
  return lookup_sorted(kEntities, name);
}

std::size_t entity_count() { return std::size(kEntities); }

}  // namespace velto_readers::org::entities
