// Compiled regular expressions of the rules, matched at a position of a
// whole line so that "^", "\b" and look-behind see the real line.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velto_highlight::highlighter {

struct RegexKey {
  std::string pattern;
  bool case_insensitive = false;
  bool minimal = false;

  auto operator<=>(const RegexKey&) const = default;
};

class Regex {
 public:
  struct Match {
    std::size_t end;  // byte offset in the subject where the match ends
    // Element 0 the whole match, then every group (empty when unset); only
    // filled when the expression has groups of its own.
    std::vector<std::string> groups;
  };

  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // A match starting exactly at `offset` of `subject`; none when there is
  // none or the engine gave up (the step limit).
  std::optional<Match> match_at(std::string_view subject, std::size_t offset) const;
  std::size_t group_count() const { return groups_; }

 private:
  friend std::shared_ptr<const Regex> build_regex(const RegexKey& key);
  struct Code;
  Regex() = default;
  Code* code_ = nullptr;
  std::size_t groups_ = 0;
};

// Compiles `key` with the engine's step limit; null when it does not compile.
std::shared_ptr<const Regex> build_regex(const RegexKey& key);

}  // namespace velto_highlight::highlighter
