// The formula corpus repeated to 100,000 formulas through to_mathml (display
// and inline in turn): formulas per second, best of three runs, and the peak
// resident memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "velto-writers/src/math/mathml/mathml.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: math_throughput CORPUS\n");
    return 2;
  }
  std::vector<std::string> corpus;
  std::ifstream in(argv[1]);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) corpus.push_back(line);
  }
  if (corpus.empty()) return 1;
  constexpr std::size_t kFormulas = 100'000;
  double best = 0;
  std::size_t bytes = 0;
  for (int run = 0; run < 3; ++run) {
    bytes = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kFormulas; ++i) {
      auto out = velto_writers::math::mathml::to_mathml(corpus[i % corpus.size()], i % 2 == 0);
      if (out) bytes += out->size();
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (kFormulas / s > best) best = kFormulas / s;
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("to_mathml      %10.0f formulas/s  peak %6.1f MiB  (%zu bytes of MathML per run)\n", best,
              usage.ru_maxrss / 1024.0, bytes);
  return 0;
}
