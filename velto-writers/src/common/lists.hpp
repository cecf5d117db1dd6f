// Ordered-list markers, marker padding and joining of rendered blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::common::lists {

std::string ordered_marker(std::int64_t number, velto_ast::ast::ListNumberStyle style,
                           velto_ast::ast::ListNumberDelim delim);
std::string wrap_delim(std::string_view text, velto_ast::ast::ListNumberDelim delim);
// Bijective base 26: 1 "a", 26 "z", 27 "aa"; 0 and below in decimal.
std::string alpha(std::int64_t number, bool upper);
// 1 to 3999 as Roman numerals, anything else in decimal.
std::string roman(std::int64_t number, bool upper);
// Pads with spaces to a width counted in code points.
std::string pad_marker(std::string_view marker, std::size_t min_width);

// One rendered block: whether it came from a Plain block, and its text.
using Joinable = std::pair<bool, std::string>;

// Joins non-empty texts with blank lines, but with a single newline after a
// Plain text that an empty text followed (a tight item around an empty one).
std::string join_loose(std::vector<Joinable> items);

}  // namespace velto_writers::common::lists
