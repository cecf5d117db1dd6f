// The words of a keyword list, with the lists it includes, built once per
// (grammar name, list name) and shared by every rule that uses the list.
#pragma once

#include <bitset>
#include <cstdint>
#include <cstddef>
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
  // The bytes a word in the text can begin with to be one of `words` (after
  // lower-casing when not case-sensitive); every byte until indexed.
  const std::bitset<256>& first_bytes() const { return first_bytes_; }

 private:
  bool has(std::string_view word) const;
  std::unordered_set<std::string_view> index_;  // views of `words`
  std::bitset<256> first_bytes_ = std::bitset<256>().set();
  std::size_t shortest_ = 0;  // byte lengths of the words
  std::size_t longest_ = SIZE_MAX;
  bool indexed_ = false;
};

}  // namespace velto_highlight::highlighter
