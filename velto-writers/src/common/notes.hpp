// Notes collected by the Markdown-family and plain-text writers.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::common::notes {

// What a writer's state record offers for rendering note bodies; checked at
// compile time, no virtual dispatch.
template <class T>
concept NotesHost = requires(T& host, const velto_ast::ast::Blocks& blocks,
                             const velto_ast::ast::Inlines& inlines, std::size_t offset) {
  { host.record_note(blocks) };
  { host.note_body(blocks) } -> std::convertible_to<std::string>;
  { host.offset_note_body(blocks, offset) } -> std::convertible_to<std::string>;
  { host.render_offset_paragraph(inlines, offset) } -> std::convertible_to<std::string>;
};

// The body, a blank line and the notes separated by blank lines, with no
// newline at the end.
std::string append_notes(std::string body, const std::vector<std::string>& notes);

}  // namespace velto_writers::common::notes
