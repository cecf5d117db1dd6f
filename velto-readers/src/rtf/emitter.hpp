// The RTF reader's emitter: formatted pieces collected into paragraphs,
// paragraphs placed as blocks, table cells or list items, and tables and
// lists assembled from them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/rtf/inlines.hpp"

namespace velto_readers::rtf::emitter {

struct LevelDef {
  std::int32_t start = 1;
  std::optional<velto_ast::ast::ListNumberStyle> style;  // none: a bullet level
};

// A list's levels, shared by every paragraph that names the list.
using Levels = std::shared_ptr<const std::vector<LevelDef>>;

// How many empty cells the table padding may add in one document, and
// whether a table asked for more (which fails the read).
struct PaddingAllowance {
  std::uint64_t left = 0;
  bool exceeded = false;
};

class Emitter {
 public:
  Emitter(bool keep_edge_spaces, std::shared_ptr<PaddingAllowance> padding)
      : keep_edge_spaces_(keep_edge_spaces), padding_(std::move(padding)) {
    frames_.emplace_back();
  }

  void push_char(char32_t c, const inlines::CharFormat& f);
  void push_str(std::u32string_view s, const inlines::CharFormat& f);
  void push_break(const inlines::CharFormat& f);
  void push_node(velto_ast::ast::Inline node, const inlines::CharFormat& f);
  void push_space(const inlines::CharFormat& f);
  void flush_text();
  void resolve_space();

  void open_bookmark(std::string name);
  // Closes the innermost open bookmark (after the run and space are
  // flushed); true when it made a span.
  bool close_bookmark();

  void end_paragraph();
  // "\cell" and "\row" end a cell or row of the outermost table;
  // "\nestcell" and "\nestrow" (`nested`) one of the table the
  // paragraph's nesting depth names.
  void end_cell(bool nested);
  void end_row(bool nested);
  // "\trowd" and "\cellx": the definition of a row of the current table.
  void define_row();
  void define_cell();

  velto_ast::ast::Blocks finish_blocks() &&;
  velto_ast::ast::Inlines finish_inlines() &&;

  // Paragraph state set by the parser.
  std::optional<std::int32_t> heading_level;
  bool in_table = false;
  bool in_list = false;
  std::int32_t list_number = 0;
  std::int32_t list_level = 0;
  Levels levels;
  // The paragraph's table nesting depth ("\itap"), 1 for a cell of the
  // outermost table; it counts only in a table.
  std::int32_t nesting = 1;
  bool has_content = false;

  // Tables nest at most this deep; deeper paragraphs join the innermost.
  static constexpr std::size_t kMaxNesting = 64;

 private:
  struct Frame {
    std::vector<inlines::Atom> atoms;
    std::optional<std::string> id;
  };
  struct ListParagraph {
    velto_ast::ast::Block block;
    std::int32_t number;
    std::int32_t level;
    std::int32_t start;
    std::optional<velto_ast::ast::ListNumberStyle> style;
  };

  // A table being read: its rows, the cells of its open row, the blocks of
  // its open cell, and its widest row or row definition.
  struct TableLevel {
    std::vector<velto_ast::ast::Row> rows;
    std::vector<velto_ast::ast::Cell> cells;
    velto_ast::ast::Blocks cell_blocks;
    std::int64_t cellx_count = 0;
    std::int64_t column_count = 0;
  };

  bool fold_bookmark();
  std::vector<inlines::Atom> take_atoms();
  // The paragraph's table depth: 0 outside tables.
  std::size_t depth() const;
  // Opens or closes nested tables until `depth` (at least 1) are open; a
  // closed table becomes a block of its outer table's open cell.
  void reach(std::size_t depth);
  // The table of `level`, its rows padded, or nothing when it has none.
  std::optional<velto_ast::ast::Block> build_table(TableLevel& level);
  void finish_table();
  void flush_list();
  std::size_t build_one_list(std::size_t from, int depth, velto_ast::ast::Block& out);
  void add_atom(inlines::Atom a) { frames_.back().atoms.push_back(std::move(a)); }
  velto_ast::ast::Cell make_cell(velto_ast::ast::Blocks blocks) const;

  velto_ast::ast::Blocks blocks_;
  std::vector<Frame> frames_;
  std::string run_text_;
  inlines::CharFormat run_format_;
  bool pending_space_ = false;
  inlines::CharFormat space_format_;
  bool keep_edge_spaces_ = false;
  // The outermost table first; never empty.
  std::vector<TableLevel> tables_ = std::vector<TableLevel>(1);
  std::vector<ListParagraph> list_paragraphs_;
  std::shared_ptr<PaddingAllowance> padding_;
};

}  // namespace velto_readers::rtf::emitter
