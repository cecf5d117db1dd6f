// HTML span tags in a finished inline list paired into Span elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/commonmark/emphasis.hpp"

namespace velto_readers::commonmark::inline_::native_span {

// Pairs opening and closing span tags that stand in the same inline list;
// an opening tag without its closer comes back as rebuilt raw HTML.  Spans
// built here nest at most `max_nesting` deep along any path (deeper tag
// pairs stay raw HTML); `*nesting`, when given, receives the deepest nesting
// built.
velto_ast::ast::Inlines pair_native_spans(velto_ast::ast::Inlines inlines,
                                          std::uint32_t max_nesting = emphasis::kMaxInlineDepth,
                                          std::uint32_t* nesting = nullptr);

struct SpanTag {
  bool closing = false;
  velto_ast::ast::Attr attr;  // of an opening tag
};

// The text of a raw HTML fragment as an opening or closing span tag.
std::optional<SpanTag> classify_span_tag(std::string_view text);

// "span" in any ASCII case at `pos`; moves `pos` past it.
bool matches_name(std::string_view text, std::size_t& pos);

}  // namespace velto_readers::commonmark::inline_::native_span
