// The CommonMark writer: core CommonMark only, raw HTML for what that syntax
// cannot express, notes as numbered references listed after the body.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"
#include "velto-core/src/options.hpp"
#include "velto-writers/src/common/fill.hpp"
#include "velto-writers/src/markdown_common/markdown_common.hpp"

namespace velto_writers::commonmark {

namespace ast = velto_ast::ast;
using common::fill::Piece;
using Pieces = std::vector<Piece>;
using Range = common::fill::Group;

// Per-call renderer state.
struct State {
  // Slot n-1 holds the text of note n; empty while the note is rendered.
  std::vector<std::string> notes;
  // Pieces of each HTML link or image of the paragraph being built, laid out
  // as one unit by the filler.
  std::vector<Range> html_ranges;
  // The emphasis delimiters put in `delimiters_out`, the piece list being
  // built, checked for flanking once it is whole.
  std::vector<markdown_common::Delimiter> delimiters;
  Pieces* delimiters_out = nullptr;
  // The last code span written, and its text: a code span right after it
  // joins it, since two would be one run of backticks.
  std::string last_span;
  std::string last_code;
  std::size_t columns = 72;
  // Inside the text of a link written as an HTML a element.
  bool inside_link = false;
  // Inside the text of a link written in brackets.
  bool inside_md_link = false;
  // The links and image descriptions written in brackets around the text:
  // inside them every "[" is escaped, since their own "]" would close it.
  int brackets_open = 0;
  // Inside emphasis written with "*": nested emphasis takes "_" so that
  // the two delimiters cannot merge into one of another kind.
  bool inside_star = false;
  // The emphasis written around the text being written: 1 for emphasis,
  // 2 for strong emphasis, 0 outside both.
  int enclosing_emphasis = 0;
  // The emphasis about to be written is followed at once by emphasis of
  // the enclosing kind, which can then take only the enclosing delimiter:
  // this one takes it instead.
  bool before_enclosing_kind = false;
  // Inside list items: a Plain block is followed by one newline.
  bool tight = false;
  // The block being written follows another in a list item, where code is
  // fenced so that no blank line need come before it.
  bool fence_code = false;
  velto_core::WrapMode wrap = velto_core::WrapMode::Auto;
  // The marker of the bullet list being written: a list right after
  // another in a tight item takes the other marker, which ends the first
  // list with no blank line to make the item loose.
  std::string_view bullet = "- ";

  // Blocks (commonmark.cpp).
  std::string blocks_to_string(const ast::Blocks& blocks, std::size_t width, bool first);
  std::string block(const ast::Block& block, std::size_t width, bool first);
  std::string paragraph(const ast::Inlines& inlines, std::size_t width, std::size_t offset,
                        bool first);
  std::string ordered_list(const ast::OrderedList& list, std::size_t width);
  std::string bullet_list(const ast::BulletList& list, std::size_t width);
  std::string list_item(const ast::Blocks& blocks, std::size_t width, std::string_view first,
                        std::string_view rest);
  std::string div(const ast::Div& div, std::size_t width);

  // Notes (commonmark.cpp).
  std::string record_note(const ast::Blocks& blocks);
  std::string note_body(const ast::Blocks& blocks);
  std::string offset_note_body(const ast::Blocks& blocks, std::size_t offset);
  std::string render_offset_paragraph(const ast::Inlines& inlines, std::size_t offset);

  // Inlines (inlines.cpp).
  void extend_pieces(const ast::Inlines& inlines, Pieces& out, bool line_start);
  void inline_(const ast::Inline& inline_, Pieces& out, bool line_start);
  std::string inlines_oneline(const ast::Inlines& inlines, bool line_start);
  std::string term_line(const ast::Inlines& inlines);
  void wrap_markup(std::string_view delimiter, const ast::Inlines& content, Pieces& out);
  void emphasis(bool strong, const ast::Inlines& content, Pieces& out);
  void wrap_tag(std::string_view tag, const ast::Inlines& content, Pieces& out);
  void anchor_tag(std::string_view tag, const ast::Inlines& content, Pieces& out);
  void link(const ast::Link& link, Pieces& out);
  void image(const ast::Image& image, Pieces& out);
  void math_content(bool display, std::string_view tex, Pieces& out);
};

// The text of a Str as CommonMark source that reads back as the same text;
// `line_start` when the text opens a line of a paragraph; `in_brackets`
// inside a link's text or an image's description written in brackets.
std::string escape_str(std::string_view text, bool line_start, bool in_brackets = false);

// " title=\"..\"", or nothing for an empty title.
std::string title_attr(std::string_view title);

// Raw HTML as an HTML block: blank lines inside are written "&#10;" so the
// block does not end early; blocks that end only at their closing tag
// (script, style, pre, textarea) keep their blank lines up to that tag.
std::string collapse_html_block(std::string_view html);

class CommonmarkWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  bool body_ends_with_newline() const override { return true; }
  bool toc_link_anchors() const override { return false; }
};

}  // namespace velto_writers::commonmark
