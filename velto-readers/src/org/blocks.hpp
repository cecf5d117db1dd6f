// The Org block parser: lines (without their line feeds) to blocks.
// Headlines stay flat: each one is a `Header` at its level.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/org/context.hpp"
#include "velto-readers/src/org/tables.hpp"

namespace velto_readers::org::blocks {

struct BlockContext {
  InlineContext inlines;
  heading_ids::IdRegistry& ids;  // shared by the whole body, nested content included
  velto_ast::ast::Meta& meta;    // written by keyword lines
  tables::PadCells& pad;
};

velto_ast::ast::Blocks parse_blocks(std::span<const std::string_view> lines, BlockContext& ctx);
// A footnote definition's lines, the first being the text after its label:
// Org reads that line as a paragraph, whatever it looks like.
velto_ast::ast::Blocks parse_footnote_blocks(std::span<const std::string_view> lines,
                                             BlockContext& ctx);

// The identifier of a headline titled `text` (its plain text), or the empty
// text without `auto_identifiers`.
std::string assign_id(heading_ids::IdRegistry& ids, std::string_view text,
                      const velto_core::Extensions& extensions);

}  // namespace velto_readers::org::blocks
