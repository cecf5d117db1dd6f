// Markdown fragments read as documents of their own: grid-table cells and
// metadata block scalars. Each has its own links, notes and examples.  Past
// a bound on the notes held in its notes, `passed_limit` names the bound
// (see `resolve::resolve_document`) and the blocks are not the whole
// fragment: the read fails.
#pragma once

#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"

namespace velto_readers::commonmark {

velto_ast::ast::Blocks parse_meta_blocks(std::string_view text, velto_core::Extensions extensions,
                                         bool greedy_paragraphs, std::string* passed_limit = nullptr);

// With `plain`, the fragment's top-level paragraphs become Plain.
velto_ast::ast::Blocks parse_table_cell(std::string_view text, bool plain,
                                        velto_core::Extensions extensions, bool greedy_paragraphs,
                                        std::string* passed_limit = nullptr);

}  // namespace velto_readers::commonmark
