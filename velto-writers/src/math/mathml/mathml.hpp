// TeX math as MathML: the entry, the walk over the atom list and the
// lowering of one nucleus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-writers/src/math/mathml/element.hpp"
#include "velto-writers/src/math/parse/tree.hpp"
#include "velto-writers/src/math/symbols/class.hpp"

namespace velto_writers::math::mathml {

using parse::Atom;
using parse::Atoms;
using parse::Body;
using symbols::Class;

// The formula as one math element (display "block" or "inline"); nothing
// when the TeX does not parse.
std::optional<std::string> to_mathml(std::string_view tex, bool display);

// One node per atom; lists nested deeper than 256 levels give nothing.
Nodes lower_seq(const Atoms& atoms, bool display, std::size_t depth);
Node apply_scripts(Node base, const std::optional<Atoms>& sub, const std::optional<Atoms>& sup,
                   bool limits, bool display, std::size_t depth);
// The list lowered one level deeper, as one node.
Node slot(const Atoms& atoms, bool display, std::size_t depth);
// The only node, else an mrow of all of them.
Node group(Nodes nodes);
Node mtext(std::string_view text, bool normal);

// Nucleus lowering.
struct CharGlyph {
  std::string text;
  Class cls;
};

enum class MathStyle : std::uint8_t {
  DoubleStruck = 0,
  Script = 1,
  Fraktur = 2,
  Bold = 3,
  SansSerif = 4,
  Monospace = 5,
  Italic = 6,
  Normal = 7,
};

CharGlyph char_glyph(char32_t c);
std::optional<std::string> block_glyph(char32_t c, char32_t capital, char32_t small, bool digits,
                                       char32_t digit);
void apply_math_style(Node& node, MathStyle style);
Nodes nucleus(const Body& body, bool display, std::size_t depth);
// Whether a command atom of this name has a MathML form.
bool known_command(std::string_view name);

// The glyph of a fence: the opening or the closing form; empty for none.
std::string delim_glyph(std::optional<parse::Delim> delim, bool opening);

}  // namespace velto_writers::math::mathml
