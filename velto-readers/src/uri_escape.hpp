// Percent-encoding of the characters a URL read from a document must not
// carry literally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velto_readers::uri_escape {

// Which characters count as white space: the five ASCII ones (tab, line
// feed, form feed, carriage return, space) or every Unicode White_Space
// character.
enum class WhiteSpace : std::uint8_t { Ascii, Unicode };

// Encodes white space and `"`, `<`, `>`, `[`, `]`, `^`, backquote, `{`, `|`,
// `}` byte by byte as %XX; everything else, existing escapes included, stays.
std::string escape_uri(std::string_view text, WhiteSpace white_space);

}  // namespace velto_readers::uri_escape
