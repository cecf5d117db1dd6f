// The readers of command arguments and the name lists of accent and style
// commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "velto-writers/src/math/parse/parse.hpp"

namespace velto_writers::math::parse::commands {

// One TeX argument, read one level deeper than `depth`.
std::optional<Atoms> parse_required_group(const Tokens& tokens, std::size_t end, std::size_t& pos,
                                          int depth, RemainderSlot& slot);
// The contents of a "[..]" argument; nothing leaves `pos` on the "[".
std::optional<Atoms> parse_optional_bracket(const Tokens& tokens, std::size_t end, std::size_t& pos,
                                            int depth);
std::optional<Atom> parse_big_delim(std::uint16_t scale, const Tokens& tokens, std::size_t end,
                                    std::size_t& pos);
std::optional<Atom> parse_genfrac(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth,
                                  RemainderSlot& slot);
std::optional<Atom> parse_extensible_arrow(std::string_view name, const Tokens& tokens,
                                           std::size_t end, std::size_t& pos, int depth,
                                           RemainderSlot& slot);

bool is_accent_command(std::string_view name);
bool is_styled_command(std::string_view name);
std::optional<std::uint8_t> binom_kind(std::string_view name);
// The scale in percent of a \big command.
std::optional<std::uint16_t> big_scale(std::string_view name);

}  // namespace velto_writers::math::parse::commands
