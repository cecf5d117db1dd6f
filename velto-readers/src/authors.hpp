// The "author" metadata value readers of office documents make.
#pragma once

#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::authors {

// Sets "author" to the one name as inlines, or to a list of several names;
// no names leave the metadata as it is.
void set_authors(velto_ast::ast::Meta& meta, std::vector<velto_ast::ast::Inlines> names);

}  // namespace velto_readers::authors
