// Times the Markdown reader on citation-heavy inputs at 1x, 10x and 100x
// size (Markdown mode, citations on): a ratio well above 10 between steps
// shows super-linear growth.
#include <cstdlib>
#include <string>

#include "bench/markdown/scaling.hpp"

namespace {

using markdown_bench::Input;
using markdown_bench::repeat;

// Each group's suffix holds the next group: re-parsing affixes without the
// cache and the allowance doubles the work with every level.
std::string nested_groups(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += "[@k" + std::to_string(i) + " ";
  return out + "x" + std::string(n, ']');
}

std::string backticks_in_group(std::size_t n) {
  std::string out = "[@a ";
  for (std::size_t i = 1; i <= n; ++i) out += std::string(1 + i % 500, '`') + " ";
  return out + "]";
}

const Input kInputs[] = {
    {"flat groups", [](std::size_t n) { return repeat("[see @doe, p. 3; -@roe] ", n); }},
    {"author in text", [](std::size_t n) { return repeat("@doe ", n); }},
    {"nested groups", nested_groups},
    {"nested brackets, key inside", [](std::size_t n) { return std::string(n, '[') + "@a" + std::string(n, ']'); }},
    // Every bracket's content ends in a blank segment, so none is a group
    // and none is charged to the shared allowance.
    {"nested blank last segments", [](std::size_t n) { return std::string(n, '[') + "@a" + repeat("; ]", n); }},
    {"unclosed groups", [](std::size_t n) { return repeat("[@a ", n); }},
    {"backtick runs in a group", backticks_in_group},
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t base = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
  velto_core::ReaderOptions options;
  options.extensions.set(velto_core::Extension::Citations);
  options.greedy_paragraphs = true;
  return markdown_bench::run_scaling(kInputs, options, base);
}
