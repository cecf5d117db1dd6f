// Pure helpers of the Markdown block renderer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/markdown/state.hpp"

namespace velto_writers::markdown::helpers {

// One more than the longest run of `fence` opening a line (after at most
// three spaces, which still close a fence), at least 3.
std::size_t fence_run_len(std::string_view text, char fence);
std::size_t colon_fence_len(std::string_view text);

// The info text of a fenced code block with attributes, or none when the
// attributes are empty.
std::optional<std::string> extended_code_info(const ast::Attr& attr);

// What follows the colons of an opening div fence.
std::string div_opener(const ast::Attr& attr, bool commonmark);

// Whether the heading's attributes are what the reader would derive anyway.
bool header_attr_implicit(const ast::Attr& attr, const ast::Inlines& inlines, bool auto_ids);

// Escapes a first word that would read as a list marker or a rule.
void escape_leading_markers(Pieces& pieces);

// The same, and then the paragraph starts that `extensions` give a meaning
// of their own: fancy and example list markers, definition markers, div
// fences and tilde code fences.
void escape_leading_markers(Pieces& pieces, Extensions extensions, bool commonmark);

// Whether the text of raw HTML, outside its tags and comments, holds what a
// reader that takes an element's content as Markdown would read as markup:
// emphasis, code, a backslash escape, a bracket, a citation key, math,
// subscript or superscript.
bool html_text_reads_as_markup(std::string_view html);

// Raw HTML with each blank run that follows the end of an outermost element
// (a closing tag or a comment outside every element) and comes before
// another tag made a line feed: readers that end an HTML block with its
// element's line would read that tag's rest of the line as a paragraph.
// Between elements a line feed shows as the blank did.
std::string break_after_elements(std::string_view html);

// The caption's blocks as one inline list, line breaks between them; none
// when a block is not a paragraph.
std::optional<ast::Inlines> caption_blocks_as_inlines(const ast::Blocks& blocks);

// The item's blocks without a leading ballot box (and the space after it).
ast::Blocks strip_checkbox(const ast::Blocks& blocks);

// 0 for an open ballot box "☐", 1 for a done one "☒", none otherwise.
std::optional<bool> checkbox(const ast::Blocks& item);

}  // namespace velto_writers::markdown::helpers
