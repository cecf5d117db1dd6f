// The link and image target walk: every Target of a Link or an Image in a
// block list, in document order, handed to the caller's closure with
// mutable access so that package formats can rewrite URLs and titles in
// place.  Metadata is not visited (callers pass the body), nor raw content
// or code.
#pragma once

#include <functional>

#include "velto-ast/src/ast.hpp"

namespace velto_core::walk {

// Calls `on_block` for every block and `on_inline` for every inline of
// `blocks` (either may be empty), each node before its children and in
// document order: table captions and cells, figure captions, definition
// terms, citation prefixes and suffixes and note content included.  A
// callback may replace the node it is given; the walk then goes into the
// replacement.  The walk keeps its own work list, so nesting costs memory,
// not stack.
void each_node(velto_ast::ast::Blocks& blocks,
               const std::function<void(velto_ast::ast::Block&)>& on_block,
               const std::function<void(velto_ast::ast::Inline&)>& on_inline);
void each_node(velto_ast::ast::Inlines& inlines,
               const std::function<void(velto_ast::ast::Block&)>& on_block,
               const std::function<void(velto_ast::ast::Inline&)>& on_inline);

// Which kind of inline a visited target belongs to.
enum class TargetKind { Link, Image };

// Called once per target; it cannot stop the walk.
using Visitor = std::function<void(velto_ast::ast::Target&, TargetKind)>;

// Depth-first, in document order, a link's target before anything inside
// its text.  A table gives its short caption, caption, head rows, each
// body's head and body rows, then the foot; a note's content is walked at
// the note's place; a citation group gives every citation's prefix and
// suffix before its own inlines.  The walk keeps its own work list, so a
// million levels of nesting cost memory, not stack.
void for_each_target(velto_ast::ast::Blocks& blocks, const Visitor& visitor);

// The inline half of the same walk.
void visit_inlines(velto_ast::ast::Inlines& inlines, const Visitor& visitor);

// Only the targets of links, or only those of images.
void for_each_link_target(velto_ast::ast::Blocks& blocks,
                          const std::function<void(velto_ast::ast::Target&)>& f);
void for_each_image_target(velto_ast::ast::Blocks& blocks,
                           const std::function<void(velto_ast::ast::Target&)>& f);

}  // namespace velto_core::walk
