// Highlighting speed of the shipped syntax definitions: each language's
// sample program, repeated to a quarter and to a whole megabyte, highlighted
// through a registry over the definition files of the source tree.  The two
// sizes show whether the time grows linearly with the input.  Best of N runs.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "velto-highlight/src/highlighter/highlighter.hpp"
#include "velto-highlight/src/parse.hpp"
#include "velto-highlight/src/registry.hpp"
#include "velto-highlight/tests/defs.hpp"

namespace fs = std::filesystem;
using namespace velto_highlight;
using Clock = std::chrono::steady_clock;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every definition file, under the name its own `language` element gives.
registry::Registry source_registry(const fs::path& dir) {
  std::vector<registry::ShippedDefinition> rows;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".xml") continue;
    std::string text = read_file(entry.path());
    auto g = parse::parse_grammar(text);
    if (!g) continue;
    rows.push_back({g->name, "", g->extensions, test_defs::pack(text), g->priority, g->hidden});
  }
  return registry::Registry(std::move(rows));
}

std::string repeat_to(const std::string& unit, std::size_t size) {
  std::string out;
  out.reserve(size + unit.size());
  while (out.size() < size) out += unit;
  return out;
}

double best_seconds(const registry::Registry& rows, const std::string& language,
                    const std::string& code, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    // A fresh engine each run, so loading the grammar and the first use of
    // every rule are paid too.
    highlighter::Highlighter h(rows);
    auto start = Clock::now();
    auto lines = h.highlight(language, code);
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (!lines) return -1;
    best = std::min(best, s);
  }
  return best;
}

}  // namespace

// The sample file of a definition: its name in lower case, every other
// character a '-', with any extension.
std::string sample_for(const fs::path& dir, const std::string& name) {
  std::string stem;
  for (unsigned char c : name) stem += std::isalnum(c) ? static_cast<char>(std::tolower(c)) : '-';
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().stem().string() == stem) return entry.path().filename().string();
  }
  return {};
}

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::stoi(argv[1]) : 3;
  // "all" as the second argument measures every definition that has a sample.
  bool all = argc > 2 && std::string(argv[2]) == "all";
  fs::path root = VELTO_SOURCE_DIR;
  registry::Registry rows = source_registry(root / "velto-highlight/data/syntax");
  struct Case {
    std::string language;
    std::string sample;
  };
  std::vector<Case> cases = {
      {"JavaScript React (JSX)", "javascript-react--jsx-.jsx"},
      {"Julia", "julia.jl"},
      {"Dart", "dart.dart"},
      {"Common Lisp", "common-lisp.lisp"},
      {"Markdown", "markdown.md"},
      {"Rust", "rust.rs"},
      {"TypeScript", "typescript.ts"},
      {"Swift", "swift.swift"},
      {"Zsh", "zsh.zsh"},
      {"Raku", "raku.raku"},
  };
  if (all) {
    cases.clear();
    for (const auto& row : registry::shipped_definitions()) {
      std::string sample = sample_for(root / "velto-highlight/tests/samples", row.name);
      if (!row.hidden && !sample.empty()) cases.push_back({row.name, sample});
    }
  }
  constexpr std::size_t kMB = 1 << 20;
  std::printf("| language | 0.25 MB | 1 MB | time ratio 1 MB / 0.25 MB |\n|---|---|---|---|\n");
  for (const auto& c : cases) {
    std::string unit = read_file(root / "velto-highlight/tests/samples" / c.sample);
    std::string quarter = repeat_to(unit, kMB / 4);
    std::string whole = repeat_to(unit, kMB);
    double tq = best_seconds(rows, c.language, quarter, runs);
    double tw = best_seconds(rows, c.language, whole, runs);
    if (tq < 0 || tw < 0) {
      std::printf("| %s | not served | | |\n", c.language.c_str());
      continue;
    }
    std::printf("| %s | %.1f MB/s | %.1f MB/s | %.2f |\n", c.language.c_str(),
                quarter.size() / tq / kMB, whole.size() / tw / kMB, tw / tq);
  }
}
