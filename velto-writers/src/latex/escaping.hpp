// Escaping for LaTeX output: document and code text, URLs inside "\href" and
// "\url", and the targets of links inside the document.
#pragma once

#include <string>
#include <string_view>

namespace velto_writers::latex::escaping {

// `text` as LaTeX.  In code mode blanks and grave accents are escaped too and
// typographic characters stay as they are; in text mode with `smart` dashes,
// curly quotes and the ellipsis become TeX's input forms.
std::string escape_smart(std::string_view text, bool code, bool smart);

// A URL as the argument of "\href" or "\url".
std::string escape_url(std::string_view url);

// An image's file name for "\includegraphics": as `escape_url`, except
// that blanks and other than ASCII characters stay as they are, since the
// file name is looked up as written ("\%20" there stops the run).
std::string image_path(std::string_view url);

// Appends "\%" and two upper-case hexadecimal digits for each byte of `bytes`.
void percent_encode(std::string_view bytes, std::string& out);

// The label an internal link to "#target" points at.
std::string cross_reference_label(std::string_view target);

// The text without the control characters TeX refuses (tabs and line feeds
// stay): for code, which is written as it stands.
std::string without_controls(std::string_view text);

// TeX math as written, its control characters dropped and the symbols the
// fonts lack as math commands.
std::string math_text(std::string_view tex);

// "[" text "]", the text braced when a "]" outside braces would end the
// optional argument early (as in "\hyperref[x]{a}").
std::string optional_argument(std::string_view text);

}  // namespace velto_writers::latex::escaping
