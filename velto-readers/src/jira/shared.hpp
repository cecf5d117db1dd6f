// Character-array routines shared by the parts of the Jira reader.  The
// reader works on the input as code points, one element per character, so
// every position is a character index.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto_readers::jira {

// The characters a parser sees.  Nested parsers view a sub-range of their
// parent's array, so positions inside them start at 0 and nothing outside
// the range is visible to them.
using Chars = std::u32string_view;

// The input as code points, every carriage return dropped.
std::u32string to_chars(std::string_view text);

// Space, tab and line feed: the only characters Jira markup treats as blanks.
constexpr bool is_space(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n'; }

// ASCII letters and digits, and whatever Unicode counts as alphabetic or numeric.
bool is_alnum(char32_t c);

// Whether every character of the ASCII `token` stands at `i` onwards, inside `a`.
bool matches_at(Chars a, std::size_t i, std::string_view token);

// The first index in [start, end) at which `token` matches wholly before `end`.
std::optional<std::size_t> find_token(Chars a, std::size_t end, std::size_t start,
                                      std::string_view token);

// The characters of [start, end) as UTF-8; empty for a reversed or
// out-of-range slice.
std::string slice_to_string(Chars a, std::size_t start, std::size_t end);

// Exactly "{code}", "{noformat}", "{quote}" or "{panel}" at `i`.
bool bare_block_macro_at(Chars a, std::size_t i);

// Line geometry: the index of the line feed ending the line at `i` (or the
// array's length), the start of the next line, and the line's end moved back
// over trailing blanks.
std::size_t line_end(Chars a, std::size_t i);
std::size_t next_line_start(Chars a, std::size_t i);
std::size_t trimmed_end(Chars a, std::size_t start, std::size_t end);
bool is_blank(Chars a, std::size_t start, std::size_t end);

// A search whose answer can only move forward: once a forward scan from
// `from` has found its first hit (or none), every later query from a
// position up to that hit has the same answer, so a run of queries from
// rising positions reads each character once.
class ForwardSearch {
 public:
  template <class Scan>
  std::optional<std::size_t> find(std::size_t from, Scan&& scan) {
    if (valid_ && from >= from_ && (!hit_ || *hit_ >= from)) return hit_;
    hit_ = scan(from);
    from_ = from;
    valid_ = true;
    return hit_;
  }

 private:
  bool valid_ = false;
  std::size_t from_ = 0;
  std::optional<std::size_t> hit_;
};

}  // namespace velto_readers::jira
