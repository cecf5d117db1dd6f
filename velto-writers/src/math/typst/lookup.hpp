// The name maps of the Typst math output: TeX symbol and Greek letter
// commands to their Typst texts, and literal characters to Typst names.
// Each map is built from its static table on first use (a function-local
// static, so concurrent first uses wait for one construction) and only read
// afterwards; the maps refer to the static texts.
#pragma once

#include <map>
#include <span>
#include <string_view>

namespace velto_writers::math::typst::lookup {

struct CommandRow {
  std::string_view name;
  std::string_view typst;
};

using NameMap = std::map<std::string_view, std::string_view>;

// Command name (without backslash) to Typst text, one entry per row of
// `command_rows()`.
const NameMap& symbol_typst_map();
// Greek letter command to Typst name.
const NameMap& greek_typst_map();
// A character typed literally in the TeX to its Typst name; where two
// commands share a glyph, the earlier row's name.
const std::map<char32_t, std::string_view>& glyph_typst();

// The tables, in their fixed order.
std::span<const CommandRow> command_rows();
std::span<const CommandRow> greek_rows();

}  // namespace velto_writers::math::typst::lookup
