// Environments, \left..\right and \substack rows.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "velto-writers/src/math/parse/parse.hpp"

namespace velto_writers::math::parse::environments {

// `pos` is just after \begin; the atoms standing for the environment.
std::optional<Atoms> parse_environment(const Tokens& tokens, std::size_t end, std::size_t& pos,
                                       int depth);
// `pos` is just after \left; one fenced atom.
std::optional<Atom> parse_delimited(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth);
// The column alignments of an array preamble; letters inside braces
// are skipped.
std::vector<ColumnAlign> parse_column_aligns(std::string_view columns);

// `pos` is just after the opening brace; rows of cells up to its closing brace.
std::optional<std::vector<Row>> parse_grid_rows_braced(const Tokens& tokens, std::size_t end,
                                                       std::size_t& pos, int depth);

}  // namespace velto_writers::math::parse::environments
