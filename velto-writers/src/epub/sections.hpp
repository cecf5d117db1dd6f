// The sectioned form of a document for EPUB books: every heading and the
// blocks under it wrapped into a section Div, and that list cut into chapters.
#pragma once

#include <cstdint>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::epub::sections {

namespace ast = velto_ast::ast;

// A copy of `blocks` whose top level is made of section Divs carrying the
// identifier and the classes "section" and "level{n}".  Blocks before the
// first heading go into a synthetic unnumbered section headed by `title`.
ast::Blocks make_sections(const ast::Blocks& blocks, const ast::Inlines& title);
// The same made of `blocks` themselves, moved instead of copied.
ast::Blocks make_sections(ast::Blocks&& blocks, const ast::Inlines& title);

// The chapters of a sectioned list: a section whose level is below
// `split_level` is cut into its own text and its subsections at up to that
// level.
std::vector<ast::Blocks> split_chapters(ast::Blocks sectioned, std::int64_t split_level);

}  // namespace velto_writers::epub::sections
