// Character routines of the reStructuredText inline parser.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::rst::inline_helpers {

namespace ast = velto_ast::ast;

// An absent character (before the start, at the end) counts as white space.
using Char = std::optional<char32_t>;

// Whether markup may start after `c`, and end before it.
bool inline_start_ok(Char c);
bool inline_end_ok(Char c);
// Whether `before`, the character before a start-string, opens what
// `after`, the one right after it, closes ("(" and ")", two equal quotes):
// then the start-string is text.
bool quote_pair(Char before, Char after);

// Appends the words of `text` split at blanks, TABs and line feeds: a run of
// blanks gives one `Space`, a line feed one `SoftBreak`.
void push_text(ast::Inlines& out, std::string_view text);
// The text with backslash escapes resolved: the escaped character kept,
// an escaped white space dropped.
std::string unescaped(std::u32string_view text);
// The inlines of `text` with backslash escapes resolved, trimmed of spaces
// and breaks at both ends.
ast::Inlines literal_text(std::u32string_view text);

void trim_spaces(ast::Inlines& inlines);

std::u32string_view trim_chars(std::u32string_view text);

// The reference name at the end of a text (byte offset of its start) and
// the character before it.
struct TrailingName {
  std::size_t start;
  Char before;
};
std::optional<TrailingName> trailing_reference_name(std::string_view text);

// "text <uri>": the link text and the URI, or the whole text and none.
std::pair<std::u32string_view, std::optional<std::u32string_view>> split_embedded_uri(std::u32string_view text);

// The end of a standalone URI of a registered scheme starting at `i`.
std::optional<std::size_t> standalone_uri(std::u32string_view c, std::size_t i);
// The end of an e-mail address starting at `i`; `local_end` is where its
// local part stopped, whether or not an address was found.
std::optional<std::size_t> email_address(std::u32string_view c, std::size_t i, std::size_t& local_end);
// The end of a link in [start, end) once trailing punctuation, unbalanced
// closing brackets and an entity-like ending are cut off.
std::size_t trim_trailing(std::u32string_view c, std::size_t start, std::size_t end);

// The role name ":name:" at `p` (a colon) and the position after its
// closing colon.
struct RoleName {
  std::u32string name;
  std::size_t end;
};
std::optional<RoleName> parse_role(std::u32string_view c, std::size_t p);

std::u32string to_chars(std::string_view text);
std::string to_utf8(std::u32string_view chars);

}  // namespace velto_readers::rst::inline_helpers
