// The recursive-descent parser of TeX math: tokens to the atom tree.  No
// result is the only failure; callers then fall back to the TeX source.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-writers/src/math/parse/tree.hpp"

namespace velto_writers::math::parse {

// Groups, scripts and arguments nest at most this deep.
inline constexpr int kMaxDepth = 64;

// Digits of a number token left over after one was taken as an argument.
using RemainderSlot = std::optional<std::string>;

std::optional<Atoms> parse(std::string_view tex);

// Every reader stays before `end`.
std::optional<Atoms> parse_atoms(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth,
                                 bool in_group);
std::optional<Atom> parse_atom(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth,
                               RemainderSlot& slot);
bool parse_atom_into(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth, Atoms& list);
std::optional<Atoms> parse_script(const Tokens& tokens, std::size_t end, std::size_t& pos, int depth);

// A label text, no label (an empty optional inside), or failure (nothing).
std::optional<std::optional<std::string>> read_label_arg(const Tokens& tokens, std::size_t end,
                                                         std::size_t& pos);

// Turns each \lVert .. \rVert pair into one fenced atom, innermost first.
void pair_double_bars(Atoms& atoms);

std::string format_label(std::string_view label);

// True when `known` holds for the name of every command atom of the tree,
// scripts, arguments and embedded math included.  The walk keeps its own
// stack.
bool commands_all(const Atoms& atoms, bool (*known)(std::string_view));

// The delimiters of a fenced atom that are parentheses, brackets or braces.
std::vector<Delim> fence_delimiters(std::optional<Delim> left, std::optional<Delim> right);

}  // namespace velto_writers::math::parse
