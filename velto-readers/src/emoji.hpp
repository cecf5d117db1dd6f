// Emoji shortcodes (":smile:") of the Markdown reader.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "velto-readers/src/sorted_table.hpp"

namespace velto_readers::emoji {

// The emoji text of a shortcode given without its colons.
std::optional<std::string_view> lookup(std::string_view shortcode);
std::size_t shortcode_count();
// Every (shortcode, emoji text) pair, sorted by shortcode.
std::span<const NamedText> shortcode_table();

}  // namespace velto_readers::emoji
