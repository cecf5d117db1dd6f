// The inline parser of Jira markup: a scan that turns characters into
// tokens, then a pairing pass that matches emphasis markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-readers/src/jira/shared.hpp"

namespace velto_readers::jira {

// Past this nesting depth of citations, monospace, colour spans and link
// texts, a range is one Str of its characters.
inline constexpr int kMaxInlineDepth = 32;

// The inlines of [start, end) of `a`.  `bare_urls` allows bare addresses;
// `depth` is 0 for a call from the block parser.
velto_ast::ast::Inlines inlines_with(Chars a, std::size_t start, std::size_t end, bool bare_urls,
                                     int depth);

// Words and single spaces, as panel titles are shown.
velto_ast::ast::Inlines plain_inlines(Chars text);

// A colour as written ("red", "#00ff00"), or "#" before six hexadecimal
// digits that begin with a decimal one; nothing for anything else.
std::optional<std::string> color_value(Chars text);

// How many levels of the wrapper that `marker` writes nest in `node`
// (wrappers only; links, spans and the rest are not entered).
int node_marker_depth(const velto_ast::ast::Inline& node, char32_t marker);
int same_marker_depth(const velto_ast::ast::Inlines& inlines, char32_t marker);

// Where the monospace span opened at each "{{" of one range closes, and
// whether its search fits an allowance of scan steps.  What the matcher
// does at a position depends only on the position and its nesting depth
// (apart from the position right after the opener, which cannot close), so
// one right-to-left pass per depth answers every opener of the range at
// once, instead of a fresh search of up to 200000 steps per opener.
// Nesting reaches no deeper than the range has openers.
class MonospaceIndex {
 public:
  MonospaceIndex(Chars a, std::size_t start, std::size_t end);

  // The close of the span opened at `open` (an opening "{{" of the range),
  // when finding it takes no more than `allowance` steps.
  std::optional<std::size_t> close_of(std::size_t open, std::size_t allowance) const;

 private:
  struct Step {
    std::uint32_t hit = UINT32_MAX;
    std::uint32_t steps = 0;
  };
  Step after_nested(std::size_t k, const std::vector<Step>& f, const std::vector<Step>& deeper) const;

  std::size_t start_;
  std::vector<std::uint8_t> kind_;
  std::vector<Step> closers_;
};

}  // namespace velto_readers::jira
