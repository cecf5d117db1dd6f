// The 520 symbol commands of TeX math: glyph, spacing class and whether the
// symbol is letter-like (set in italic like a variable).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "velto-writers/src/math/symbols/class.hpp"

namespace velto_writers::math::symbols::table {

struct Symbol {
  std::string_view glyph;
  Class cls;
  bool italic;
};

struct SymbolRow {
  std::string_view name;
  std::string_view glyph;
  Class cls;
  bool italic;
};

std::optional<Symbol> symbol(std::string_view name);

// Every row, sorted by name.
std::span<const SymbolRow> rows();

// The same names in their fixed order; where two names share a glyph, walks
// over this list meet the earlier name first.
std::span<const std::string_view> command_order();

}  // namespace velto_writers::math::symbols::table
