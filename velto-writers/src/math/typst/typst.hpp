// TeX math as Typst math: the lowering of atom lists and nuclei, which the
// renderers (render.hpp, styled.hpp) and this module call in turn.  No
// result anywhere makes the whole formula give no result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::typst {

using parse::Atom;
using parse::Atoms;
using parse::Body;

using Labeled = std::pair<std::string, std::optional<std::string>>;

// The list lowered, and the formula's first label formatted as Typst.
std::optional<Labeled> lower_labeled(const Atoms& atoms, bool display);
// The raw text of the first label: at the top level, or in a cell of a
// matrix or grid found there.
std::optional<std::string> first_label(const Atoms& atoms);

// One atom list as Typst text.  `loose` separates every piece by a blank
// (the body of \left..\right).
std::optional<std::string> lower_with(bool display, const Atoms& atoms, bool loose);
// One nucleus without its scripts.
std::optional<std::string> nucleus_str(bool display, const Body& nucleus);
// A script lowered from `count` atoms, parenthesised unless it reads as one.
std::string wrap_script(std::size_t count, std::string text);

bool is_bare_tight(std::string_view t);
bool is_scripted_tight(std::string_view t);
bool is_atomic_script(std::string_view t);
bool is_lone_ascii_symbol(std::string_view t);
bool is_single_token(std::string_view t);

}  // namespace velto_writers::math::typst
