// Braced arguments that are text, not math: the arguments of the text
// commands and of \operatorname, environment names and the like.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::parse::text {

bool is_text_command(std::string_view name);
bool is_text_accent_command(std::string_view name);

// Reads the group at `pos` (spaces skipped first), never past `end`.  Strict
// mode drops spaces and refuses everything but plain text.
std::optional<std::vector<TextPiece>> parse_verbatim_group(const Tokens& tokens, std::size_t end,
                                                           std::size_t& pos, bool strict);

// Dash and quote ligatures in text mode; strict runs stay as they are.
std::string finish_text_run(std::string_view run, bool strict);

std::string text_pieces_to_string(const std::vector<TextPiece>& pieces);

// The character of a math space width.
std::string_view space_text(SpaceWidth width);

}  // namespace velto_writers::math::parse::text
