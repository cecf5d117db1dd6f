// Tables as LaTeX longtables: letter or paragraph columns, spans, head,
// foot and caption, within the output budget.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/latex/settings.hpp"

namespace velto_writers::latex::tables {

// The column decisions of one table.
struct ColumnPlan {
  std::vector<velto_ast::ast::Alignment> alignments;
  // Fractions of the line width, one per column.
  std::vector<double> widths;
  std::size_t column_count = 0;
  // Some column has a width above 0.
  bool has_widths = false;
  // Paragraph columns ("p{...}") rather than the letters l, r and c.
  bool paragraph_columns = false;

  static ColumnPlan make(const velto_ast::ast::Table& table);
  // One column of the table preamble: "  >{\raggedright\arraybackslash}p{...}".
  std::string colspec(std::size_t column) const;
};

// One unit of a row before it is laid out in lines.
struct Token {
  struct Text {
    std::string text;
  };
  struct Space {};
  struct Newline {};
  std::variant<Text, Space, Newline> kind;
};

// Every row in document order: head, each body's head and body rows, foot.
std::vector<const velto_ast::ast::Row*> all_rows(const velto_ast::ast::Table& table);

// Appends `text` to the last token when it is text, else pushes it.
void glue_suffix(std::vector<Token>& tokens, std::string_view text);

// The table as one longtable; the empty text once the output budget is spent.
std::string render_table(const velto_ast::ast::Table& table, const RenderSettings& settings);

}  // namespace velto_writers::latex::tables
