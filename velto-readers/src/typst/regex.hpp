// Search patterns of the Typst evaluator: literal texts and regular
// expressions (PCRE2 in UTF mode with Unicode properties), the successive
// matches of a pattern over a text, and a per-document cache of compiled
// expressions.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_readers::typst::regex {

// A match: byte offsets into the whole searched text, start <= end.
struct Span {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Span&) const = default;
};

// One compiled regular expression.  Matching reuses one match-data record,
// so a compiled expression belongs to one reading.
class Compiled {
 public:
  ~Compiled();
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;

  // None when the text does not compile.
  static std::shared_ptr<const Compiled> compile(std::string_view pattern);

  // The leftmost match at or after `from`, searched in the whole text so
  // that anchors and look-behind see what comes before `from`.  Groups 1...
  // of that same match go to `groups` when given (none: did not take part).
  // No match when the engine gives up (match, heap or stack limit).
  std::optional<Span> search(std::string_view text, std::size_t from,
                             std::vector<std::optional<Span>>* groups = nullptr) const;

 private:
  struct Code;
  Compiled() = default;
  Code* code_ = nullptr;
};

// The compiled expressions of one reading by pattern text, failures
// included; a full cache starts again empty.
class Cache {
 public:
  std::shared_ptr<const Compiled> get(const std::string& pattern);

 private:
  std::map<std::string, std::shared_ptr<const Compiled>> entries_;
};

// A literal text or a compiled expression.
struct Pattern {
  std::string literal;
  std::shared_ptr<const Compiled> compiled;  // set for an expression

  // The first match at or after `from`; none off a character boundary.
  // An empty literal never matches.
  std::optional<Span> find(std::string_view text, std::size_t from,
                           std::vector<std::optional<Span>>* groups = nullptr) const;
};

// The start of the character after the one that begins at `at`.
std::size_t next_boundary(std::string_view text, std::size_t at);
bool is_boundary(std::string_view text, std::size_t at);

// Successive non-overlapping matches from byte 0: each search resumes at the
// end of the previous match, or at the next character boundary after an
// empty one; at most `cap` of them.
std::vector<Span> match_sequence(const Pattern& pattern, std::string_view text, std::size_t cap);

}  // namespace velto_readers::typst::regex
