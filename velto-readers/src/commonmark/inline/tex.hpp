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

// Prefix hashes of a text and every "\end{name}" in it, built in one pass
// the first time an environment is tried: the last end marker of a name
// costs a hash lookup instead of a search of the whole text per distinct
// name, and testing for a marker of a long name at a backslash costs a hash
// comparison instead of a comparison of the name.
class MarkerIndex {
 public:
  explicit MarkerIndex(std::string_view text);

  // A name of the text, with what a constant-time comparison needs.
  struct Name {
    std::string_view text;
    std::uint64_t hash;
    std::uint64_t shift;  // the base to the power of the name's length
  };
  Name name(std::size_t begin, std::size_t end) const;

  // Start of the last "\end{name}" in the text.
  std::optional<std::size_t> last_end(const Name& name) const;
  // As `match_environment_marker`, in constant time unless it matches.
  std::optional<std::size_t> match(std::size_t pos, std::string_view word, const Name& name) const;

 private:
  std::uint64_t hash(std::size_t begin, std::size_t end, std::uint64_t shift) const;

  std::string_view text_;
  std::vector<std::uint64_t> prefix_;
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
