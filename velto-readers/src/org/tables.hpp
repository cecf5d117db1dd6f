// Tables: consecutive lines that begin with "|".
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/org/context.hpp"
#include "velto-readers/src/org/keyword.hpp"

namespace velto_readers::org::tables {

// One table line: a rule line, or its trimmed cell texts.
struct TableRow {
  bool rule = false;
  std::vector<std::string_view> cells;
};

bool is_table_line(std::string_view line);

struct CollectedTable {
  std::vector<TableRow> rows;
  std::size_t consumed = 0;
};

CollectedTable collect_table(std::span<const std::string_view> lines, std::size_t first);

// Padding short rows to the widest adds at most this many empty cells per
// document; past it, rows keep their own cells.
struct PadCells {
  std::uint64_t left = 0;
  bool passed = false;  // a row needed more than is left: the read fails
};

velto_ast::ast::Block build_table(const std::vector<TableRow>& rows, const InlineContext& ctx,
                                  keyword::Affiliated& affiliated, PadCells& pad);

}  // namespace velto_readers::org::tables
