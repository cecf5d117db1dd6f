// Character routines of the reStructuredText inline parser.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::rst::inline_helpers {

namespace ast = velto_ast::ast;

// An absent character (before the start, at the end) counts as white space.
using Char = std::optional<char32_t>;

// Whether markup may start after `c`, and end before it.
bool inline_start_ok(Char c);
bool inline_end_ok(Char c);
// Whether the characters around a construct, `before` its start and
// `after` its end, enclose it ("<" and ">", or two equal quotes).
bool quote_pair(Char before, Char after);

// Appends the words of `text` split at blanks, TABs and line feeds: a run of
// blanks gives one `Space`, a line feed one `SoftBreak`.
void push_text(ast::Inlines& out, std::string_view text);
// The inlines of `text` with backslash escapes resolved, trimmed of spaces
// and breaks at both ends.
ast::Inlines literal_text(std::u32string_view text);

void trim_spaces(ast::Inlines& inlines);

std::u32string to_chars(std::string_view text);
std::string to_utf8(std::u32string_view chars);

}  // namespace velto_readers::rst::inline_helpers
