// Text scanners shared by the block pass and resolution.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/huge_mapping.hpp"

namespace velto_readers::commonmark::scan {

// The key links, notes and heading references are matched by: white-space
// runs collapsed to one space, trimmed, full case folding.
std::string normalize_label(std::string_view label);

// Backslash escapes of ASCII punctuation and character references resolved.
std::string unescape_string(std::string_view text);

// Trimmed of spaces, tabs and line feeds / of Unicode white space.
std::string_view trim_ascii(std::string_view text);
std::string_view trim_unicode(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);

bool is_ascii_punctuation(char c);

// The lines between line feeds; a final line feed starts no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// A document's line list, read by one pass over its lines and freed after
// it: a long one is mapped on its own.
using LineList =
    std::vector<std::string_view, velto_ast::huge_mapping::StepAllocator<std::string_view>>;

// Tab expansion: a tab moves to the next multiple of 4 columns, a column
// being a character (whatever its byte length) counted from the line's
// start; CR and CR LF end a line as LF does.  Writes `text` from `p` on at
// `out` so expanded, `column` being the column at `p`, up to the end of
// `text` or until the room left before `stop` may be too small for the next
// step (twenty bytes, or a run and four bytes more); `p` and `column` are
// left where it stopped.  Answers the end of what it wrote.
char* expand_tabs(std::string_view text, std::size_t& p, std::size_t& column, char* out,
                  char* stop);
// The whole text so expanded, its line ends made LF.
std::string expand_tabs(std::string_view text);

// `split_lines` of a text holding no CR, where a line holding a tab is its
// copy with the tabs expanded, written into `expanded` (made here), and so
// is a blank line after such a line (and every line, where most hold a
// tab).  The copies lie there in runs of lines that follow one another in
// `text`, each followed by a line feed (the text's last line too), each run
// after a line feed of its own and the last run before one more (a text
// copied whole is one run, without them).  So a line lies just after another
// one only where it does in `text`.  `length` is set to the length of the
// text so expanded.
LineList split_lines(std::string_view text, std::string& expanded, std::size_t& length);
// `split_lines` of a document, as a line list.
LineList split_document_lines(std::string_view text);

// `text` with each line less up to four spaces at its start: an indented
// code block's text made from its lines as the document holds them.
std::string strip_code_indent(std::string_view text);

// A scanned piece: a view into the text scanned, and where the scan ended.
struct Scanned {
  std::string_view text;
  std::size_t end = 0;
};

// "<...>" or a bare destination with balanced parentheses, undecoded.
std::optional<Scanned> scan_destination(std::string_view text, std::size_t pos);
// A quoted or parenthesised title, undecoded.
// In CommonMark mode (`commonmark`), a title in parentheses holds no
// unescaped "(".
std::optional<Scanned> scan_title(std::string_view text, std::size_t pos, bool commonmark = false);

struct ReferenceDefinition {
  std::string label;  // normalised
  std::string url;
  std::string title;
  std::string_view rest;
};

// A link reference definition at the start of `text`; `greedy` selects the
// Markdown-mode destination rules, where `spaces` lets a destination hold
// white space.
std::optional<ReferenceDefinition> parse_link_reference_definition(std::string_view text,
                                                                    bool greedy, bool spaces = true);
// An abbreviation definition line at the start of `text`; answers the text
// after that line.
std::optional<std::string_view> parse_abbreviation_definition(std::string_view text);

}  // namespace velto_readers::commonmark::scan
