// Small stateless routines both walks of the HTML converter build with:
// white space into breaks, attributes into `Attr`, pending inlines into
// blocks, images, list numbering, raw tags and URLs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/html/tree.hpp"

namespace velto_readers::html::convert::helpers {

namespace ast = velto_ast::ast;

// The content of an `Emph`, `Underline`, `Strong`, `Strikeout`,
// `Superscript` or `Subscript`; null for every other inline.
ast::Inlines* formatting_content(ast::Inline& in);

void push_str(ast::Inlines& out, std::string_view text);
// A `SoftBreak` (soft) or `Space`; never two breaks in a row.
void push_break(ast::Inlines& out, bool soft);
// Words become `Str`, HTML white-space runs breaks (soft when they hold a
// line feed); nothing is trimmed.
void push_text(ast::Inlines& out, std::string_view text);
void absorb(ast::Inlines& out, ast::Inline inline_);
// Appends, joining a formatting inline to one of the same kind ending the list.
void merge_adjacent_formatting(ast::Inlines& out, ast::Inline inline_);
// Without leading and trailing `Space` and `SoftBreak`.
ast::Inlines trim_inlines(ast::Inlines inlines);

// Moves the pending inlines, trimmed, into a `Plain` when any remain.
void flush(ast::Inlines& pending, ast::Blocks& out);

enum class BlockMode : std::uint8_t { Body, ItemBody, Container };
ast::Blocks fix_plains(ast::Blocks blocks, BlockMode mode);

ast::Attr extract_attr(const tree::Element& element,
                       std::initializer_list<std::string_view> skip = {});
void merge_attr(ast::Attr& target, ast::Attr other);
ast::Attr div_attr(const tree::Element& element, bool tag_as_class);
ast::Inline image(const tree::Element& element);
ast::ListAttributes list_attributes(const tree::Element& element);
std::optional<ast::MathType> math_script_type(const tree::Element& element);
bool is_small_caps(const tree::Element& element);
bool is_checkbox(const tree::Element& element);
bool contains_checkbox(const tree::Node& node);

std::string escape_uri(std::string_view text);
std::string collapse_ws(std::string_view text);
std::string open_tag(const tree::Element& element);
std::string close_tag(std::string_view name);

}  // namespace velto_readers::html::convert::helpers
