// The formula corpus fixture of the math tests: one formula a line.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace velto_writers::math::tests {

inline std::vector<std::string> corpus() {
  std::ifstream in(std::string(VELTO_SOURCE_DIR) + "/velto-writers/tests/math/data/corpus.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

}  // namespace velto_writers::math::tests
