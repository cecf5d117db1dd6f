// Recursion over the document continues on a fresh stack segment when the
// stack runs low, so a document nested a million levels deep is written
// without a depth limit.
#pragma once

#include <cstddef>
#include <utility>

#include "velto-core/src/stack.hpp"

namespace velto_writers::latex {

inline constexpr std::size_t kRedZone = 128 * 1024;
inline constexpr std::size_t kSegment = 32 * 1024 * 1024;

template <class F>
decltype(auto) on_enough_stack(F&& f) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, std::forward<F>(f));
}

}  // namespace velto_writers::latex
