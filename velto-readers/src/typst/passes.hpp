// The clean-up passes the reader runs over every inline list of a finished
// document, and the reference resolution.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::typst {

namespace ast = velto_ast::ast;

using InlinePass = std::function<void(ast::Inlines&)>;

// Applies the pass to every inline list reachable from the blocks, each
// list before the lists nested inside it.
void walk_inlines(ast::Blocks& blocks, const InlinePass& pass);
void visit_inlines(ast::Inlines& inlines, const InlinePass& pass);

void merge_text_runs(ast::Inlines& inlines);
void collapse_separators(ast::Inlines& inlines);
void merge_citations(ast::Inlines& inlines);
// Labels of the document join `labels`; then every reference to a name that
// is not among them becomes a citation.
void resolve_references(ast::Blocks& blocks, std::set<std::string> labels);

// Deletes soft breaks between two East Asian wide characters.
void strip_wide_line_breaks(ast::Blocks& blocks);
void strip_wide_in_inlines(ast::Inlines& inlines);
bool is_east_asian_wide(char32_t c);
std::optional<char32_t> last_char(const ast::Inline& inline_);
std::optional<char32_t> first_char(const ast::Inline& inline_);

}  // namespace velto_readers::typst
