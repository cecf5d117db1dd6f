// Tables: rows and cells with their spans, squared to the widest row.
#include <algorithm>

#include "velto-readers/src/odt/converter.hpp"

namespace velto_readers::odt {

using support::attr;
using support::local_name;

namespace {

// The table width is capped; spans are clamped like every reader's.
constexpr std::size_t kMaxWidth = 10'000;
constexpr std::int64_t kMaxSpan = 1'000;

// The result lies between 1 and 1000: a value that is missing, unreadable or below 2 counts as 1,
// and 5000 becomes 1000.
std::int64_t span(const xml::Element& cell, std::string_view name) {
  auto value = attr(cell, name);
  if (!value) return 1;
  auto n = support::parse_signed(*value, INT64_MIN, INT64_MAX);
  if (!n || *n < 2) return 1;
  return std::min(*n, kMaxSpan);
}

}  // namespace

// Elements under other names, such as covered-table-cell, are skipped, so a row holds only its
// real cells and square_rows works out the covered columns from the row spans.
ast::Row Converter::convert_row(const xml::Element& row) {
  ast::Row out;
  for (const xml::Element& cell : row.elements()) {
    if (local_name(cell.name) != "table-cell") continue;
    ast::Cell c;
    c.col_span = span(cell, "number-columns-spanned");
    c.row_span = span(cell, "number-rows-spanned");
    c.blocks = support::compact(convert_blocks(cell, 1, std::nullopt, false));
    out.cells.push_back(std::move(c));
  }
  return out;
}

ast::Block Converter::table(const xml::Element& t) {
  std::vector<ast::Row> head, body;
  for (const xml::Element& e : t.elements()) {
    std::string_view name = local_name(e.name);
    if (name == "table-row") {
      body.push_back(convert_row(e));
    } else if (name == "table-rows" || name == "table-row-group" || name == "table-header-rows") {
      auto& rows = name == "table-header-rows" ? head : body;
      for (const xml::Element& r : e.elements()) {
        if (local_name(r.name) == "table-row") rows.push_back(convert_row(r));
      }
    }
  }
  // The width is the largest sum of column spans over head and body together, capped at kMaxWidth,
  // so both parts are squared to the same number of columns.
  std::size_t width = 0;
  std::size_t cells = 0;
  for (const auto* rows : {&head, &body}) {
    for (const ast::Row& r : *rows) {
      std::size_t w = 0;
      for (const ast::Cell& c : r.cells) w += static_cast<std::size_t>(std::max<std::int64_t>(c.col_span, 1));
      width = std::max(width, std::min(w, kMaxWidth));
      cells += r.cells.size();
    }
  }
  // Column specifications and padding past the cells present come out of
  // the document's allowance; past it the read fails.
  if (width > cells) charge(width - cells);
  // The body is squared only if charging the head's padding succeeds, and it reads allowance_
  // after that charge. square_rows reports a count above the allowance without making the cells.
  if (!allowance_passed_) {
    if (charge(support::square_rows(head, width, allowance_))) charge(support::square_rows(body, width, allowance_));
  }
  // Once the allowance is passed, no column specifications are made.
  if (allowance_passed_) width = 0;

  auto table = ast::Table{};
  table.col_specs.assign(width, ast::ColSpec{});
  table.head.rows = std::move(head);
  table.bodies.push_back(ast::TableBody{ast::Attr{}, 0, {}, std::move(body)});
  return ast::TableBlock{std::move(table)};
}

}  // namespace velto_readers::odt
