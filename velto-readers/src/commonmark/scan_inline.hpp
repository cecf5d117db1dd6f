// Scanners the inline parser calls in running text: entities, autolinks,
// raw HTML, and the link targets and labels after a closing bracket.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::scan {

// "&name;", "&#123;" or "&#x1F;" at `pos`: the replacement and the position
// after the ";".
std::optional<std::pair<std::string, std::size_t>> scan_entity(std::string_view text,
                                                               std::size_t pos);

// "<scheme:...>" or "<user@host>" at `pos`: the Link and the position after ">".
std::optional<std::pair<velto_ast::ast::Inline, std::size_t>> scan_autolink(std::string_view text,
                                                                           std::size_t pos);

// Searches for a terminator that failed once cannot succeed later in the
// same text; a parser passes one of these so that repeated unclosed
// comments, processing instructions and quoted values stay linear.
struct HtmlScanMemo {
  bool no_comment_end = false;
  bool no_cdata_end = false;
  bool no_pi_end = false;
  bool no_gt = false;
  std::size_t no_quote_from[2] = {std::string_view::npos, std::string_view::npos};
};

// A piece of raw inline HTML at `pos`: its text and the position after it.
std::optional<std::pair<std::string, std::size_t>> scan_html_tag(std::string_view text,
                                                                 std::size_t pos,
                                                                 HtmlScanMemo* memo = nullptr);

std::optional<std::size_t> match_tag_name(std::string_view text, std::size_t pos);

// "[label]" at `pos`, escapes kept: the label and the position after "]".
std::optional<std::pair<std::string, std::size_t>> scan_following_label(std::string_view text,
                                                                        std::size_t pos);

struct InlineTarget {
  velto_ast::ast::Target target;
  std::size_t end = 0;
};

// What the link-target scans of one text have learnt, so that a target
// that never closes is found not to close once rather than from every
// later "](".  A parser keeps one per text and passes it to every call.
struct LinkScanMemo {
  // Each "(" of the text with the end of the destination that starts just
  // after it (npos: it does not close), in text order; built at the first
  // such destination that fails.
  std::optional<std::vector<std::pair<std::size_t, std::size_t>>> destinations;
  // The same for Markdown-mode destinations, which may hold blanks: the
  // ")" or the title's opening quote that ends each.
  std::optional<std::vector<std::pair<std::size_t, std::size_t>>> markdown_destinations;
  // The last title scan per closer ('"', '\'', ')'): where its opener
  // stood and the closer it found (npos: none).
  std::size_t title_from[3] = {std::string_view::npos, std::string_view::npos, std::string_view::npos};
  std::size_t title_closer[3] = {std::string_view::npos, std::string_view::npos, std::string_view::npos};
};

// The entry of `pos` in an index of `LinkScanMemo::destinations`: the end
// stored for the "(" there; none when `pos` holds no indexed "(".
std::optional<std::size_t> indexed_end(const std::vector<std::pair<std::size_t, std::size_t>>& index,
                                       std::size_t pos);

// "(destination 'title')" at the "(" at `pos`, decoded.  With a memo, calls
// come in text order.  `commonmark`: as `scan_title` has it.
std::optional<InlineTarget> scan_inline_target(std::string_view text, std::size_t pos,
                                               LinkScanMemo* memo = nullptr, bool commonmark = true);

std::optional<char32_t> char_at(std::string_view text, std::size_t pos);

}  // namespace velto_readers::commonmark::scan
