// Small routines both Markdown writers share: link destinations, indented
// code, quoting, code spans, autolinks, raw HTML as fill pieces, and the
// questions the escaping routines ask about characters and references.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/common/fill.hpp"

namespace velto_writers::markdown_common {

using common::fill::Piece;

// The text between the parentheses of an inline link or image.
std::string destination(const velto_ast::ast::Target& target);

// Four blanks before every non-empty line; trailing line feeds dropped.
std::string indent_code(std::string_view code);

// "> " before every non-empty line, ">" for an empty one.
std::string quote_block(std::string_view text);

// False only when both neighbours are present and alphanumeric.
bool is_word_boundary(std::optional<char32_t> before, std::optional<char32_t> after);

// The attributes the Markdown readers give an angle-bracket autolink.
bool is_autolink_class(const velto_ast::ast::Attr& attr);

// Whether `text` (starting at "&") begins "&name;" for a known entity name.
bool begins_named_entity(std::string_view text);

// "<url>" or "<address>" when the link reads back as an autolink.
std::optional<std::string> autolink(const velto_ast::ast::Inlines& content, std::string_view url);

// The code between backtick fences longer than any run inside it.
std::string code_span(std::string_view code);

// Whether no identifier, class or pair is present.
inline bool attr_is_empty(const velto_ast::ast::Attr& attr) {
  return attr.identifier.empty() && attr.classes.empty() && attr.attributes.empty();
}

// The raw formats written through as HTML.
inline bool is_html_format(std::string_view format) {
  return format == "html" || format == "html4" || format == "html5";
}

// What goes between two rendered blocks: an HTML comment between two lists
// of one kind and between a list and indented code (either would join),
// one line feed after a tight Plain, else a blank line.
std::string_view block_separator(const velto_ast::ast::Block& prev, const velto_ast::ast::Block& cur,
                                 bool tight);

// The text a formula without a text form is written as: its TeX between
// "$$" (display) or trimmed between "$"; nothing for blank TeX.
std::optional<std::string> math_source_text(bool display, std::string_view tex);

// Appends raw HTML, as one word or split at blanks outside double quotes.
void push_html(std::vector<Piece>& pieces, std::string_view html, bool split);

}  // namespace velto_writers::markdown_common
