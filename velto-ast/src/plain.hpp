// Plain-text flattening of inline content and heading-identifier slugs.
#pragma once

#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_ast::ast {

// The text of the inlines: spaces and breaks become " ", raw inlines and
// notes contribute nothing, nothing is trimmed or collapsed.
Text to_plain_text(const Inlines& inlines);
void push_plain_text(const Inlines& inlines, Text& out);

// The inlines reduced to `Str` and `Quoted` elements; wrappers are spliced.
Inlines to_plain_inlines(const Inlines& inlines);
void push_plain_inlines(const Inlines& inlines, Inlines& out);

// Identifier in the plain style: lower case, words joined by "-", leading
// characters before the first letter removed.
Text slug(std::string_view text);
// Identifier in the GitHub style: lower case, each white space a "-".
Text slug_gfm(std::string_view text);

// The key form of a reStructuredText reference, target, substitution or
// role name: runs of white space become one blank, the ends are trimmed and
// every character takes its full lower-case mapping (no Final_Sigma rule).
Text normalize_name(std::string_view text);

}  // namespace velto_ast::ast
