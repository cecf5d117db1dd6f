// Times the Markdown reader on hostile inputs at 1x, 10x and 100x size, so
// that super-linear growth shows as a ratio well above 10 between steps.
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/markdown/scaling.hpp"

namespace {

using velto_core::Extension;

using markdown_bench::Input;
using markdown_bench::repeat;

// Builds each text from a unit count. In the fence rows a closing fence would have to be at least
// as long as the opening one and carry no info string, so neither the three-backtick line nor the
// next opener ends the block. The list and quote rows repeat this inside a container, and the
// open-label row starts with a bracket that never closes.
const Input kInputs[] = {
    {"nested block quotes (one line)", [](std::size_t n) { return repeat(">", n); }, false},
    {"nested list items (one line)", [](std::size_t n) { return repeat("- ", n) + "x"; }, false},
    {"one-character lines", [](std::size_t n) { return repeat("a\n", n); }, false},
    {"unclosed fences, top level", [](std::size_t n) { return repeat("````x\n```\n\n", n); }, true},
    {"unclosed fences, one list item",
     [](std::size_t n) { return "- x\n" + repeat("  ````x\n  ```\n\n", n); }, true},
    {"unclosed fences, one block quote",
     [](std::size_t n) { return repeat("> ````x\n> ```\n>\n", n); }, true},
    {"underline lines in a paragraph", [](std::size_t n) { return "a\nb\n" + repeat("---\n", n); },
     true},
    {"underline lines after an open label",
     [](std::size_t n) { return "[a\nb\n" + repeat("---\n", n); }, true},
};

}  // namespace

int main() {
  velto_core::ReaderOptions options;
  options.extensions.set(Extension::BacktickCodeBlocks);
  options.extensions.set(Extension::FencedCodeBlocks);
  if (markdown_bench::run_scaling(kInputs, options, 10'000, 36) != 0) return 1;
  // The 10 MB file of one-character lines.
  velto_readers::commonmark::CommonmarkReader reader;
  options.greedy_paragraphs = false;
  // Two bytes a line make 10,000,000 bytes, five times the largest one-character-line text of the
  // scaling run.
  std::string big = repeat("a\n", 5'000'000);
  auto start = std::chrono::steady_clock::now();
  auto doc = reader.read(big, options);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // A failed read prints -1.0 instead of a time, and the exit status stays 0.
  std::printf("10 MB of one-character lines: %.1f ms\n", doc ? ms : -1.0);
  return 0;
}
