// Raw TeX in running text, one-word sub- and superscripts and math between
// backslash delimiters: recognisers the inline parser tries at "\", "^"
// and "~". Each one appends to the parser's nodes and answers whether it
// matched; on a miss the position and the nodes are as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velto_readers::commonmark::inline_ {

class InlineParser;

// A position found by one backward search the first time it is asked for.
struct LazyLast {
  bool known = false;
  std::optional<std::size_t> at;
};

// Every "\end{name}" of a text, found in one pass, so that the last end
// marker of a name costs a hash and a comparison instead of a search of the
// whole text per distinct name.
class EndMarkerIndex {
 public:
  explicit EndMarkerIndex(std::string_view text);
  // Start of the last "\end{name}" in the text.
  std::optional<std::size_t> last(std::string_view name) const;

 private:
  std::string_view text_;
  // (name hash, name length) folded into one key -> marker starts, ascending.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> starts_;
};

// The position after "\word{name}" at `pos`, nothing between the parts.
std::optional<std::size_t> match_environment_marker(std::string_view text, std::size_t pos,
                                                    std::string_view word, std::string_view name);

// `after` is the position just after "begin" (or "end"); the parser's
// position is at the backslash before it.
bool try_raw_tex_environment(InlineParser& p, std::size_t after);
// "\name", its "[...]" and "{...}" groups, at the parser's backslash.
bool try_raw_tex_command(InlineParser& p);
bool try_short_script(InlineParser& p, char marker);
bool scan_backslash_math(InlineParser& p, std::size_t backslashes);

}  // namespace velto_readers::commonmark::inline_
