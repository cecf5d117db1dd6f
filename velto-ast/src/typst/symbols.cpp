/*
 * Finds Typst symbol names by binary search over the included table, which must stay sorted by
 * name bytes or present names would be missed; an unknown name gives nullopt.
 */
#include "velto-ast/src/typst/symbols.hpp"

#include <algorithm>

namespace velto_ast::typst {

namespace {

#include "velto-ast/src/typst/symbols.inc"

}  // namespace

std::span<const SymbolName> symbol_names() { return kSymbolNames; }

std::optional<SymbolName> find_symbol(std::string_view name) {
  auto it = std::lower_bound(std::begin(kSymbolNames), std::end(kSymbolNames), name,
                             [](const SymbolName& row, std::string_view n) { return row.name < n; });
  if (it == std::end(kSymbolNames) || it->name != name) return std::nullopt;
  return *it;
}

}  // namespace velto_ast::typst
