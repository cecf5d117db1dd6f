// Section numbering and tables of contents.  Both see the headings at the top
// level of a block list and inside Divs only; headings in quotes, lists,
// tables, figures and notes are neither counted, numbered nor listed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_core::sections {

// The running section counters of one walk over a document.
struct Counters {
  std::array<std::uint32_t, 6> counts{};
  // The base level (1 to 6): the shallowest heading level of the document.
  int base = 1;

  // Counts a heading and gives its number ("1", "2.1", ...), or nothing
  // for a heading of the class "unnumbered", which counts nothing.
  std::optional<std::string> advance(std::int64_t level, const std::vector<std::string>& classes);
};

// Puts a "header-section-number" span and a space before each numbered
// heading's text and records the number as the attribute "number" (a
// "number" attribute already there is shown instead and kept).
void number_sections(velto_ast::ast::Blocks& blocks);

// The table of contents down to `depth` as a bullet list of the headings'
// texts (linked to "#id" when the heading has an identifier; with
// `link_anchors` the link carries the identifier "toc-id"), with the
// computed section numbers when `numbered`; nothing when no heading
// qualifies.
std::optional<velto_ast::ast::Block> build_toc(const velto_ast::ast::Blocks& blocks,
                                               std::size_t depth, bool numbered,
                                               bool link_anchors);

}  // namespace velto_core::sections
