// Table rows as read, before vertical merges are resolved into row spans.
#pragma once

#include <cstdint>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::docx::tables {

namespace ast = velto_ast::ast;

enum class VerticalMerge : std::uint8_t { None, Restart, Continue };

struct CellRaw {
  ast::Blocks blocks;
  std::size_t column = 0;
  std::size_t span = 1;
  VerticalMerge vertical_merge = VerticalMerge::None;
  ast::Alignment alignment = ast::Alignment::AlignDefault;
};

struct RowRaw {
  std::vector<CellRaw> cells;  // by increasing column
  bool header = false;
};

// The model rows: a restarted merge spans the continuing cells below it,
// which are dropped.  The cells' blocks are moved out of `rows`.
std::vector<ast::Row> build_rows(std::vector<RowRaw>& rows);

}  // namespace velto_readers::docx::tables
