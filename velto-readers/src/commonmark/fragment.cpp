/*
 * Takes a piece of Markdown through the whole pipeline by itself: normalisation, block parse, then
 * resolution into finished blocks. Both entry points share `parse_fragment`, and a table cell may
 * also ask for Plain paragraphs.
 */
#include "velto-readers/src/commonmark/fragment.hpp"

#include <cstddef>
#include <string>

#include "velto-core/src/stack.hpp"
#include "velto-readers/src/commonmark/block/block.hpp"
#include "velto-readers/src/commonmark/mod.hpp"
#include "velto-readers/src/commonmark/resolve.hpp"

namespace velto_readers::commonmark {
namespace {

// Grid tables nest inside cells as deep as line width allows, so each
// fragment makes sure of enough stack before it runs the whole pipeline.
constexpr std::size_t kRedZone = 512 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

velto_ast::ast::Blocks parse_fragment(std::string_view text, bool plain,
                                      velto_core::Extensions extensions, bool greedy,
                                      std::string* passed_limit) {
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    // This and `expanded` live until resolution has returned, so text that `ir` may refer to is
    // still there.
    const Normalized normalized = normalize(text);
    std::string expanded;
    IrDocument ir = block::parse(normalized.view(), extensions, greedy,
                                 normalized.tabs ? &expanded : nullptr);
    // Has to precede resolution, which takes `ir.blocks` over. The loop does not descend into
    // other blocks.
    if (plain) {
      for (IrBlock& b : ir.blocks)
        if (b.kind == IrBlock::Kind::Para) b.kind = IrBlock::Kind::Plain;
    }
    return resolve::resolve_document(std::move(ir.blocks), std::move(ir.links), ir.notes,
                                     ir.examples, extensions, greedy, ir.text_size, false, false,
                                     nullptr, passed_limit);
  });
}

}  // namespace

velto_ast::ast::Blocks parse_meta_blocks(std::string_view text, velto_core::Extensions extensions,
                                         bool greedy_paragraphs, std::string* passed_limit) {
  // Paragraphs stay Para here, and empty text still runs through the pipeline.
  return parse_fragment(text, false, extensions, greedy_paragraphs, passed_limit);
}

velto_ast::ast::Blocks parse_table_cell(std::string_view text, bool plain,
                                        velto_core::Extensions extensions, bool greedy_paragraphs,
                                        std::string* passed_limit) {
  // Only a cell of no length stops here; one of blanks is parsed.
  if (text.empty()) return {};
  return parse_fragment(text, plain, extensions, greedy_paragraphs, passed_limit);
}

}  // namespace velto_readers::commonmark
