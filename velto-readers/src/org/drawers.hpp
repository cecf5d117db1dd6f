// Drawers (":name:" ... ":end:") and fixed-width areas (": text").
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto_readers::org::drawers {

// The name of a drawer opening line, as written, or none.
std::optional<std::string_view> drawer_open(std::string_view line);

// Drawers whose content is dropped ("properties", "logbook", any case).
bool is_dropped_drawer(std::string_view name);

// The line, without its indentation, is ":" or begins with ": ".
bool is_fixed_width(std::string_view line);

struct FixedWidth {
  std::string text;  // one line feed after each line
  std::size_t consumed = 0;
};

// The fixed-width area that begins at `first`.
FixedWidth collect_fixed_width(std::span<const std::string_view> lines, std::size_t first);

}  // namespace velto_readers::org::drawers
