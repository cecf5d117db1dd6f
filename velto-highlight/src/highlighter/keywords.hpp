// The words of a keyword list, with the lists it includes, built once per
// (grammar name, list name) and shared by every rule that uses the list.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>

namespace velto_highlight::highlighter {

struct KeywordSet {
  KeywordSet() = default;
  KeywordSet(const KeywordSet&) = delete;  // the index views the words
  KeywordSet& operator=(const KeywordSet&) = delete;

  std::set<std::string, std::less<>> words;  // lower-cased unless case-sensitive
  bool case_sensitive = true;

  bool contains(std::string_view word) const;
  // Indexes `words` by hash for `contains`; call again after changing them.
  void build_index();

 private:
  bool has(std::string_view word) const;
  std::unordered_set<std::string_view> index_;  // views of `words`
  bool indexed_ = false;
};

}  // namespace velto_highlight::highlighter
