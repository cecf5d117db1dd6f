// The symbol set of Typst math: every name in its dotted modifier notation
// ("arrow.r.double") with its text, as one pinned release of the compiler
// lists it (scripts/gen_typst_symbols.py).  The Typst math output and the
// Typst reader both name symbols through it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velto_ast::typst {

struct SymbolName {
  std::string_view name;
  // As the set gives it, a trailing variation selector included.
  std::string_view text;
  // The position of the name in the set's own listing order.
  std::uint16_t rank;
  // Compiling the name warns that it is deprecated.
  bool deprecated;
};

// Every name, sorted by name bytes.
std::span<const SymbolName> symbol_names();

std::optional<SymbolName> find_symbol(std::string_view name);

}  // namespace velto_ast::typst
