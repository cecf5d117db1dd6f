// The per-call renderer state of the Markdown writer family and the
// routines that thread it: blocks (blocks.cpp), lists (lists.cpp), inlines
// (inlines.cpp), tables (tables.cpp) and notes (markdown.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/markdown_common/markdown_common.hpp"
#include "velto-writers/src/grid/grid.hpp"

namespace velto_writers::markdown {

namespace ast = velto_ast::ast;
using common::fill::Piece;
using Pieces = std::vector<Piece>;
using velto_core::Extension;
using velto_core::Extensions;

// What a dialect hands the renderer: its extension set and whether it is
// one of the CommonMark dialects.
struct Dialect {
  Extensions extensions;
  bool commonmark = false;
  // Its reader ends a paragraph at a line that looks like a list or
  // definition marker, whatever the extensions written with.
  bool marker_lines_split = false;
  // Its reader takes "Key: value" lines opening the text for metadata,
  // whatever the extensions written with.
  bool key_value_metadata = false;
  // Its reader takes a backslash before any ASCII punctuation, whatever the
  // extensions written with.
  bool escapes_all = false;
};

struct State {
  // Slot n-1 holds the text of note n; empty while the note is rendered.
  std::vector<std::string> notes;
  Extensions extensions;
  bool commonmark = false;
  bool marker_lines_split = false;
  std::size_t columns = 72;
  std::size_t table_depth = 0;
  // The widest line and word of every grid-table cell measured so far in
  // the outermost table being written, for cells whose rendering added no
  // note: a cell is measured at the same width wherever its table is laid
  // out, so a table drawn again inside a wider one keeps its measures
  // instead of rendering its cells once more per level.  Keyed by the cell;
  // `measures_added` counts the entries made, so that a renderer of a
  // temporary copy of blocks can drop the entries its cells left.
  std::unordered_map<const ast::Cell*, std::pair<std::size_t, std::size_t>> cell_measures;
  std::size_t measures_added = 0;
  // Inside the content of a link written as an HTML a element.
  bool html_link = false;
  // Inside the text of a link written in brackets.
  bool md_link = false;
  // Inside list items and definitions: a Plain block is followed by one
  // newline, not a blank line.
  bool tight = false;
  // The marker of the bullet list being written: in CommonMark a list right
  // after another in a tight item takes the other marker, which ends the
  // first list with no blank line to make the item loose.
  char bullet = '-';
  velto_core::WrapMode wrap = velto_core::WrapMode::Auto;
  // While table cells are rendered only to measure their natural width.
  bool measuring = false;
  // Inside emphasis written with "*": nested emphasis takes "_" so that
  // the two delimiters cannot merge into one of another kind.
  bool inside_star = false;
  // The emphasis written around the text being written: 1 for emphasis,
  // 2 for strong emphasis, 0 outside both.
  int enclosing_emphasis = 0;
  // A quotation at the edge of a quotation of its kind that holds more than
  // it: its quote would join the outer one's run (`''-'a'`), so it is
  // written as the characters it shows.
  const ast::Quoted* quote_at_edge_front = nullptr;
  const ast::Quoted* quote_at_edge_back = nullptr;
  // The content of the emphasis being written, and whether the emphasis
  // about to be written takes the delimiter of the emphasis around it (see
  // `extend_pieces`).
  const ast::Inlines* emphasis_content = nullptr;
  bool take_enclosing_delimiter = false;
  // The delimiters put in `delimiters_out`, the piece list being built,
  // checked for flanking once it is whole.
  std::vector<markdown_common::Delimiter> delimiters;
  Pieces* delimiters_out = nullptr;
  // Inside strikeout: nested strikeout is written as its content, since
  // "~~~~" is one run.
  bool inside_strikeout = false;
  // The last code span written without attributes, and its text: a code
  // span right after it joins it, since two would be one run of backticks.
  std::string last_span;
  std::string last_code;
  // The last inline formula written between single dollars: a digit right
  // after its closing dollar would keep it from closing.
  std::string last_math;
  // The block being written follows another in a tight item, where code
  // is fenced so that no blank line need come before it.
  bool fence_code = false;

  bool has(Extension e) const { return extensions.contains(e); }
  // "\" in the CommonMark dialects and with escaped line breaks, else two
  // blanks: the text that ends a line with a hard break.
  std::string_view hard_break() const;

  // Blocks (markdown.cpp, blocks.cpp).
  std::string blocks_to_string(const ast::Blocks& blocks, std::size_t width);
  std::string block(const ast::Block& block, std::size_t width);
  std::string line_block(const ast::LineBlock& block);
  std::string figure(const ast::Figure& figure);
  // Fills pieces as a paragraph; later lines get `rest`, the first `first`.
  std::string fill_paragraph(const Pieces& pieces, std::size_t width, std::string_view first = {},
                             std::string_view rest = {}) const;

  // Lists (lists.cpp).
  std::string ordered_list(const ast::OrderedList& list, std::size_t width);
  std::string bullet_list(const ast::BulletList& list, std::size_t width);
  std::string task_list(const std::vector<ast::Blocks>& items, const std::vector<bool>& done,
                        bool loose, std::size_t width);
  std::string definition_list(const ast::DefinitionList& list, std::size_t width);
  std::string definition_list_fallback(const ast::DefinitionList& list, std::size_t width);
  std::string list_item(const ast::Blocks& blocks, std::size_t width, std::string_view first,
                        std::string_view rest);
  std::string definition_group(const ast::DefinitionItem& item, std::size_t width);

  // Tables (tables.cpp).
  std::string table(const ast::Table& table, std::size_t width);
  std::string html_table(const ast::Table& table) const;
  // Each form lays out the columns `specs` gives: the table's widened to the
  // columns its rows take.
  using Specs = std::vector<ast::ColSpec>;
  std::string github_table(const ast::Table& table, const Specs& specs, std::size_t width);
  std::string simple_table(const ast::Table& table, const Specs& specs);
  std::string multiline_table(const ast::Table& table, const Specs& specs, std::size_t width);
  std::string grid_table(const ast::Table& table, const Specs& specs, std::size_t width);
  std::vector<grid::GridRow> grid_rows(const std::vector<const ast::Row*>& rows,
                                       const std::vector<std::vector<grid::Placement>>& placed,
                                       const std::vector<std::size_t>& content,
                                       std::size_t columns);
  // A cell's blocks at a width, Plain blocks kept tight.
  std::string cell_text(const ast::Blocks& blocks, std::size_t width);
  std::vector<std::string> pipe_cells(const ast::Row* row, std::size_t columns);
  // The caption as fill pieces, attribute suffix included; empty without text.
  Pieces caption_pieces(const ast::Table& table);

  // Inlines (inlines.cpp).
  void extend_pieces(const ast::Inlines& inlines, Pieces& out);
  void inline_(const ast::Inline& inline_, Pieces& out);
  std::string inlines_oneline(const ast::Inlines& inlines);
  void wrap_markup(std::string_view delimiter, const ast::Inlines& content, Pieces& out);
  void emphasis(bool strong, const ast::Inlines& content, Pieces& out);
  void wrap_span(const ast::Attr& attr, const ast::Inlines& content, Pieces& out);
  void image(const ast::Attr& attr, const ast::Inlines& description, const ast::Target& target,
             Pieces& out);
  static bool image_renders_as_html(Extensions extensions, const ast::Attr& attr);
  void math(const ast::Math& math, Pieces& out);
  void math_fallback(bool display, std::string_view tex, Pieces& out);
  std::string citation_in_brackets(const ast::Citation& citation);
  void append_suffix(std::string& out, const ast::Inlines& suffix);
  void render_citations(const std::vector<ast::Citation>& citations, Pieces& out);
  void part_neighbours(const ast::Inline& prev, const ast::Inline& cur, Pieces& out,
                       std::size_t at);
  void part_caret_from_bracket(Pieces& out, std::size_t at);
  std::string escape_str(std::string_view text) const;

  // Notes (markdown.cpp): what the notes toolkit asks of a host.
  std::string record_note(const ast::Blocks& blocks);
  void separate_from(const ast::Block* prev, const ast::Block& b, std::string& text) const;
  std::string note_body(const ast::Blocks& blocks);
  // The note's blocks joined; every block but the first (or every block)
  // four spaces deep.
  std::string note_blocks(const ast::Blocks& blocks, bool indent_first);
  std::string offset_note_body(const ast::Blocks& blocks, std::size_t offset);
  std::string render_offset_paragraph(const ast::Inlines& inlines, std::size_t offset);
};

// An item's or definition's text after its marker (`first`), later lines
// indented by `rest`; text whose first line would not read back beside the
// marker starts on the next line (indented code, `code_first`, excepted),
// `bare_gap` blanks past the marker: the reader counts one after a list
// marker alone on its line, none after a definition's colon.
std::string indent_marked(std::string_view text, std::string_view first, std::string_view rest,
                          bool code_first, std::size_t bare_gap = 1);

// "#id .class key="value"", keys that would not read back left out.
std::string attr_body(const ast::Attr& attr);
// "{" + attr_body + "}".
std::string attr_braces(const ast::Attr& attr);
// Joins fill pieces without filling: blanks for spaces, "\n" for breaks.
std::string pieces_to_string(const Pieces& pieces);

using markdown_common::attr_is_empty;

// A newline directly after another is written "&#10;", so HTML placed in
// Markdown holds no blank line that would end the HTML block.
std::string encode_html_block_blank_lines(std::string_view text);

}  // namespace velto_writers::markdown
