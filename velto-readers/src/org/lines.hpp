// Line helpers of the Org reader: white space is the Unicode White_Space
// property, case-insensitive means ASCII case.
#pragma once

#include <string_view>

namespace velto_readers::org::lines {

std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);
std::string_view trim(std::string_view s);
bool is_blank(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view s, std::string_view prefix);

// The line, trimmed, is ":end:" in any case.
bool is_drawer_end(std::string_view line);

}  // namespace velto_readers::org::lines
