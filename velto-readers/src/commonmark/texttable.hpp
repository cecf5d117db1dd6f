// Simple and multiline tables: the line tests of the block pass and the
// parser of a finished table block.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"

namespace velto_readers::commonmark::texttable {

struct Column {
  std::optional<double> width;  // share of a 72-character line; multiline tables only
  velto_ast::ast::Alignment alignment = velto_ast::ast::Alignment::AlignDefault;
  bool operator==(const Column&) const = default;
};

struct DashRun {
  std::size_t start = 0;  // in characters from the start of the untrimmed line
  std::size_t length = 0;
  bool operator==(const DashRun&) const = default;
};

}  // namespace velto_readers::commonmark::texttable

namespace velto_readers::commonmark {

struct TextTable {
  std::vector<texttable::Column> columns;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  velto_ast::ast::Attr attr;
  std::optional<std::string> caption;

  bool operator==(const TextTable&) const = default;
};

}  // namespace velto_readers::commonmark

namespace velto_readers::commonmark::texttable {

bool is_dash_line(std::string_view line);
bool opens_dash_table(std::string_view line);
std::vector<DashRun> dash_runs(std::string_view line);
// The table and the number of lines it occupies.
std::optional<std::pair<TextTable, std::size_t>> parse(std::span<const std::string_view> lines,
                                                       const velto_core::Extensions& ext);

}  // namespace velto_readers::commonmark::texttable
