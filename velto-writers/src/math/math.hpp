// TeX math as model inlines, for the writers whose formats have no math of
// their own, and as Typst math.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::math {

// The formula `tex` as Unicode text inlines (letters in emphasis, scripts as
// super- and subscripts), or nothing when it has no text form; the caller
// then keeps its own fallback.
std::optional<velto_ast::ast::Inlines> to_inlines(std::string_view tex);

// The formula as the text of a Typst math formula (without its delimiters)
// and its first \label formatted as a Typst label; nothing when some part
// has no Typst form.  `display` decides where big operators take limits.
std::optional<std::pair<std::string, std::optional<std::string>>> to_typst_labeled(std::string_view tex,
                                                                                  bool display);

}  // namespace velto_writers::math
