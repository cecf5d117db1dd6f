// Data files compiled into the library (templates, themes, syntax
// definitions).  Each set is generated at build time by velto_embed() in
// cmake/Embed.cmake and reached through a function returning its files,
// sorted by name.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace velto_embedded {

struct File {
  std::string_view name;  // path relative to the set's base directory
  std::string_view data;
};

// The file of `set` named `name`, or nullptr.
inline const File* find(std::span<const File> set, std::string_view name) {
  auto it = std::lower_bound(set.begin(), set.end(), name,
                             [](const File& f, std::string_view n) { return f.name < n; });
  return it != set.end() && it->name == name ? &*it : nullptr;
}

}  // namespace velto_embedded
