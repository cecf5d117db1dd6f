// Per-document registry of unique identifiers for headings and anchors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace velto_readers::heading_ids {

enum class SlugStyle : std::uint8_t { Plain, Gfm };

class IdRegistry {
 public:
  // Marks an identifier the source already carries as taken.
  void reserve_native(std::string_view id);
  // The base (or "section" when empty) if free, else base + separator + the
  // first free number; the result is recorded as used.
  std::string assign_with_separator(std::string base, char separator);
  // The slug of a heading text, numbered: plain style through the used set,
  // GitHub style by its own per-slug count.
  std::string assign(SlugStyle style, std::string_view heading_text);

 private:
  // Looked up by views as well as by strings.
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  // Hashed: a long document takes one identifier per heading, and the
  // look-ups stay flat however many there are.
  std::unordered_set<std::string, Hash, std::equal_to<>> used_;
  std::map<std::string, std::uint32_t, std::less<>> gfm_counts_;
  std::map<std::pair<std::string, char>, std::uint32_t> clash_counters_;
};

}  // namespace velto_readers::heading_ids
