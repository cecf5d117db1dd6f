// Pairing of delimiter runs into emphasis, strikeout, scripts, quotes and
// mark spans.
#pragma once

#include <cstddef>
#include <cstdint>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/commonmark/inline.hpp"

namespace velto_readers::commonmark::emphasis {

// Deepest nesting of wrappers (emphasis, links, spans, notes) one inline
// parse builds; delimiters and brackets past it stay literal text, which
// keeps every later recursive walk of the tree within the stack.
inline constexpr std::uint32_t kMaxInlineDepth = 128;

// Pairs the runs of `nodes` from index `stack_bottom` on; runs left over
// become text.  Nodes taken out leave empty slots.  With `text_runs`, the
// content of what is paired is collapsed into runs (see `collapse`).
void process_emphasis(inline_::Nodes& nodes, std::size_t stack_bottom,
                      velto_core::Extensions extensions, bool greedy, bool text_runs = false);

// Pairs "==" runs into spans of class "mark".
void resolve_mark(inline_::Nodes& nodes, velto_core::Extensions extensions, bool greedy);

void convert_delimiter_to_text(inline_::Nodes& nodes, std::size_t index);

bool inline_carries_break(const velto_ast::ast::Inline& inline_);

// One more than the deepest wrapper among nodes [from, to).
std::uint32_t wrapper_depth(const inline_::Nodes& nodes, std::size_t from, std::size_t to);

}  // namespace velto_readers::commonmark::emphasis
