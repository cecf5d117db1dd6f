// What the definitions pre-pass collects before any block is parsed, so a
// reference can find a definition that comes after it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_readers::rst::definitions {

// A body is a list of lines: views into the prepared input.
using Body = std::vector<std::string_view>;

struct Definitions {
  std::vector<std::string> anonymous_targets;
  std::vector<Body> auto_footnotes;
  std::vector<Body> symbol_footnotes;
  std::vector<std::pair<std::string, Body>> citations;
  // Labelled footnotes by their label as written.
  std::map<std::string, Body, std::less<>> footnotes;
};

// The definitions of the prepared lines.  Nothing is collected yet: every
// footnote reference stays text.
Definitions collect_definitions(const std::vector<std::string_view>& lines);

}  // namespace velto_readers::rst::definitions
