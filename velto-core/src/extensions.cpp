/*
 * Resolves an extension name to its bit number by comparing it only with names of the same length.
 * The index is worked out at compile time from the name table, so a lookup reads constant data and
 * needs no setup. A name of any other length fails before the index is touched.
 */
#include "velto-core/src/extensions.hpp"

#include <algorithm>

namespace velto_core::extensions {
namespace {

constexpr std::size_t kMinLength = 4;
constexpr std::size_t kMaxLength = 33;

// Bit numbers grouped by name length: the names of length L are
// kByLength[kStart[L] .. kStart[L + 1]).
struct LengthIndex {
  std::array<std::uint8_t, 80> by_length{};
  std::array<std::uint8_t, kMaxLength + 2> start{};
};

consteval LengthIndex build_index() {
  LengthIndex index;
  std::size_t at = 0;
  for (std::size_t len = 0; len <= kMaxLength; ++len) {
    index.start[len] = static_cast<std::uint8_t>(at);
    for (std::size_t bit = 0; bit < kExtensionNames.size(); ++bit)
      if (kExtensionNames[bit].size() == len) index.by_length[at++] = static_cast<std::uint8_t>(bit);
  }
  // Closes the range of the longest names, so a lookup of length 33 can read start[34].
  index.start[kMaxLength + 1] = static_cast<std::uint8_t>(at);
  return index;
}

constexpr LengthIndex kIndex = build_index();

static_assert(std::ranges::all_of(kExtensionNames, [](std::string_view n) {
  return n.size() >= kMinLength && n.size() <= kMaxLength;
}));

}  // namespace

std::optional<Extension> Extension::from_name(std::string_view name) {
  if (name.size() < kMinLength || name.size() > kMaxLength) return std::nullopt;
  // "mark" is the only name of length 4, so start[4] is 0, start[5] is 1 and the one candidate is
  // bit 46.
  for (std::size_t i = kIndex.start[name.size()]; i < kIndex.start[name.size() + 1]; ++i) {
    std::uint8_t bit = kIndex.by_length[i];
    if (kExtensionNames[bit] == name) return Extension::from_bit(bit);
  }
  return std::nullopt;
}

}  // namespace velto_core::extensions
