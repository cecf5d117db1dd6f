/*
 * Turns runs of "|" lines into table blocks in two steps. Collecting cuts each line into trimmed
 * cells and reports how many lines were taken; building then finds the widest row, splits head
 * from body and parses the cells' inline markup. Cells are views into the source lines, so those
 * must outlive the collected rows. The padding allowance is passed by reference and lowered row by
 * row, so tables built with the same one share it.
 */
#include "velto-readers/src/org/tables.hpp"

#include <algorithm>
#include <utility>

#include "velto-readers/src/org/inline.hpp"
#include "velto-readers/src/org/lines.hpp"

namespace velto_readers::org::tables {

namespace ast = velto_ast::ast;

namespace {

TableRow parse_table_row(std::string_view line) {
  std::string_view inner = lines::trim(line);
  // Needs a line that passed is_table_line: the trimmed text then has a leading "|" to remove.
  inner.remove_prefix(1);
  // Without this, "| a | b |" would gain a third, empty cell after the closing bar.
  if (!inner.empty() && inner.back() == '|') inner.remove_suffix(1);
  TableRow row;
  // A rule holds a "-": a row of empty cells is a row, as in Org.
  if (!inner.empty() && inner.find_first_not_of(" +-:|") == std::string_view::npos &&
      inner.find('-') != std::string_view::npos) {
    row.rule = true;
    return row;
  }
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = inner.find('|', start);
    row.cells.push_back(lines::trim(inner.substr(start, bar == std::string_view::npos ? bar : bar - start)));
    if (bar == std::string_view::npos) return row;
    start = bar + 1;
  }
}

ast::Row make_row(const TableRow& row, std::size_t columns, const InlineContext& ctx,
                  PadCells& pad) {
  std::size_t count = row.cells.size();
  if (columns > count) {
    std::uint64_t missing = columns - count;
    // Padding is all or nothing: a row three cells short with two left keeps its own cells and
    // sets `passed`.
    if (missing <= pad.left) {
      pad.left -= missing;
      count = columns;
    } else {
      pad.passed = true;
    }
  }
  ast::Row out;
  out.cells.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    ast::Cell cell;
    if (i < row.cells.size() && !row.cells[i].empty())
      cell.blocks.push_back(ast::Plain{inline_::parse_inlines(row.cells[i], ctx)});
    out.cells.push_back(std::move(cell));
  }
  return out;
}

}  // namespace

bool is_table_line(std::string_view line) { return lines::trim_start(line).starts_with("|"); }

CollectedTable collect_table(std::span<const std::string_view> lines, std::size_t first) {
  CollectedTable table;
  std::size_t i = first;
  for (; i < lines.size() && is_table_line(lines[i]); ++i) table.rows.push_back(parse_table_row(lines[i]));
  table.consumed = i - first;
  return table;
}

ast::Block build_table(const std::vector<TableRow>& rows, const InlineContext& ctx,
                       keyword::Affiliated& affiliated, PadCells& pad) {
  // Rows before the first rule line that follows a data row are the head.
  std::size_t head_end = 0;  // data rows in the head
  bool split = false;
  std::size_t data = 0, columns = 0;
  for (const TableRow& row : rows) {
    if (row.rule) {
      // For rule, a, rule, b, rule the first rule has no data above it, the second splits with
      // head_end 1, and the third changes nothing.
      if (!split && data > 0) {
        split = true;
        head_end = data;
      }
      continue;
    }
    ++data;
    columns = std::max(columns, row.cells.size());
  }
  ast::Table table;
  table.attr.identifier = affiliated.name.value_or("");
  if (affiliated.caption) table.caption.blocks.push_back(ast::Plain{std::move(*affiliated.caption)});
  affiliated.drop();
  table.col_specs.resize(columns);
  ast::TableBody body;
  std::size_t index = 0;
  for (const TableRow& row : rows) {
    if (row.rule) continue;
    // `index` counts data rows only, as `head_end` does, so rule lines do not shift the split.
    ast::Row r = make_row(row, columns, ctx, pad);
    (split && index < head_end ? table.head.rows : body.body).push_back(std::move(r));
    ++index;
  }
  table.bodies.push_back(std::move(body));
  return ast::TableBlock{std::move(table)};
}

}  // namespace velto_readers::org::tables
