// Text runs inside code elements: the converted content of a code element
// becomes `Code` pieces, its formatting kept around them.
#pragma once

#include "velto-ast/src/ast.hpp"

namespace velto_readers::html::convert::smart {

namespace ast = velto_ast::ast;

// Appends to `out` each stretch of text of `content` as a `Code` with
// `attr`; formatting, links and spans keep their kind around codified
// content, every other inline stays as it is.
void codify(ast::Inlines& out, ast::Inlines content, const ast::Attr& attr);

}  // namespace velto_readers::html::convert::smart
