// The HTML renderer: one state machine for every output flavour.  The first
// pass writes markup with in-band markers (helpers.hpp) where line breaks
// may go; reflow then fills lines by the wrap mode and restore puts back
// raw marker characters the document itself held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/options.hpp"
#include "velto-highlight/src/token.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/html/flavor.hpp"

namespace velto_writers::html {

namespace ast = velto_ast::ast;
using CodeLines = std::vector<std::vector<velto_highlight::token::Token>>;

// Code tokenized in a language the highlighter knows.
struct HighlightedCode {
  std::string language;
  CodeLines lines;
};

struct State {
  std::vector<std::string> notes;
  std::uint64_t code_blocks = 0;
  std::shared_ptr<velto_core::Highlighter> highlighter;
  bool in_link = false;
  bool katex = false;
  HtmlFlavor flavor = HtmlFlavor::Html5;
  // Metadata lands in attribute values of the page templates, so metadata
  // rendering escapes double quotes in text as well.
  bool quote_text = false;
  // The document holds runs of words (`Document::text_runs`): a space in a
  // `Str` is written as a `Space` is.
  bool text_runs = false;

  void blocks(std::string& out, std::span<const ast::Block> blocks);
  // One block of a list, after a line feed when an earlier one (`any`)
  // wrote something; a block that writes nothing leaves `out` as it was.
  void joined_block(std::string& out, const ast::Block& block, bool& any);
  void inlines(std::string& out, std::span<const ast::Inline> inlines);
  void block(std::string& out, const ast::Block& block);
  void inline_(std::string& out, const ast::Inline& inline_);
  // With `text_runs`, the spaces written from `from` on become space
  // markers (escaping writes none of its own).
  void spaces_to_markers(std::string& out, std::size_t from) const;
  void push_footnote_section(std::string& out) const;
  std::string note_body_epub2(const ast::Blocks& blocks, std::string_view back_ref);

  void list_items(std::string& out, const std::vector<ast::Blocks>& items);
  void rows(std::string& out, const std::vector<ast::Row>& rows, bool is_head,
            const std::vector<ast::ColSpec>& columns);
  void row(std::string& out, const ast::Row& row, bool is_head, std::int64_t row_head_columns,
           common::tables::RowSpanGrid& grid, const std::vector<ast::ColSpec>& columns);

  // The first class naming a syntax the highlighter knows, with the code
  // tokenized in it; none without a highlighter or without such a class.
  std::optional<HighlightedCode> highlight(const std::vector<ast::Text>& classes,
                                           std::string_view code) const;
  // The first class naming a syntax the highlighter knows; none without a
  // highlighter or without such a class.
  const ast::Text* highlight_language(const std::vector<ast::Text>& classes) const;
};

// Turns the markers into spaces and line breaks, filling lines up to
// `columns` display cells under wrap auto; done in the text's own buffer.
std::string reflow(std::string text, velto_core::WrapMode wrap, std::size_t columns);
// The same, `escaped` set when the result may hold the escape marker (a
// text without one needs no `helpers::restore`).
std::string reflow(std::string text, velto_core::WrapMode wrap, std::size_t columns,
                   bool& escaped);

// `text` moved into a buffer with room for `room` bytes, when the system
// gives that much (else left as it is).
void give_room(std::string& text, std::size_t room);

// A body written one top-level block at a time, as `render_with_flavor`
// writes a document's and as a body streamed from a reader is written.
class BodyWriter {
 public:
  // `expected_blocks` guesses the number of top-level blocks, for the
  // body's room; a wrong guess costs memory or copies, never output.
  BodyWriter(HtmlFlavor flavor, bool katex, std::shared_ptr<velto_core::Highlighter> highlighter,
             bool quote_text, bool text_runs, std::size_t expected_blocks);
  // The block's first level runs on the caller's stack: the levels below
  // it check their room.
  void add(const ast::Block& block);
  // The notes section, line filling and the marker characters put back,
  // trailing line feeds removed.
  std::string finish(velto_core::WrapMode wrap, std::size_t columns) &&;

 private:
  State state_;
  std::string body_;
  std::size_t expected_;
  // The block before which the body is given room for the whole, or 0.
  std::size_t sample_;
  std::size_t added_ = 0;
  bool any_ = false;
};

// The whole body of a document in one flavour.
std::string render_with_flavor(const ast::Blocks& blocks, HtmlFlavor flavor,
                               velto_core::WrapMode wrap, std::size_t columns, bool katex,
                               std::shared_ptr<velto_core::Highlighter> highlighter,
                               bool quote_text = false, bool text_runs = false);

// One line of HTML5, without notes or line filling.
std::string render_inline_line(const ast::Inlines& inlines);

// Title and label markup of EPUB 3 (or EPUB 2) pages; notes are dropped.
std::string render_epub_inlines(const ast::Inlines& inlines, bool epub3);

// Finishes the rendered text of a slide deck.
std::string fill_slides(std::string_view text, velto_core::WrapMode wrap, std::size_t columns);

// The markup of one highlighted token.
void emit_token(std::string& out, velto_highlight::token::Piece token);

}  // namespace velto_writers::html
