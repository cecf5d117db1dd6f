// The words of a keyword list, with the lists it includes, built once per
// (grammar name, list name) and shared by every rule that uses the list.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace velto_highlight::highlighter {

struct KeywordSet {
  std::set<std::string, std::less<>> words;  // lower-cased unless case-sensitive
  bool case_sensitive = true;

  bool contains(std::string_view word) const;
};

}  // namespace velto_highlight::highlighter
