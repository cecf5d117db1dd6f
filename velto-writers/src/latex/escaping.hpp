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

// The marks written where a line may break inside code: `free` after a
// punctuation character that a letter or digit follows and before a
// backslash, `reluctant` between two characters well inside a long run of
// letters and digits, and `free` after blanks too when `after_blanks`.
struct CodeBreaks {
  std::string_view free;
  std::string_view reluctant;
  bool after_blanks = false;
};

// `text` as `escape_smart` writes it in code mode, with the marks of
// `breaks` where a line may break: for code in a column of fixed width,
// which would otherwise run on into the next column.  The marks add no
// character, so the text reads, copies and searches as it is.
std::string escape_breakable_code(std::string_view text, const CodeBreaks& breaks);

// The marks inside one "\texttt{...}" of running text, where blanks break
// by themselves.
inline constexpr CodeBreaks kTextCodeBreaks{"\\allowbreak{}", "\\discretionary{}{}{}", false};
// The marks inside "\texttt{...}" in math, which boxes its argument whole:
// each mark ends the box and starts the next one, with the break between.
inline constexpr CodeBreaks kMathCodeBreaks{"}\\allowbreak\\texttt{",
                                            "}\\discretionary{}{}{}\\texttt{", true};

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
