// The document model as layout nodes of the native form.
#pragma once

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/native/layout.hpp"

namespace velto_writers::native {

// The list of the blocks.
DocId block_list(DocTree& tree, const velto_ast::ast::Blocks& blocks);

// `Rizozi` applied to the metadata record and the block list.
DocId whole_document(DocTree& tree, const velto_ast::ast::Document& doc);

}  // namespace velto_writers::native
