#include "velto-writers/src/math/parse/environments.hpp"

namespace velto_writers::math::parse::environments {

// Environments are not read yet: a formula holding one has no result.
std::optional<Atoms> parse_environment(const Tokens&, std::size_t, std::size_t&, int) {
  return std::nullopt;
}

std::optional<Atom> parse_delimited(const Tokens&, std::size_t, std::size_t&, int) {
  return std::nullopt;
}

std::optional<std::vector<Row>> parse_grid_rows_braced(const Tokens&, std::size_t, std::size_t&, int) {
  return std::nullopt;
}

}  // namespace velto_writers::math::parse::environments
