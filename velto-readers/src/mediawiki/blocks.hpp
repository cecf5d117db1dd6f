// The line-oriented MediaWiki block parser.
#pragma once

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

ast::Blocks parse_blocks(Parser& p, Window w);
// The blocks of a note body; a lone paragraph becomes Plain.
ast::Blocks note_blocks(Parser& p, Window w);
// The blocks of a table cell: a list marker or a heading right after the
// cell's "|" stays paragraph text.
ast::Blocks parse_cell_blocks(Parser& p, Window w);

}  // namespace velto_readers::mediawiki
