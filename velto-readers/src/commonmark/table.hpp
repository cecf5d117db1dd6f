// Pipe tables: the cell splitter, the delimiter row, the tests the block pass
// runs while collecting a table's lines, and the parser of a finished table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark {

struct PipeTable {
  std::vector<velto_ast::ast::Alignment> alignments;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  velto_ast::ast::Attr attr;
  std::optional<std::string> caption;

  bool operator==(const PipeTable&) const = default;
};

}  // namespace velto_readers::commonmark

namespace velto_readers::commonmark::table {

struct SplitLine {
  std::vector<std::string> cells;
  unsigned pipes = 0;

  bool is_valid_row() const;
};

enum class Continuation { IsRow = 0, NotRow = 1, NotTable = 2 };

SplitLine split_cells(std::string_view line, bool greedy);
void push_cell(std::vector<std::string>& cells, std::string& pending, std::string_view segment);
std::optional<velto_ast::ast::Alignment> delimiter_align(std::string_view cell);
std::optional<std::vector<velto_ast::ast::Alignment>> parse_delimiter(std::string_view line,
                                                                        bool greedy);
bool opens_table(std::string_view header, std::string_view delimiter, bool greedy);
Continuation classify_continuation(std::string_view text, std::string_view line, bool greedy,
                                   bool known_table);
std::optional<PipeTable> try_parse(std::string_view text, bool greedy);

}  // namespace velto_readers::commonmark::table
