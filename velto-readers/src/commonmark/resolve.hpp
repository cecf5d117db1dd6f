// Resolution of the intermediate block tree into model blocks.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-core/src/options.hpp"
#include "velto-readers/src/commonmark/ir.hpp"

namespace velto_readers::commonmark::resolve {

// The document's blocks.  With `sink` (begun, and only where
// `hands_blocks_over` allows it) each top-level block goes there as soon as
// it is made, and the list returned is empty.  Notes held in notes are
// bounded: past a bound `passed_limit`, when given, names it (and is made
// empty otherwise); the blocks are then not the whole document.
velto_ast::ast::Blocks resolve_document(IrBlocks blocks, std::map<std::string, LinkDef> links,
                                        const std::map<std::string, IrBlocks>& notes,
                                        const std::map<std::string, std::int32_t>& examples,
                                        velto_core::Extensions extensions, bool greedy_paragraphs,
                                        std::size_t body_length, bool text_runs = false,
                                        bool heading_runs = false,
                                        velto_core::BlockSink* sink = nullptr,
                                        std::string* passed_limit = nullptr);

// Whether a block is final once resolved: no pass over the whole list
// follows (heading identifiers are given in document order, against every
// identifier before).
bool hands_blocks_over(velto_core::Extensions extensions, bool greedy_paragraphs);

// Heading text without its attribute suffix (a view into `text`), and the
// suffix's attributes.
std::pair<std::string_view, velto_ast::ast::Attr> split_header_attr(
    std::string_view text, velto_core::Extensions extensions);

// "[ ]" / "[x]" at the start of a task item's text as a check box.
std::optional<std::string> task_marker_replacement(std::string_view text);

}  // namespace velto_readers::commonmark::resolve
