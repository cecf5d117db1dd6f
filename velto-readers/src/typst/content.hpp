// Conversions between Typst content values and the document model, shared by
// the markup parser, the element functions and the value operations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {

// A Space per space or tab, a SoftBreak per line feed or carriage return,
// a Str per run of other characters; separators are not collapsed here.
ast::Inlines text_inlines(std::string_view text);
// The inlines of blocks, a LineBreak between the pieces of two blocks.
ast::Inlines blocks_to_inlines(ast::Blocks blocks);
ast::Inlines table_to_inlines(ast::Table table);
// Joins `added` to `target` so that two paragraphs meeting at the seam flow
// into one.
void append_content(ast::Blocks& target, ast::Blocks added);
// Gives a bracketed content block the spacing of its source text at its
// edges.
void pad_content_edges(ast::Blocks& blocks, std::u32string_view source);

// The blocks or inlines of the last positional content-like argument.
ast::Blocks content_blocks(const std::vector<Arg>& args);
ast::Inlines content_inlines(const std::vector<Arg>& args);
// The inlines of the first positional argument, whatever its kind.
ast::Inlines first_inlines(const std::vector<Arg>& args);
// The first positional argument, or none.
const Value* first_positional(const std::vector<Arg>& args);
// The value of the first argument of that name, or none.
const Value* named(const std::vector<Arg>& args, std::string_view name);

// The inline list an inline holds (emphasis, links, quotes, spans and the
// like), or null for one that holds none.
const ast::Inlines* inline_children(const ast::Inline& x);
inline ast::Inlines* inline_children(ast::Inline& x) {
  return const_cast<ast::Inlines*>(inline_children(std::as_const(x)));
}

void flatten_values(const std::vector<Value>& values, std::vector<Value>& out);
// Characters before a byte offset of a text; 0 off a character boundary.
Integer characters_before(std::string_view text, std::size_t offset);

enum class Ordering : std::int8_t { Less = -1, Equal = 0, Greater = 1 };
bool ordered(Ordering order, std::string_view op);

// Removes one trailing Space or SoftBreak.
void trim_trailing_space(ast::Inlines& inlines);
// Moves a non-empty text buffer into the list as one Str.
void flush(std::string& buffer, ast::Inlines& inlines);

bool is_separator(const ast::Inline& inline_);

}  // namespace velto_readers::typst
