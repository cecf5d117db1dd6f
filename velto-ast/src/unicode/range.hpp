// Sorted code point range tables and their lookup.
#pragma once

#include <algorithm>
#include <span>

namespace velto_ast::unicode {

// One inclusive row of a sorted, non-overlapping range table.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Binary search of a range table.
constexpr bool in_ranges(std::span<const CodePointRange> table, char32_t c) {
  auto it = std::upper_bound(table.begin(), table.end(), c,
                             [](char32_t v, const CodePointRange& r) { return v < r.first; });
  return it != table.begin() && c <= std::prev(it)->last;
}

}  // namespace velto_ast::unicode
