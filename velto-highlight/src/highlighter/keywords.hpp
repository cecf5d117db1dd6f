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
#include <vector>

namespace velto_highlight::highlighter {

struct KeywordSet {
  KeywordSet() = default;
  KeywordSet(const KeywordSet&) = delete;  // the index views the words
  KeywordSet& operator=(const KeywordSet&) = delete;

  std::set<std::string, std::less<>> words;  // lower-cased unless case-sensitive
  bool case_sensitive = true;

  bool contains(std::string_view word) const;
  // The form of `word` the words are compared with: itself, or lower-cased
  // into `scratch` when not case-sensitive.
  std::string_view key_of(std::string_view word, std::string& scratch) const;
  // Whether `key` (a `key_of` result) with `hash_of(key)` is one of the
  // words; a caller looking up one word in several sets hashes it once.
  bool contains_key(std::string_view key, std::size_t hash) const {
    if (!indexed_) return words.contains(key);
    if (key.size() < shortest_ || key.size() > longest_) return false;
    if (key.empty()) return true;  // an empty word is one of them, being the shortest
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.word.empty()) return false;
      if (slot.hash == hash && slot.word == key) return true;
    }
  }
  static std::size_t hash_of(std::string_view key) { return std::hash<std::string_view>{}(key); }
  // Indexes `words` by hash for `contains`; call again after changing them.
  void build_index();
  // The bytes a word in the text can begin with to be one of `words` (after
  // lower-casing when not case-sensitive); every byte until indexed.
  const std::bitset<256>& first_bytes() const { return first_bytes_; }

 private:
  // Open addressing over views of `words`: a power-of-two number of slots,
  // at least twice the words, probed linearly; an empty view is a free slot.
  struct Slot {
    std::size_t hash = 0;
    std::string_view word;
  };
  std::vector<Slot> slots_;
  std::bitset<256> first_bytes_ = std::bitset<256>().set();
  std::size_t shortest_ = 0;  // byte lengths of the words
  std::size_t longest_ = SIZE_MAX;
  bool indexed_ = false;
};

}  // namespace velto_highlight::highlighter
