// The highlighting engine: tokenizes code with a syntax definition and keeps
// the grammars it has loaded for its own lifetime.  One engine serves every
// writer of a conversion, shared through the writer options; its caches are
// filled through a const engine on the one thread that runs the conversion.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-highlight/src/grammar.hpp"
#include "velto-highlight/src/highlighter/keywords.hpp"
#include "velto-highlight/src/highlighter/regex.hpp"
#include "velto-highlight/src/registry.hpp"
#include "velto-highlight/src/token.hpp"

namespace velto_highlight::highlighter {

using Line = std::vector<token::Token>;
// The tokens of one line as views, neighbours of equal kind merged as in a
// Line; valid only during the call that hands them over.
using Pieces = std::span<const token::Piece>;

namespace tokenizer {
struct ContextPlan;
}

class Highlighter {
 public:
  Highlighter() = default;
  explicit Highlighter(registry::Registry registry) : registry_(std::move(registry)) {}
  Highlighter(const Highlighter&) = delete;
  Highlighter& operator=(const Highlighter&) = delete;

  const registry::Registry& registry() const { return registry_; }

  // The lines of `code` as tokens; none when no definition serves `language`.
  std::optional<std::vector<Line>> highlight(std::string_view language,
                                             std::string_view code) const;
  // The same lines handed to `sink` one at a time as each is made (it may
  // move from them), so a writer need not hold the tokens of the whole code;
  // false, with no call, when no definition serves `language`.
  bool highlight_each(std::string_view language, std::string_view code,
                      const std::function<void(Line&)>& sink) const;
  // The same lines as views into `code`, with no copy of their text.
  bool highlight_pieces(std::string_view language, std::string_view code,
                        const std::function<void(Pieces)>& sink) const;

  std::shared_ptr<const KeywordSet> keyword_set(const grammar::Grammar& grammar,
                                                const std::string& list) const;
  void collect_words(const grammar::Grammar& grammar, const std::string& list,
                     bool case_sensitive, std::set<std::string, std::less<>>& words,
                     std::set<std::pair<std::string, std::string>>& visited) const;
  // Expressions built from dynamic patterns, compiled once per key; null
  // records a pattern that does not compile.
  std::shared_ptr<const Regex> compiled_regex(const RegexKey& key) const;
  // The kept plan of a context, or null when there is none yet.
  const tokenizer::ContextPlan* context_plan(const grammar::Grammar* grammar,
                                             std::size_t context) const;
  const tokenizer::ContextPlan* keep_plan(std::shared_ptr<const tokenizer::ContextPlan> plan) const;

 private:
  registry::Registry registry_;
  mutable std::map<RegexKey, std::shared_ptr<const Regex>> regex_cache_;
  mutable std::map<std::string, std::map<std::string, std::shared_ptr<const KeywordSet>>>
      keyword_cache_;
  // Keyed by the grammar's address: each plan holds its grammar, so the
  // address is never reused while the key exists.
  mutable std::map<std::pair<const grammar::Grammar*, std::size_t>,
                   std::shared_ptr<const tokenizer::ContextPlan>>
      plans_;
};

}  // namespace velto_highlight::highlighter
