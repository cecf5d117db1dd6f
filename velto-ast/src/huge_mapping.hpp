// Anonymous mappings that start on a huge-page boundary, for the few large
// blocks of memory a conversion keeps to itself.
#pragma once

#include <cstddef>

namespace velto_ast::huge_mapping {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// `n` rounded up to a multiple of `to`.
constexpr std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// `size` bytes (a multiple of the system's page size), reserved and not
// committed, with huge pages asked for the first `huge` bytes; null when no
// mapping can be made.  Given back with munmap.
char* map(std::size_t size, std::size_t huge);

}  // namespace velto_ast::huge_mapping
