// HTML5 named character references and the reading of one reference.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto_readers::entities {

// The replacement of a name given without "&" and ";"; exact and
// case-sensitive.
std::optional<std::string_view> lookup_named(std::string_view name);
std::size_t named_count();

struct Reference {
  std::string text;  // UTF-8
  std::size_t end;   // index just after the closing ";"
};

// Reads the reference whose "&" is at `amp` in a character buffer. Names and
// digits stay below `limit` (the closing ";" may stand at it); hexadecimal
// references are read only when `allow_hex` is set.
std::optional<Reference> read_reference(std::u32string_view buffer, std::size_t amp,
                                        std::size_t limit, bool allow_hex);

}  // namespace velto_readers::entities
