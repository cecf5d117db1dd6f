// The math lexer and the \newcommand expander.  Neither fails: what they
// cannot make sense of stays in the list as ordinary tokens.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::parse::lexer {

struct Param { int n; };
using BodyPiece = std::variant<Token, Param>;

struct Macro {
  std::vector<BodyPiece> body;
  int params = 0;
};

// At most this many macro uses are expanded per formula.
inline constexpr int kExpansionBudget = 4096;
// An expansion that would make the list longer than this is not made.
inline constexpr std::size_t kTokenLimit = 65536;
// Tokens read and written by all expansions together; the expansion that
// would pass it is not made, and expansion ends.
inline constexpr std::size_t kWorkLimit = std::size_t{1} << 20;

Tokens tokenize(std::string_view text);
Tokens expand_macros(Tokens tokens);

// The tokens strictly inside the group that starts at `pos`, which moves
// past its closing brace; nothing when `pos` is no group or it is unclosed.
std::optional<Tokens> read_group(const Tokens& tokens, std::size_t& pos);

}  // namespace velto_writers::math::parse::lexer
