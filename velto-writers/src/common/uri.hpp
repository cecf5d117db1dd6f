// Questions the text writers ask about link targets, and URI escaping.
#pragma once

#include <string>
#include <string_view>

namespace velto_writers::common::uri {

// Percent-escapes the characters that may not stand in a URI as they are
// (controls TAB LF FF CR, space, quotes, brackets, braces...); "%" and
// non-ASCII text are copied.
std::string escape_uri(std::string_view text);

// Syntax of a scheme name: an ASCII letter, then letters, digits, "+-.".
bool is_uri_scheme(std::string_view text);

// The name, ASCII lower-cased, is one of the registered schemes we know.
bool is_known_scheme(std::string_view scheme);

// Every "%" starts a two-digit escape and every other character may stand
// in a URI unescaped (non-ASCII ones only when allowed).
bool is_percent_escaped_uri(std::string_view text, bool allow_non_ascii);

// A known scheme before the first colon and nothing that needs escaping.
bool is_uri(std::string_view text);

// The link text is the URL itself, as written or percent-decoded.
bool label_matches_url(std::string_view label, std::string_view url);

}  // namespace velto_writers::common::uri
