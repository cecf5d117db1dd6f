// tbl tables between `.TS` and `.TE`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/man/inline.hpp"

namespace velto_readers::man::tables {

// The table, or, when its format cannot be read, its data lines as code;
// nothing for a table without lines.  `padding_left` is the number of empty
// cells padding may still add to short rows in this document.
std::optional<velto_ast::ast::Block> build_tbl(const std::vector<std::string>& lines,
                                               inline_text::Env env,
                                               std::uint64_t& padding_left);

}  // namespace velto_readers::man::tables
