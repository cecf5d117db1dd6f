// The leaves of Office Math: which text a TeX character or command becomes
// and how it is classed for its run properties; primes, ":=", spacing
// commands and the n-ary operators.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-writers/src/math/omml/omml.hpp"

namespace velto_writers::math::omml::glyphs {

struct Glyph {
  std::string text;
  GlyphKind kind;
};

Glyph char_glyph(char32_t c);
std::optional<Glyph> command_glyph(std::string_view name);
// One run for a `Command` nucleus; nothing for a command without a glyph.
std::optional<Elements> command_nucleus(std::string_view name, const OmmlStyle& style);
Element colon_equals(const OmmlStyle& style);
std::string prime_marks(unsigned count);

struct NAry {
  std::string_view chr;
  std::string_view lim_loc;  // "undOvr" or "subSup"
};

std::optional<NAry> n_ary_operator(const Body& nucleus);
// "m:nary" with the operator's own scripts and `next` (when there is one)
// as its operand.
std::optional<Element> n_ary_element(const NAry& op, const Atom& atom, const Atom* next,
                                     const OmmlStyle& style, int depth);

}  // namespace velto_writers::math::omml::glyphs
