// Times the inline parser on hostile inputs at 1x, 10x and 100x size, so
// that super-linear growth shows as a ratio well above 10 between steps.
#include <cstdlib>
#include <string>

#include "bench/markdown/scaling.hpp"

namespace {

using markdown_bench::Input;
using markdown_bench::repeat;
using velto_core::Extension;

std::string backtick_runs(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::string(1 + i % 50, '`') + "a";
  return out;
}

const Input kInputs[] = {
    {"[", [](std::size_t n) { return repeat("[", n); }},
    {"*a ", [](std::size_t n) { return repeat("*a ", n); }},
    {"alternating *_", [](std::size_t n) { return repeat("*_", n); }},
    {"backtick runs 1..50", backtick_runs},
    {"<a", [](std::size_t n) { return repeat("<a", n); }},
    {"<a x='", [](std::size_t n) { return repeat("<a x='", n); }},
    {"unclosed <!--", [](std::size_t n) { return repeat("<!--", n); }},
    {"unclosed <?", [](std::size_t n) { return repeat("<?", n); }},
    {"unclosed <![CDATA[", [](std::size_t n) { return repeat("<![CDATA[", n); }},
    {"unclosed ^[", [](std::size_t n) { return repeat("^[", n); }},
    {"nested links in images", [](std::size_t n) { return repeat("![", n) + "a" + repeat("](u)", n); }},
    {"nested notes", [](std::size_t n) { return repeat("^[", n) + "a" + repeat("]", n); }},
    {"nested emphasis", [](std::size_t n) { return repeat("*a ", n) + "x" + repeat(" b*", n); }},
    {"nested mark", [](std::size_t n) { return repeat("==a ", n) + "x" + repeat(" b==", n); }},
    {"nested spans", [](std::size_t n) { return repeat("[", n) + "a" + repeat("]{.c}", n); }},
    {"[a] with definitions", [](std::size_t n) { return repeat("[a] ", n) + "\n\n[b]: /u\n"; }},
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t base = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 500;
  velto_core::ReaderOptions options;
  for (Extension e : {Extension::InlineNotes, Extension::Mark, Extension::BracketedSpans, Extension::Smart,
                      Extension::Superscript, Extension::Strikeout}) {
    options.extensions.set(e);
  }
  return markdown_bench::run_scaling(kInputs, options, base);
}
