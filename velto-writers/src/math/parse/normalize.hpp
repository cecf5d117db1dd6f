// The token rewrites made before parsing: commands that only set size,
// colour or placement give way to their content, other spellings of known
// commands to those commands, explicit spaces to the nearest spacing
// command, and the infix fractions (\over, \atop, \above, \choose) to their
// prefix forms.
#pragma once

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::parse::normalize {

// One pass per rewrite; an operand moves once for each enclosing group that
// holds an infix fraction, at most 64 of them.
Tokens normalize(Tokens tokens);

}  // namespace velto_writers::math::parse::normalize
