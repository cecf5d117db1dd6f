// The per-call state of the plain-text writer and its renderers; blocks and
// inlines in plain.cpp, tables in tables.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/common/fill.hpp"

namespace velto_writers::plain {

using Piece = common::fill::Piece;
using Pieces = std::vector<Piece>;

// Pieces joined without filling: spaces and soft breaks as one space, line
// breaks as `line_break`.
std::string join_pieces(const Pieces& pieces, char line_break);

// The superscript or subscript form of every character of `text`, or none
// when one character has none.
std::optional<std::string> map_script(std::string_view text, bool subscript);

class State {
 public:
  explicit State(const velto_core::WriterOptions& options);

  std::vector<std::string> notes;
  std::size_t columns;
  std::size_t table_depth = 0;
  // The widest line and word of every grid-table cell measured so far in
  // the outermost table being written, for cells whose rendering added no
  // note: a cell is measured at the same width wherever its table is laid
  // out, so a table drawn again inside a wider one keeps its measures
  // instead of rendering its cells once more per level.  Keyed by the cell;
  // `measures_added` counts the entries made, so that a renderer of a
  // temporary copy of blocks can drop the entries its cells left.
  std::unordered_map<const velto_ast::ast::Cell*, std::pair<std::size_t, std::size_t>> cell_measures;
  std::size_t measures_added = 0;
  bool smart;
  velto_core::WrapMode wrap;

  std::string blocks_to_string(const velto_ast::ast::Blocks& blocks, std::size_t width,
                               bool continuation);
  std::string blocks_at(const velto_ast::ast::Blocks& blocks, std::size_t width, bool loose,
                        bool continuation);
  std::string block(const velto_ast::ast::Block& block, std::size_t width, bool continuation);
  void inline_(const velto_ast::ast::Inline& inl, Pieces& out);
  void extend_pieces(const velto_ast::ast::Inlines& inlines, Pieces& out);

  // Pieces filled as a paragraph of `width` (the fill width rule applied).
  std::string fill(const Pieces& pieces, std::size_t width, std::size_t start_column,
                   bool continuation) const;
  // `indent_block`, charged to the output budget; nothing once it is spent.
  std::string indented(std::string_view text, std::string_view first, std::string_view rest);

  // Tables (tables.cpp).
  std::string table(const velto_ast::ast::Table& table, std::size_t width);

 private:
  std::string block_now(const velto_ast::ast::Block& block, std::size_t width, bool continuation);
  void inline_now(const velto_ast::ast::Inline& inl, Pieces& out);

  std::string ordered_list(const velto_ast::ast::OrderedList& list, std::size_t width);
  std::string bullet_list(const velto_ast::ast::BulletList& list, std::size_t width);
  std::string definition_list(const velto_ast::ast::DefinitionList& list, std::size_t width);
  std::string line_block(const velto_ast::ast::LineBlock& lines);
  std::string figure(const velto_ast::ast::Figure& figure, std::size_t width);
  void note(const velto_ast::ast::Note& note, Pieces& out);
  void math(const velto_ast::ast::Math& math, Pieces& out);

  // Each form lays out the columns `specs` gives: the table's widened to the
  // columns its rows take.
  using Specs = std::vector<velto_ast::ast::ColSpec>;
  std::string simple_table(const velto_ast::ast::Table& table, const Specs& specs);
  std::string multiline_table(const velto_ast::ast::Table& table, const Specs& specs,
                              std::size_t width);
  std::string grid_table(const velto_ast::ast::Table& table, const Specs& specs, std::size_t width);
  std::optional<std::string> table_caption(const velto_ast::ast::Table& table, int form,
                                           std::size_t width);
  Pieces cell_pieces(const velto_ast::ast::Cell* cell);
};

}  // namespace velto_writers::plain
