// Constant (name, text) tables sorted by name in byte order.
#pragma once

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

namespace velto_readers {

struct NamedText {
  std::string_view name;
  std::string_view text;
};

// Exact, case-sensitive binary search.
inline std::optional<std::string_view> lookup_sorted(std::span<const NamedText> table,
                                                     std::string_view name) {
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const NamedText& e, std::string_view n) { return e.name < n; });
  if (it == table.end() || it->name != name) return std::nullopt;
  return it->text;
}

}  // namespace velto_readers
