// The Typst forms of the structured atom kinds: fractions, matrices, grids,
// \left..\right bodies, braces, stacks, negations, modulo forms, arrows and
// single characters.  Each lowers the lists it holds with `lower_with`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::typst::render {

using parse::Atom;
using parse::Atoms;
using parse::Delim;
using parse::Row;

std::optional<std::string> frac_str(bool display, const Atoms& numerator, const Atoms& denominator);
// `fence`: 0 plain, 1 parentheses, 2 brackets, 3 braces, 4 bars, 5 double bars.
std::optional<std::string> matrix_str(bool display, std::uint8_t fence, const std::vector<Row>& rows);
std::optional<std::string> delimited_matrix_str(bool display, std::string_view delimiter,
                                                const std::vector<Row>& rows);
std::optional<std::string> matrix_cell_str(bool display, const Atoms& cell, bool first);
// `kind`: 0 align, 1 array, 2 cases, 3 substack, 4 gather, 5 eqnarray, 6 flalign.
std::optional<std::string> grid_str(bool display, std::uint8_t kind, const std::vector<Row>& rows);
std::optional<std::string> delimited_str(bool display, std::optional<Delim> open, std::optional<Delim> close,
                                         const Atoms& atoms);
// `atom` supplies the scripts.
std::optional<std::string> brace_str(bool display, bool under, bool bracket, const Atoms& atoms,
                                     const Atom& atom);
std::optional<std::string> stack_str(bool display, bool under, const Atoms& annotation, const Atoms& base);
std::optional<std::string> negated_str(std::string_view text);
// `kind`: 0 \bmod, 1 \pmod, 2 \mod, 3 \pod.
std::optional<std::string> mod_str(bool display, std::uint8_t kind, const std::optional<Atoms>& argument);
std::optional<std::string> ext_arrow_str(bool display, std::string_view name, const Atoms& above,
                                         const std::optional<Atoms>& below);
std::string char_str(char32_t c);

}  // namespace velto_writers::math::typst::render
