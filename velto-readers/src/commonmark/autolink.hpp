// Bare URLs, "www." addresses and e-mail addresses in finished inline text
// turned into links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/commonmark/emphasis.hpp"

namespace velto_readers::commonmark::autolink {

// Rewrites `inlines` in place, descending into styled, quoted and span
// content and image descriptions; link text, citations and notes are left
// alone.  `greedy` is Markdown mode: no "www." form, a looser e-mail domain,
// and links that carry a class and an escaped URL.  No link is built more
// than `max_depth` elements deep; the answer is the depth of the deepest
// link built (0 for none).  With `pieces`, words may come cut in pieces
// before escaped characters (see `inline_::push_escaped`): the pieces are
// joined again, and a bare URL whose scheme and "://", or "www.", holds an
// escaped character is text.
std::uint32_t autolink_inlines(velto_ast::ast::Inlines& inlines, bool greedy, bool pieces,
                               std::uint32_t max_depth = emphasis::kMaxInlineDepth);

// The end of a URL candidate starting at `pos`: before white space, "<", or
// a ")" or "]" that no "(" opened inside the candidate.  In CommonMark mode
// (not `greedy`) a ")" ends no candidate: `trim_trailing` drops those left
// unbalanced at its end.
std::size_t forward_scan(std::string_view text, std::size_t pos, bool greedy);

// `end` moved back over trailing punctuation and entity-like tails, never
// below `lower`.  In CommonMark mode a ")" at the end is dropped while the
// candidate from `start` holds more ")" than "(".
std::size_t trim_trailing(std::string_view text, std::size_t start, std::size_t lower, std::size_t end,
                          bool greedy);

// At least `labels` dot-separated labels at the start of `text`.
bool valid_host(std::string_view text, int labels = 2);

// What the last host looked at in a text showed: the run of host
// characters [from, end), checked up to `checked`, its second-to-last "."
// before that and whether a "_" follows it.  Kept by the caller across the
// hosts of one text.
struct HostMemo {
  const char* data = nullptr;
  std::size_t size = 0;
  bool text_ends = false;
  std::size_t from = 0;
  std::size_t end = 0;
  std::size_t checked = 0;
  std::size_t second_dot = 0;
  bool underscore = false;
};

// The end of the bare URL (with its scheme, or "www.") that starts at `p`
// in CommonMark mode, looked for in `text`, the whole text as written; 0
// when none starts there.
std::size_t url_end_at(std::string_view text, std::size_t p, HostMemo& memo);

// The character that ends at `pos` is alphanumeric; false at 0.
bool alnum_before(std::string_view text, std::size_t pos);

}  // namespace velto_readers::commonmark::autolink
