// A walk over every block and inline of a chapter's content with mutable
// access, for the passes that fix identifiers and targets before a book is
// rendered.
#pragma once

#include <functional>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::epub {

// Calls `on_block` for every block and `on_inline` for every inline of
// `blocks`, each node before its children and in document order: table
// captions and cells, figure captions, definition terms, citation prefixes
// and suffixes and note content included.  A callback may replace the node
// it is given; the walk then goes into the replacement.  The walk keeps its
// own work list, so nesting costs memory, not stack.
void each_node(velto_ast::ast::Blocks& blocks,
               const std::function<void(velto_ast::ast::Block&)>& on_block,
               const std::function<void(velto_ast::ast::Inline&)>& on_inline);

}  // namespace velto_writers::epub
