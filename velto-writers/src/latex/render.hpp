// The LaTeX writer's block renderer, shared with the Beamer writer: every
// block of the model as LaTeX, blocks joined by one blank line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-writers/src/latex/settings.hpp"
#include "velto-writers/src/latex/sink.hpp"

namespace velto_writers::latex {

// Every block that gives text, joined by one blank line.
std::string render_blocks(std::span<const velto_ast::ast::Block> blocks,
                          const RenderSettings& settings);
void write_blocks(Sink& sink, std::span<const velto_ast::ast::Block> blocks,
                  const RenderSettings& settings);

// One block; the empty text for blocks that give nothing.
std::string block_to_string(const velto_ast::ast::Block& block, const RenderSettings& settings);
void write_block(Sink& sink, const velto_ast::ast::Block& block, const RenderSettings& settings);

// `render_blocks` at 72 columns and list depth 0, trailing line feeds removed.
std::string render_fragment(std::span<const velto_ast::ast::Block> blocks, RenderSettings settings);

// `prefix`, the inlines and "}", filled at 72 columns: frame and block titles.
std::string render_titled_open(std::string_view prefix, const velto_ast::ast::Inlines& inlines,
                               const RenderSettings& settings);

// One list item: "\item", then its blocks on the following lines, indented.
std::string list_item(const velto_ast::ast::Blocks& blocks, const RenderSettings& settings);

// A heading as a sectioning command (levels 1 to 5), else as a paragraph.
std::string header(std::int64_t level, const velto_ast::ast::Attr& attr,
                   const velto_ast::ast::Inlines& inlines, const RenderSettings& settings);

// Notes, images and spans with identifiers, and anything holding one.
bool contains_fragile(const velto_ast::ast::Inline& inline_);

// The top-level inlines that are not fragile.
velto_ast::ast::Inlines short_title(const velto_ast::ast::Inlines& inlines);

}  // namespace velto_writers::latex
