// Labels: the one way an identifier becomes a LaTeX label, and the two
// anchor forms that carry one.
#pragma once

#include <string>
#include <string_view>

namespace velto_writers::latex {

// ASCII letters, digits and "+-.:;=_" stay; every other character becomes
// "ux" and its code point in lower-case hexadecimal.
std::string to_label(std::string_view identifier);

// "\protect\hypertarget{label}{}", for identifiers inside heading text.
std::string header_anchor(std::string_view identifier);

// "\protect\phantomsection\label{label}".
std::string phantom_label(std::string_view identifier);

}  // namespace velto_writers::latex
