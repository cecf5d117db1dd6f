// Resolution of the intermediate block tree into model blocks.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/commonmark/ir.hpp"

namespace velto_readers::commonmark::resolve {

velto_ast::ast::Blocks resolve_document(IrBlocks blocks, std::map<std::string, LinkDef> links,
                                        const std::map<std::string, IrBlocks>& notes,
                                        const std::map<std::string, std::int32_t>& examples,
                                        velto_core::Extensions extensions, bool greedy_paragraphs,
                                        std::size_t body_length, bool text_runs = false,
                                        bool heading_runs = false);

// Heading text without its attribute suffix (a view into `text`), and the
// suffix's attributes.
std::pair<std::string_view, velto_ast::ast::Attr> split_header_attr(
    std::string_view text, velto_core::Extensions extensions);

// "[ ]" / "[x]" at the start of a task item's text as a check box.
std::optional<std::string> task_marker_replacement(std::string_view text);

}  // namespace velto_readers::commonmark::resolve
