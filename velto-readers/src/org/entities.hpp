// Org entities: the names written after a backslash in text ("\alpha")
// and the one character each stands for.
#pragma once

#include <optional>
#include <string_view>

namespace velto_readers::org::entities {

// The glyph of an entity name, compared exactly (case matters), or none.
std::optional<std::string_view> entity(std::string_view name);

// The number of names the table holds.
std::size_t entity_count();

}  // namespace velto_readers::org::entities
