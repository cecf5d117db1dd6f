// TeX math as plain document inlines: Unicode text, letters in emphasis,
// TeX's spacing as fixed-width spaces, scripts as super- and subscripts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/math/parse/tree.hpp"
#include "velto-writers/src/math/symbols/class.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"

namespace velto_writers::math::inlines {

using velto_ast::ast::Inlines;
using symbols::Alphabet;
using symbols::Class;

// Monospace and the two substituted styles act while each glyph or text run is rendered. Bold,
// Italic and BoldItalic are wrapped around the finished nucleus, and Normal and Upright add no
// wrapper.
enum class MathStyle : std::uint8_t {
  Normal = 0,
  Bold = 1,
  Italic = 2,
  BoldItalic = 3,
  Upright = 4,
  Monospace = 5,
  Substituted = 6,
  BoldSubstituted = 7,
};

// The defaults describe an ordinary item without content, so a nucleus that only fills `inlines`
// takes no spacing of its own.
struct RenderedNucleus {
  Inlines inlines;
  // With both a subscript and a superscript, and no explicit limits setting, such an operator
  // makes the formula fail to lower.
  bool limits_operator = false;
  Class cls = Class::Ord;
  // Asks render_atom for a thin space after the nucleus, which is left out when scripts follow.
  bool function_space = false;
};

struct Glyph {
  std::string text;
  Class cls;
  bool limits;
};

// Decides how render_not sets the struck-out text: Operator becomes a relation with spacing around
// it, Identifier is emphasised, and Number stays plain.
enum class NegatedBaseKind : std::uint8_t { Operator = 0, Identifier = 1, Number = 2 };

struct NegatedBase {
  NegatedBaseKind kind;
  std::string text;
};

// Glyph level.
Glyph char_glyph(char32_t c);
std::optional<Class> glyph_class(char32_t c);
std::map<char32_t, Class> build_glyph_class();
std::string substitute_char(char32_t c, Alphabet alphabet);
std::string substitute_run(std::string_view text, Alphabet alphabet);
// Returns a value for Monospace, Substituted and BoldSubstituted only; render_char dereferences
// the result on that basis.
std::optional<Inlines> style_glyph(char32_t c, MathStyle style, Alphabet alphabet);
Inlines style_single_glyph(std::string_view glyph, bool italic_flag, MathStyle style, Alphabet alphabet);
Inlines italic(std::string_view text);
std::optional<NegatedBase> negated_base(std::string_view name);
std::optional<Inlines> append_combining(const Inlines& list, char32_t mark);
Inlines strip_italic(Inlines list);
Inlines flatten_emph(Inlines list);
Inlines merge_adjacent_str(Inlines list);

// Lowering.
std::optional<Inlines> lower_styled(const parse::Atoms& atoms, MathStyle style, Alphabet alphabet);
std::optional<RenderedNucleus> render_nucleus(const parse::Body& nucleus, MathStyle style,
                                              Alphabet alphabet);
RenderedNucleus render_char(char32_t c, MathStyle style, Alphabet alphabet);
std::optional<RenderedNucleus> styled(const parse::Atoms& atoms, MathStyle style, Alphabet alphabet);
// Gives the argument a forced class; a single atom is set upright, and any other count is lowered
// as Normal.
std::optional<RenderedNucleus> math_class_wrapper(const parse::Atoms& atoms, Class cls);
std::optional<Inlines> upright_inner(const parse::Atoms& atoms);

// The prime marks of a count.
std::string prime_text(unsigned n);

}  // namespace velto_writers::math::inlines
