// The MathML that to_mathml writes for the formula corpus (display and
// inline in turn), repeated to 100,000 formulas, from the text (XML parsing
// included) to TeX: formulas per second, best of three, and the peak
// resident memory of the process.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "velto-readers/src/mathml/xml_tree.hpp"
#include "velto-readers/src/xml/tree.hpp"
#include "velto-writers/src/math/mathml/mathml.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: mathml_throughput CORPUS MATHML_OUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<std::string> mathml;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    for (bool display : {true, false}) {
      if (auto m = velto_writers::math::mathml::to_mathml(line, display)) mathml.push_back(*m);
    }
  }
  // The same texts for the peer, one a line.
  std::ofstream out(argv[2]);
  for (const std::string& m : mathml) {
    std::string flat = m;
    for (char& c : flat) c = c == '\n' ? ' ' : c;
    out << flat << '\n';
  }
  constexpr std::size_t kFormulas = 100'000;
  double best = 0;
  std::size_t bytes = 0;
  for (int run = 0; run < 3; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    bytes = 0;
    for (std::size_t i = 0; i < kFormulas; ++i) {
      const std::string& text = mathml[i % mathml.size()];
      auto root = velto_readers::xml::parse_tolerant(velto_core::as_bytes(text), 3072);
      bytes += velto_readers::mathml::to_tex(*root.descendant("math")).size();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    best = std::max(best, kFormulas / seconds);
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("to_tex         %10.0f formulas/s  peak %6.1f MiB  (%zu distinct formulas, %zu bytes of TeX)\n", best,
              usage.ru_maxrss / 1024.0, mathml.size(), bytes);
}
