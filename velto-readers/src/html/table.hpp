// Tables: one model table per `table` element, its rows sorted into head,
// one body and foot, with column alignments, widths and row-head columns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/html/tree.hpp"

namespace velto_readers::html::table {

namespace ast = velto_ast::ast;

std::vector<ast::ColWidth> column_widths(const tree::Element& colgroup);
ast::Alignment cell_alignment(const tree::Element& cell);
std::optional<ast::Alignment> parse_alignment(std::string_view text);
// The leading header columns of the rows, each given as the nodes that
// hold its cells.
std::int32_t row_head_columns(const std::vector<std::span<const tree::Node>>& rows);
void normalize_cell_style(ast::Attr& attr);
// A span attribute, 1 when absent or malformed, clamped to 1..1000.
std::int32_t span_attr(const tree::Element& element, std::string_view name);

}  // namespace velto_readers::html::table
