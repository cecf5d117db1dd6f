// Text-level routines of the LaTeX reader that work on raw argument text:
// key-value options, image sizes and the cell reader.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/latex/parser.hpp"

namespace velto_readers::latex::tables {

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The pieces of `text` between separators at brace depth 0.
std::vector<std::u32string> split_top_level(std::u32string_view text, char32_t separator);
KeyValues parse_key_values(std::string_view options);
// "width" and "height" of image options; fractions of the text width or
// height become percentages.
KeyValues image_attributes(std::string_view options);
ast::Inlines parse_cell_inlines(Parser& parser, Slice text);

// The alignments of a column specification, one per column.
std::vector<ast::Alignment> parse_column_letters(std::string_view spec);

struct Rule {
  std::size_t end = 0;
  bool solid = false;
};
// The rule command (\hline, \cmidrule(lr){1-2}, ...) starting at `pos`.
std::optional<Rule> rule_command_at(std::u32string_view text, std::size_t pos);

struct BraceGroup {
  std::u32string inner;
  std::size_t end = 0;
};
// The balanced group after blanks at `pos`; none when absent or unclosed.
std::optional<BraceGroup> read_brace_group(std::u32string_view text, std::size_t pos);

// The one Table block of a tabular-like environment's body.
ast::Block build_table(Parser& parser, std::vector<ast::Alignment> alignments, std::string_view body);

}  // namespace velto_readers::latex::tables
