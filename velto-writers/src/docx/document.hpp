// The body of a DOCX document: blocks to paragraphs (document.cpp), inlines
// to runs (runs.cpp), fixed-shape paragraphs and highlighted code (code.cpp),
// note entries and blocks in one fixed style (figures.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/docx/context.hpp"

namespace velto_writers::docx::document {

namespace ast = velto_ast::ast;
using velto_core::container::xml::Element;

// A paragraph's list membership: (numbering instance id, level).
using NumberingRef = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// The styles nested text takes: Para and LineBlock paragraphs, Plain
// paragraphs, and the Para blocks of list items.
struct FlowStyles {
  std::string para;
  std::string plain;
  std::optional<std::string> list;
};

// The id of a style name: the name without its white space.
std::string style_id(std::string_view name);

Element paragraph_props(std::optional<std::string_view> style, const NumberingRef& numbering,
                        std::optional<std::string_view> justification);
Element styled_paragraph(std::optional<std::string_view> style, const NumberingRef& numbering,
                         std::optional<std::string_view> justification, std::span<const ast::Inline> inlines,
                         DocxContext& cx);
Element paragraph(std::optional<std::string_view> style, std::span<const ast::Inline> inlines,
                  DocxContext& cx);

// Whether one display equation of the list converts to Office Math.
bool has_display_equation(std::span<const ast::Inline> inlines);
// The paragraph in one style, each display equation a paragraph of its own;
// true when anything was written.
bool styled_flow_with_display(std::string_view style, std::optional<std::string_view> justification,
                              std::span<const ast::Inline> inlines, DocxContext& cx, Element& parent);

void render_top_block(const ast::Block& block, Element& body, DocxContext& cx,
                      std::optional<std::string_view> override_style);
void render_flow(const ast::Block& block, Element& parent, DocxContext& cx, FlowStyles& styles);

std::optional<std::uint32_t> open_bookmark(std::string_view name, Element& parent, DocxContext& cx);
void close_bookmark(std::optional<std::uint32_t> handle, Element& parent);
// Closes the open heading bookmarks of `level` and deeper, innermost first.
void close_bookmarks(Element& parent, DocxContext& cx, std::int64_t level);
std::string clean_bookmark_name(std::string_view name);
std::string_view heading_style(std::int64_t level);
// The plain text of the text blocks, quotes, figures and divisions, joined
// with nothing.
std::string blocks_plain_text(const ast::Blocks& blocks);

}  // namespace velto_writers::docx::document

namespace velto_writers::docx::document::runs {

// Appends the runs of the inlines to `parent`.
void render_runs(std::span<const ast::Inline> inlines, const RunProps& props, DocxContext& cx,
                 Element& parent);
// The same for a list of inlines held elsewhere (the segments of a split
// paragraph).
void render_runs(std::span<const ast::Inline* const> inlines, const RunProps& props,
                 DocxContext& cx, Element& parent);
Element run_with_props(const RunProps& props);
Element text_run(const RunProps& props, std::string text);
// Whether the text holds a character of the East Asian ideograph ranges.
bool is_east_asian(std::string_view text);

Element code_paragraph(const ast::Attr& attr, std::string_view code, const NumberingRef& numbering,
                       const std::shared_ptr<velto_core::Highlighter>& highlighter);
// The runs of highlighted code into `parent`; false when no class names a
// known language.
bool push_highlighted(const ast::Attr& attr, std::string_view code, bool deleted,
                      const std::shared_ptr<velto_core::Highlighter>& highlighter, Element& parent);
Element horizontal_rule();
Element line_block_paragraph(std::string_view style, const std::vector<ast::Inlines>& lines,
                             DocxContext& cx);

}  // namespace velto_writers::docx::document::runs

namespace velto_writers::docx::document::lists {

// A list item's state: whether a paragraph of it has shown the marker.
struct Item {
  std::uint32_t instance = 0;
  std::uint32_t level = 0;
  bool numbered = false;
};

void render_bullet_list(const std::vector<ast::Blocks>& items, Element& parent, DocxContext& cx,
                        std::uint32_t level, std::optional<std::string_view> list_style);
void render_ordered_list(const ast::OrderedList& list, Element& parent, DocxContext& cx,
                         std::uint32_t level, std::optional<std::string_view> list_style);
void render_item_block(const ast::Block& block, Item& item, Element& parent, DocxContext& cx,
                       std::optional<std::string_view> list_style);

enum class Checkbox : std::uint8_t { NotDone, Done, None };
Checkbox checkbox_state(const ast::Blocks& item);

}  // namespace velto_writers::docx::document::lists

namespace velto_writers::docx::document::images {

// The picture as an inline drawing, its bytes collected as a media part;
// nothing when its bytes cannot be found.
std::optional<Element> image_drawing_for(const ast::Attr& attr, const ast::Target& target,
                                         const ast::Inlines& alt, DocxContext& cx);
// A width or height attribute in pixels.
std::optional<double> dimension_px(const ast::Attr& attr, std::string_view key);

}  // namespace velto_writers::docx::document::images

namespace velto_writers::docx::document::comments {

void open_comment(const ast::Attr& attr, const ast::Inlines& content, Element& parent, DocxContext& cx);
void close_comment(const ast::Attr& attr, const RunProps& props, Element& parent, DocxContext& cx);
// Ends each comment whose start no end met, at the end of the start's
// paragraph, once the whole body is written.
void close_unmatched(Element& body, DocxContext& cx);
Element tracked_change(std::string name, std::uint32_t id, const ast::Attr& attr);
Element render_comment_entry(const Comment& comment, DocxContext& cx);

}  // namespace velto_writers::docx::document::comments

namespace velto_writers::docx::document::tables {

// The caption, the bookmark and the table; a table in a list item is
// indented to the item's level.
void render_table(const ast::Table& table, Element& parent, DocxContext& cx,
                  std::optional<std::uint32_t> list_level);
// Writes the children of `cx.written.body` so far to `cx.written.out` and
// drops them, unless a comment start waits for its end (it may still be
// given one in its paragraph); with `all`, whatever waits.  Tells whether
// it wrote.
bool write_body(DocxContext& cx, bool all = false);

}  // namespace velto_writers::docx::document::tables

namespace velto_writers::docx::document::figures {

enum class CaptionKind : std::uint8_t { Figure, Table };

void render_figure(const ast::Figure& figure, Element& parent, DocxContext& cx);
void render_caption(const ast::Blocks& caption, Element& parent, DocxContext& cx, std::string_view style,
                    CaptionKind kind);
Element footnote_reference_run(std::uint32_t id, const RunProps& props);
Element footnote_marker_run();
Element render_footnote_entry(std::uint32_t id, const ast::Blocks& blocks, DocxContext& cx);
void render_styled_block(const ast::Block& block, Element& parent, DocxContext& cx,
                         std::string_view style);

}  // namespace velto_writers::docx::document::figures
