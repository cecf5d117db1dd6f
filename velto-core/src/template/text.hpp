// UTF-8 text helpers shared by the template parser and the pipes.
#pragma once

#include <cstddef>
#include <string_view>

namespace velto_core::tmpl::text {

// Byte length of the White_Space character at `pos`, or 0 when there is none.
std::size_t white_space_at(std::string_view s, std::size_t pos);

// `s` without White_Space characters at either end.
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);

}  // namespace velto_core::tmpl::text
