/*
 * Finds a symbol command by binary search over constant rows pulled in from an included table.
 */
#include "velto-writers/src/math/symbols/table.hpp"

#include <algorithm>

namespace velto_writers::math::symbols::table {

namespace {
#include "velto-writers/src/math/symbols/table.inc"
}  // namespace

std::optional<Symbol> symbol(std::string_view name) {
  // The rows must stay in ascending byte order by name, or the search misses names that are
  // present.
  auto it = std::lower_bound(std::begin(kSymbolRows), std::end(kSymbolRows), name,
                             [](const SymbolRow& row, std::string_view n) { return row.name < n; });
  if (it == std::end(kSymbolRows) || it->name != name) return std::nullopt;
  return Symbol{it->glyph, it->cls, it->italic};
}

std::span<const SymbolRow> rows() { return kSymbolRows; }

std::span<const std::string_view> command_order() { return kCommandOrder; }

}  // namespace velto_writers::math::symbols::table
