// Escaping of plain text for Jira markup.  Jira reads markup from context
// (an asterisk opens bold only at a word boundary, ":)" becomes a picture),
// so every decision looks at the characters around the one written.
#pragma once

#include <string>
#include <string_view>

namespace velto_writers::jira {

// A neighbouring character, or none at the start or end of the text.
using Context = char32_t;
inline constexpr Context kNoChar = 0x110000;

// The 18 characters Jira may read as markup.
bool is_neutral(Context c);
// Neither white space nor a markup character.
bool is_content(Context c);
bool is_white(Context c);
bool is_alnum(Context c);
// None, space or a markup character (a line feed is not).
bool paren_boundary(Context c);
bool emoticon_boundary_strict(Context c);
// Where emphasis may open: none, line feed, space, or markup but the backslash.
bool opening_boundary(Context c);
// 2 for none or markup, 1 for a space, 0 for anything else.
int backslash_category(Context c);

// Whether `c` (":" or ";") followed by `first` and `second` reads as a face.
bool opens_emoticon(Context c, Context first, Context second, Context before);

// Every run of spaces becomes one space, and one final space is dropped.
std::string normalize_whitespace(std::string_view text);

// `text` escaped so that it reads back as itself between `before` and `after`.
std::string escape_text_with(std::string_view text, Context before, Context after);

}  // namespace velto_writers::jira
