#include "velto-writers/src/math/math.hpp"

#include "velto-writers/src/math/inlines/inlines.hpp"
#include "velto-writers/src/math/parse/parse.hpp"

namespace velto_writers::math {

std::optional<velto_ast::ast::Inlines> to_inlines(std::string_view tex) {
  auto atoms = parse::parse(tex);
  if (!atoms) return std::nullopt;
  // A lone \bmod and a trailing control space read better as the TeX source.
  if (atoms->size() == 1 && (*atoms)[0].bare()) {
    auto* m = std::get_if<parse::body::Mod>(&(*atoms)[0].nucleus);
    if (m && m->form == 0 && !m->arg) return std::nullopt;
  }
  if (!atoms->empty() && atoms->back().bare()) {
    auto* c = std::get_if<parse::body::Command>(&atoms->back().nucleus);
    if (c && c->name == " ") return std::nullopt;
  }
  return inlines::lower_styled(*atoms, inlines::MathStyle::Normal, inlines::Alphabet::DoubleStruck);
}

}  // namespace velto_writers::math
