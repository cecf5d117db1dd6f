// Where a subscript, superscript or prime goes: the atom's own slot, deeper
// into a script already there, a new sibling run, or a prime count.
#pragma once

#include <vector>

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::parse::scripts {

// A script path holds at most this many entries.
inline constexpr std::size_t kMaxPath = 63;

// The slots a following script of the same kind extends, from the script
// through its empty bases.
std::vector<ScriptKind> empty_base_descent(const Atoms& script);

// False when the parse must fail.
bool attach_script(Atom& last, ScriptState& state, ScriptKind kind, Atoms script);
bool attach_prime(Atom& last, ScriptState& state);
// True when a prime must stand alone as a new Primes atom.
bool prime_detaches(const Atom& last, const ScriptState& state);
// One more prime on an atom parsed without a script state.
void push_prime(Atom& atom);

}  // namespace velto_writers::math::parse::scripts
