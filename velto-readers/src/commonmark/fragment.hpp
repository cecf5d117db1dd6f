// Markdown fragments read as documents of their own: grid-table cells and
// metadata block scalars. Each has its own links, notes and examples.
#pragma once

#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"

namespace velto_readers::commonmark {

velto_ast::ast::Blocks parse_meta_blocks(std::string_view text, velto_core::Extensions extensions,
                                         bool greedy_paragraphs);

// With `plain`, the fragment's top-level paragraphs become Plain.
velto_ast::ast::Blocks parse_table_cell(std::string_view text, bool plain,
                                        velto_core::Extensions extensions, bool greedy_paragraphs);

}  // namespace velto_readers::commonmark
