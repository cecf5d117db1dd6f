// Text routines shared by the reStructuredText directives and the rest of
// the reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::rst::directives {

// An inline literal's text as one line: line feeds become blanks, the ends
// are trimmed.
std::string normalize_inline_literal(std::string_view text);

// A paragraph that is one attribute-less `Span` becomes the span's content.
velto_ast::ast::Inlines splice_lone_span(velto_ast::ast::Inlines inlines);

// The blocks of one construct with the internal targets that stood before
// it: a lone title takes the last name as its identifier (the others as
// empty spans at its end); other blocks are wrapped in one `Div` per name,
// the first name outermost.
velto_ast::ast::Blocks attach_targets(velto_ast::ast::Blocks blocks, const std::vector<std::string>& names);

}  // namespace velto_readers::rst::directives
