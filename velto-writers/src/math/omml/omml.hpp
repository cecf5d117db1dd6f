// TeX math as Office Math (OMML), the math of WordprocessingML: the entry,
// the run style, and the walk over the atom tree that the glyph, wrapper and
// structure builders call back into.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velto-writers/src/math/omml/element.hpp"
#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::omml {

using parse::Atom;
using parse::Atoms;
using parse::Body;

// The formula as one "m:oMath" (inside a centred "m:oMathPara" for display
// math), or nothing when the TeX does not parse or has no OMML form.  The
// receiving document declares the "m:" prefix.
std::optional<std::string> to_omml(std::string_view tex, bool display);

enum class ItalicMode : std::uint8_t { Upright = 0, Italic = 1, Unset = 2 };

// The run style a styling or text command hands down to the leaves.
struct OmmlStyle {
  std::optional<std::string_view> script;  // the "m:scr" value
  ItalicMode italic_mode = ItalicMode::Unset;
  bool has_style = false;  // clear: only symbols get run properties
  bool normal_text = false;
  bool bold = false;
};

enum class GlyphKind : std::uint8_t { Letter = 0, Digit = 1, Symbol = 2 };

// Lists nested deeper than this give no result.
inline constexpr int kMaxDepth = 256;

// A run whose properties follow from the glyph kind and the style.
Element leaf(std::string_view text, GlyphKind kind, const OmmlStyle& style);

// Every routine below gives nothing when some part of its input has no OMML
// form; nothing anywhere empties the whole formula.
std::optional<Elements> lower_seq(std::span<const Atom> atoms, const OmmlStyle& style, int depth,
                                  bool display);
std::optional<Elements> lower_atom(const Atom& atom, const OmmlStyle& style, int depth, bool display);
// The atom's scripts set on the elements its nucleus was lowered to.
std::optional<Elements> scripted(const Atom& atom, Elements lowered, const OmmlStyle& style, int depth,
                                 bool display);
std::optional<Elements> nucleus(const Body& body, const OmmlStyle& style, int depth);
// A script or label: the list one level deeper, made non-empty.
std::optional<Elements> script_slot(const Atoms& atoms, const OmmlStyle& style, int depth);
// The cancel family: 0 \cancel, 1 \bcancel, 2 \xcancel.
std::optional<Element> cancel(int form, const Atoms& atoms, const OmmlStyle& style, int depth);

}  // namespace velto_writers::math::omml
