// Formulas as LaTeX with the template's math packages reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto_writers::latex::math_forms {

// The formula `tex` in commands LaTeX with amsmath and amssymb defines, or
// nothing when it holds a command the math engine does not know or one that
// LaTeX lacks and has no faithful spelling for; the caller then shows the
// TeX source as text, as every other output does.  A formula needing no
// change comes back as it is.
std::optional<std::string> standard_form(std::string_view tex);

}  // namespace velto_writers::latex::math_forms
