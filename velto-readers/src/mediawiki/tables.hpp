// Wiki tables: "{|" to the "|}" that closes it.
#pragma once

#include <cstddef>
#include <utility>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/mediawiki/parser.hpp"
#include "velto-readers/src/mediawiki/source.hpp"

namespace velto_readers::mediawiki {

// The end of the table region starting at the line start `start`.
std::size_t table_block_end(Window w, std::size_t start);
// The Table block of the region [start, end), after the blocks of text
// that stood in its rows outside any cell.
ast::Blocks build_table(Parser& p, Window region);

}  // namespace velto_readers::mediawiki
