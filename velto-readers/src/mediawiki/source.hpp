// The decoded text one pass of the MediaWiki reader works on, with the
// look-up tables its scanners share.  Every nested parse (tag contents,
// note bodies, heading texts) works on a window [begin, end) of the same
// text, so the tables are built once per pass, lazily, and a search that
// would run from every opener to the end of the text is answered from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_readers::mediawiki {

inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The positions of a text where something holds, one bit each, with the
// count of positions before each block of eight words of 64 bits and the
// first word at or after each block that holds one: the next position from
// an index, and the rank of an index, in constant time (at most a block of
// words looked at) and little more than an eighth of a byte per code point.
class PositionSet {
 public:
  template <class Here>
  void build(std::size_t n, Here here) {
    const std::size_t words = n / 64 + 1;
    bits_.assign(words, 0);
    for (std::size_t i = 0; i < n; ++i)
      if (here(i)) bits_[i >> 6] |= std::uint64_t{1} << (i & 63);
    finish();
  }
  bool built() const { return !bits_.empty(); }
  // The first position at or after `from`, or kNone.
  std::size_t next(std::size_t from) const;
  // The number of positions before `i` (at most the text's size): the
  // index of the first position at or after it among all of them.
  std::size_t rank(std::size_t i) const;
  // The number of positions.
  std::size_t count() const;

 private:
  static constexpr std::size_t kBlockWords = 8;
  void finish();
  std::vector<std::uint64_t> bits_;
  // By block: the positions before it, and its first word holding one or
  // the first such word after it.
  std::vector<std::uint32_t> before_;
  std::vector<std::uint32_t> next_word_;
  std::size_t count_ = 0;
};

class Source {
 public:
  explicit Source(std::u32string text) : text_(std::move(text)) {}
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  const std::u32string& text() const { return text_; }
  std::size_t size() const { return text_.size(); }
  char32_t at(std::size_t i) const { return text_[i]; }
  // Hands the text back; the source answers nothing after it.
  std::u32string release() { return std::move(text_); }

  // The first ">" at or after `from`, or kNone.
  std::size_t next_gt(std::size_t from);
  // The first ">" at or after `from` outside quotations opened by a double
  // quote or an apostrophe and closed by the same character, or kNone.
  std::size_t tag_gt(std::size_t from);
  // The "<" of the first closing tag of `name` at or after `from` that
  // matches at nesting depth 0 (openings of `name` raise the depth), or
  // kNone.  Searches the whole text; callers compare with their window.
  std::size_t matching_close(std::size_t from, std::string_view name);
  // For "{{" at `open`: the position after the "}}" that brings the depth
  // back to 0, pairs stepped over as in the template scan, or kNone.
  std::size_t brace_end(std::size_t open);
  // Scanning from `from` by "[[", "]]" or single code points: the position
  // after the first "]]" met at depth 0, or kNone.
  std::size_t bracket_close(std::size_t from);
  // The first "|" at or after `from`, or kNone.
  std::size_t next_bar(std::size_t from);
  // The first white-space code point at or after `from`, or kNone.
  std::size_t next_space(std::size_t from);
  // The first line feed at or after `from`, or kNone.
  std::size_t next_newline(std::size_t from);
  // The first code point at or after `from` that ends the address of an
  // external link: "<", ">", a double quote, or two apostrophes; or kNone.
  std::size_t next_url_stop(std::size_t from);
  // The first "-->" starting at or after `from`, or kNone.
  std::size_t next_comment_close(std::size_t from);
  // The first "]" and the first "]]" at or after `from`, or kNone.
  std::size_t next_bracket(std::size_t from);
  std::size_t next_brackets(std::size_t from);

 private:
  struct NameEvents {
    std::vector<std::uint32_t> opens;
    std::vector<std::uint32_t> closes;
    // Closing tags by the balance (openings minus closings) before them.
    std::map<std::int64_t, std::vector<std::uint32_t>> closes_by_balance;
  };
  // An answer that changes only at some positions: kept for those alone,
  // an index answered by the first of them at or after it.
  struct SparseAnswers {
    PositionSet at;
    std::vector<std::uint32_t> answers;
    // The answer at `i` (at most the text's size), or kNone.
    std::size_t get(std::size_t i) const;
  };
  void index_names();
  SparseAnswers pair_table(char32_t open, char32_t close) const;

  std::u32string text_;
  PositionSet next_gt_;
  PositionSet next_newline_;
  PositionSet next_url_stop_;
  SparseAnswers tag_gt_;
  PositionSet comment_close_;
  SparseAnswers brace_close_;
  SparseAnswers bracket_close_;
  PositionSet next_bar_;
  PositionSet next_space_;
  PositionSet next_bracket_;
  PositionSet next_brackets_;
  bool names_indexed_ = false;
  std::map<std::string, NameEvents, std::less<>> names_;
};

// A window of a source: the text a scanner or a nested parse sees.
struct Window {
  Source* src;
  std::size_t begin;
  std::size_t end;

  char32_t at(std::size_t i) const { return src->at(i); }
  bool has(std::size_t i) const { return i < end; }
  // Whether the text at `i` starts with the ASCII string `s`.
  bool starts(std::size_t i, std::string_view s) const {
    if (i > end || end - i < s.size()) return false;
    for (std::size_t k = 0; k < s.size(); ++k)
      if (src->at(i + k) != static_cast<unsigned char>(s[k])) return false;
    return true;
  }
  std::size_t within(std::size_t pos) const { return pos < end ? pos : kNone; }
  std::size_t next_gt(std::size_t from) const { return from < end ? within(src->next_gt(from)) : kNone; }
  std::size_t tag_gt(std::size_t from) const { return from < end ? within(src->tag_gt(from)) : kNone; }
  std::u32string_view view(std::size_t from, std::size_t to) const {
    if (to > end) to = end;
    if (from >= to) return {};
    return std::u32string_view(src->text()).substr(from, to - from);
  }
  std::u32string_view all() const { return view(begin, end); }
  Window sub(std::size_t from, std::size_t to) const { return Window{src, from, to < end ? to : end}; }
};

bool is_white_space(char32_t c);
// A decimal number that fits a signed 32-bit value, with an optional sign,
// white space around it allowed.
std::optional<std::int64_t> parse_int32(std::u32string_view v);
bool is_alphanumeric(char32_t c);
bool is_ascii_alnum(char32_t c);
char32_t ascii_lower(char32_t c);
std::string to_utf8(std::u32string_view s);
std::u32string from_utf8(std::string_view s);
// The window without the white space at both ends.
Window trimmed(Window w);

}  // namespace velto_readers::mediawiki
