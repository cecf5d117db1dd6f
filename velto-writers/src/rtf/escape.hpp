// Text as RTF: braces and backslashes escaped, characters past ASCII as
// "\u" escapes with a fallback character.
#pragma once

#include <string>
#include <string_view>

namespace velto_writers::rtf {

// Appends `text` escaped to `out`.
void append_escaped(std::string& out, std::string_view text);

inline std::string rtf_escape(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

}  // namespace velto_writers::rtf
