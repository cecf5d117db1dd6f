// The timing loop of the Markdown scaling benchmarks: each input read at
// 1x, 10x and 100x its base count.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/options.hpp"
#include "velto-readers/src/commonmark/mod.hpp"

namespace markdown_bench {

inline std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Input {
  const char* name;
  std::string (*make)(std::size_t n);
  // The paragraph mode of this input; the options' own when not given.
  std::optional<bool> greedy{};
};

// Prints one row of milliseconds per input; 1 when a read fails.
template <std::size_t N>
int run_scaling(const Input (&inputs)[N], velto_core::ReaderOptions options, std::size_t base,
                int name_width = 28) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  velto_readers::commonmark::CommonmarkReader reader;
  const bool greedy = options.greedy_paragraphs;
  std::printf("%-*s %10s %10s %10s\n", name_width, "input", "1x (ms)", "10x (ms)", "100x (ms)");
  for (const Input& in : inputs) {
    options.greedy_paragraphs = in.greedy.value_or(greedy);
    std::printf("%-*s", name_width, in.name);
    for (std::size_t scale : {base, base * 10, base * 100}) {
      std::string text = in.make(scale);
      auto t0 = std::chrono::steady_clock::now();
      auto doc = reader.read(text, options);
      auto t1 = std::chrono::steady_clock::now();
      if (!doc) return 1;
      std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace markdown_bench
