// TeX math as model inlines, for the writers whose formats have no math of
// their own.
#pragma once

#include <optional>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::math {

// The formula `tex` as Unicode text inlines (letters in emphasis, scripts as
// super- and subscripts), or nothing when it has no text form; the caller
// then keeps its own fallback.
std::optional<velto_ast::ast::Inlines> to_inlines(std::string_view tex);

}  // namespace velto_writers::math
