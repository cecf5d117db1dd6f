// Text routines shared by the reStructuredText directives and the rest of
// the reader.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::rst::directives {

// An inline literal's text as one line: line feeds become blanks, the ends
// are trimmed.
std::string normalize_inline_literal(std::string_view text);

// A paragraph that is one attribute-less `Span` becomes the span's content.
velto_ast::ast::Inlines splice_lone_span(velto_ast::ast::Inlines inlines);

}  // namespace velto_readers::rst::directives
