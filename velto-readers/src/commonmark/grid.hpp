// Grid tables: the line tests of the block pass and the parser of a
// finished table text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::grid {

struct Column {
  double width = 0;  // share of a 72-character line
  velto_ast::ast::Alignment alignment = velto_ast::ast::Alignment::AlignDefault;
  bool operator==(const Column&) const = default;
};

struct Cell {
  std::string text;
  bool plain = true;  // no blank line inside
  bool operator==(const Cell&) const = default;
};

struct Row {
  std::vector<Cell> cells;
  bool operator==(const Row&) const = default;
};

}  // namespace velto_readers::commonmark::grid

namespace velto_readers::commonmark {

struct GridTable {
  std::vector<grid::Column> columns;
  std::vector<grid::Row> head;
  std::vector<grid::Row> body;
  std::vector<grid::Row> foot;
  velto_ast::ast::Attr attr;
  std::optional<std::string> caption;

  bool operator==(const GridTable&) const = default;
};

}  // namespace velto_readers::commonmark

namespace velto_readers::commonmark::grid {

bool is_top_border(std::string_view line);
bool is_grid_line(std::string_view line);
std::optional<GridTable> parse(std::string_view text);

}  // namespace velto_readers::commonmark::grid
