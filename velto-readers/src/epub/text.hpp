// The small text routines of book paths and references: percent escapes,
// the scheme test, path joining inside the container, and the Unicode
// white-space tokens of attribute values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velto_readers::epub {

// Every "%" with two hexadecimal digits becomes its byte; anything else,
// a stray or short escape and "+" included, stays.  The bytes are read as
// UTF-8 with each invalid sequence as U+FFFD.
std::string percent_decode(std::string_view text);

// Whether the text opens with a scheme and its colon: an ASCII letter, then
// letters, digits, "+", "-" or ".", then ":".
bool has_scheme(std::string_view text);

// "{base}/{relative}" (the relative text alone on an empty base) with empty
// and "." segments dropped and each ".." removing the segment before it, so
// a path never climbs above the container's root.
std::string join_norm(std::string_view base, std::string_view relative);

// The part of a path before its last "/"; empty when there is none or it is
// the first character.
std::string_view directory_of(std::string_view path);

// The part after the last "/", the whole text when there is none.
std::string_view last_segment(std::string_view path);

// Bytes as text, each invalid UTF-8 sequence as U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The tokens of `value` split at Unicode white space.
std::vector<std::string_view> tokens(std::string_view value);
// Whether `word` is one of the tokens of `value` split at Unicode white space.
bool has_token(std::string_view value, std::string_view word);

}  // namespace velto_readers::epub
