// The ranges of this process's mappings that carry a flag of
// /proc/self/smaps ("hg": huge pages asked for, "nh": refused), for tests of
// the advice given to memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velto_ast::smaps {

using Range = std::pair<std::uintptr_t, std::uintptr_t>;

// The parts within [lo, hi) of the mappings flagged `flag`, in address order.
inline std::vector<Range> flagged_within(std::string_view flag, std::uintptr_t lo,
                                         std::uintptr_t hi) {
  std::vector<Range> out;
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  Range current{0, 0};
  while (std::getline(smaps, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    const auto dash = first.find('-');
    if (dash != std::string::npos && first.find(':') == std::string::npos) {
      current = {std::stoull(first.substr(0, dash), nullptr, 16),
                 std::stoull(first.substr(dash + 1), nullptr, 16)};
    } else if (first == "VmFlags:") {
      for (std::string f; words >> f;)
        if (f == flag && current.first < hi && current.second > lo)
          out.push_back({std::max(current.first, lo), std::min(current.second, hi)});
    }
  }
  return out;
}

}  // namespace velto_ast::smaps
