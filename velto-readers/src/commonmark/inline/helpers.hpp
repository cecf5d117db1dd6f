// Small converters the inline parser and its bracket closer share.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/commonmark/ir.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"

namespace velto_readers::commonmark::inline_ {

// Line feeds become spaces; the ends are trimmed as the mode says.
velto_ast::ast::CompactText normalize_code(std::string_view raw, bool greedy);

velto_ast::ast::Inline classify_angle_autolink(velto_ast::ast::Inline in);
velto_ast::ast::Inline escape_link_destination(velto_ast::ast::Inline in);
velto_ast::ast::Target def_target(const LinkDef& def);

// The Markdown-mode "(destination "title")" after a link's "]"; the memo as
// for `scan::scan_inline_target`.
std::optional<scan::InlineTarget> scan_markdown_inline_target(std::string_view text, std::size_t pos,
                                                              scan::LinkScanMemo* memo = nullptr);

// Citations.  Positions are byte offsets into the text given (a bracket's
// content for the segment routines).

// The key after an "@" at `pos`: letters, digits and "_", with single
// "-", ".", "/" or ":" inside.  The key and the position after it.
std::optional<std::pair<std::string, std::size_t>> scan_citation_id(std::string_view text, std::size_t pos);

// Starts of the maximal backtick runs of a text by run length, so that a
// code span's closer is found by bisection.
class BacktickRuns {
 public:
  explicit BacktickRuns(std::string_view text);
  // The first run of exactly `n` backticks starting at or after `from`.
  std::optional<std::size_t> next(std::size_t n, std::size_t from) const;

 private:
  std::map<std::size_t, std::vector<std::size_t>> runs_;
};

struct CitationStep {
  bool consumed = false;
  std::size_t next = 0;
};
// Steps over the structure that hides ";" and "@" from citation scans:
// brackets (counted in `depth`), backslash escapes and code spans.
// `runs`, when given, indexes the backtick runs of `text`.
CitationStep step_citation_scan(std::string_view text, std::size_t pos, std::size_t& depth,
                                const BacktickRuns* runs = nullptr);

struct CitationKeyMatch {
  std::string key;
  std::size_t at = 0;     // the "@"
  std::size_t start = 0;  // the "-" of a suppress-author mark, else the "@"
  std::size_t end = 0;    // after the key
  bool suppress_author = false;
};
std::optional<CitationKeyMatch> find_citation_key(std::string_view text, std::size_t start, std::size_t end,
                                                  const BacktickRuns* runs = nullptr);

// The ";"-separated segments of a bracket's content, or none when it is no
// citation group.
std::optional<std::vector<std::pair<std::size_t, std::size_t>>> split_citation_segments(
    std::string_view content, const BacktickRuns* runs = nullptr);

// The text as words, Spaces and SoftBreaks, nothing interpreted.
velto_ast::ast::Inlines citation_fallback_inlines(std::string_view text);

}  // namespace velto_readers::commonmark::inline_
