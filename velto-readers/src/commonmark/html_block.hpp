// The seven kinds of HTML block: how each starts and what ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velto_readers::commonmark::html_block {

// The kind (1 to 7) of HTML block that `rest` (the line after its
// indentation) starts; kinds 6 and 7 only when `allow_6_7`, kind 7 only
// when no paragraph is open.
std::optional<std::uint8_t> start_kind(std::string_view rest, bool paragraph_open, bool allow_6_7);

// A complete opening or closing tag at the start of `line`: the offset after it.
std::optional<std::size_t> scan_complete_tag(std::string_view line);
// After an attribute name: the offset after an optional "= value" (the
// offset itself when none follows); nothing when "=" has no valid value.
std::optional<std::size_t> scan_optional_attribute_value(std::string_view line, std::size_t offset);

bool closes(std::uint8_t kind, std::string_view line);

}  // namespace velto_readers::commonmark::html_block
