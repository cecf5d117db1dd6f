// Memoised citation brackets.  One bracket can be reached many times (a
// bracket re-read after it failed to become a link, nested parses of
// affixes and inline notes over the same text); a reuse is charged by the
// size of its result, so the work of a document stays within its allowance.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::inline_::cite_cache {

// The bracket content's byte range within the cache's source text and the
// citation counter its opener recorded.
struct CiteKey {
  std::size_t start = 0;
  std::size_t end = 0;
  std::int32_t counter = 0;
  auto operator<=>(const CiteKey&) const = default;
};

struct ResolvedCitation {
  std::vector<velto_ast::ast::Citation> citations;
  velto_ast::ast::Inlines inlines;
  std::size_t weight = 0;
  std::int32_t counter_after = 0;
  // Nesting depth of the finished Cite, so that a reuse keeps the inline
  // depth bound without walking the affixes.
  std::uint32_t depth = 0;
};

class CiteCache {
 public:
  explicit CiteCache(std::string_view source) : source_(source) {}

  // The key of `content` when it is a slice of the source text.
  std::optional<CiteKey> key_for(std::string_view content, std::int32_t counter) const;
  std::optional<ResolvedCitation> get(const CiteKey& key) const;
  void insert(const CiteKey& key, ResolvedCitation value);

 private:
  std::map<CiteKey, ResolvedCitation> entries_;
  std::string_view source_;
};

// The citation counter after one more citation; it stops at the largest
// 32-bit value.
std::int32_t next_counter(std::int32_t counter);

// Addition that stays at the largest value instead of wrapping.
std::size_t saturating_add(std::size_t a, std::size_t b);

std::size_t replay_weight(const std::vector<velto_ast::ast::Citation>& citations, std::size_t shown);
std::size_t inlines_weight(std::size_t acc, const velto_ast::ast::Inline& inline_);
std::size_t blocks_weight(std::size_t acc, const velto_ast::ast::Block& block);

}  // namespace velto_readers::commonmark::inline_::cite_cache
