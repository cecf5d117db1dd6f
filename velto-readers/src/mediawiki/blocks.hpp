// The line-oriented MediaWiki block parser.
#pragma once

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

ast::Blocks parse_blocks(Parser& p, Window w);
// The blocks of an HTML element's content (a list item, a definition, a
// quote, a division): its first line is the rest of the tag's line, where a
// heading, a list, a rule or a table is text.
ast::Blocks element_blocks(Parser& p, Window w);
// The blocks of a note body; a lone paragraph becomes Plain.
ast::Blocks note_blocks(Parser& p, Window w);
// The blocks of a table cell: a list marker or a heading right after the
// cell's "|" stays paragraph text.
ast::Blocks parse_cell_blocks(Parser& p, Window w);

}  // namespace velto_readers::mediawiki
