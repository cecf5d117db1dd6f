// Apostrophe emphasis and the tidying passes over MediaWiki inlines.
#pragma once

#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"

namespace velto_readers::mediawiki {

// Pairs apostrophe runs into Emph and Strong, within a budget of
// min(8 * units + 64, 200000) opening attempts.
ast::Inlines resolve_emphasis(std::vector<Tok> tokens);
void strip_outer_whitespace(ast::Inlines& inlines);
ast::Inlines coalesce(ast::Inlines inlines);
ast::Inlines drop_east_asian_breaks(ast::Inlines inlines);
ast::Inlines apply_smart_quotes(ast::Inlines inlines);
ast::Inlines preformat_transform(ast::Inlines inlines);

}  // namespace velto_readers::mediawiki
