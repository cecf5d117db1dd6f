// Emoji shortcodes (":smile:") of the Markdown reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velto_readers::emoji {

// The emoji text of a shortcode given without its colons.
std::optional<std::string_view> lookup(std::string_view shortcode);
std::size_t shortcode_count();

}  // namespace velto_readers::emoji
