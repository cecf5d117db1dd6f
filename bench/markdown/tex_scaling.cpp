// Times the raw TeX, backslash math and short script recognisers of the
// inline parser on hostile paragraphs at 1x, 10x and 100x size; linear work
// shows as a ratio of about 10 between steps.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "velto-core/src/options.hpp"
#include "velto-readers/src/commonmark/mod.hpp"

namespace {

using velto_core::Extension;

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Writes the same fresh name twice per round, after `before` and after `after`, and closes the
// second with a brace. With "\end{" and "}\begin{", round 0 gives "\end{n0}\begin{n0} ": the only
// end marker for a name stands before its begin, so a search forward from the begin finds none.
std::string numbered(std::string_view before, std::string_view after, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = "n" + std::to_string(i);
    out += std::string(before) + name + std::string(after) + name + "} ";
  }
  return out;
}

struct Input {
  const char* name;
  std::string (*make)(std::size_t n);
};

// Each maker takes the number of units, not bytes. The lambdas capture nothing, which lets them
// convert to the plain function pointer in Input.
const Input kInputs[] = {
    {"unclosed \\begin{x}", [](std::size_t n) { return repeat("\\begin{x} ", n); }},
    {"\\begin{x}... one \\end{x}", [](std::size_t n) { return repeat("\\begin{x} ", n) + "\\end{x}"; }},
    {"distinct names, end first",
     [](std::size_t n) { return numbered("\\end{", "}\\begin{", n); }},
    {"nested end-marker names",
     [](std::size_t n) { return repeat("\\end{", n) + repeat("}", n) + " \\begin{x}"; }},
    {"\\emph{ ... one }", [](std::size_t n) { return repeat("\\emph{ ", n) + "}"; }},
    {"\\cite[ ... one ]", [](std::size_t n) { return repeat("\\cite[ ", n) + "]"; }},
    {"unclosed \\(", [](std::size_t n) { return repeat("\\(a ", n); }},
    {"unclosed \\\\[", [](std::size_t n) { return repeat("\\\\[a ", n); }},
    {"one word of a^", [](std::size_t n) { return repeat("a^", n); }},
    {"one word of ~a", [](std::size_t n) { return repeat("~a", n); }},
};

}  // namespace

int main(int argc, char** argv) {
  // Without buffering, a label appears before its reads start, so a slow or crashing input can be
  // told from the output.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  // The optional argument sets the 1x count; an argument with no leading number gives 0.
  std::size_t base = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
  velto_core::ReaderOptions options;
  // The extensions stay on for all inputs, so each text also passes the recognisers it is not
  // aimed at.
  for (Extension e : {Extension::RawTex, Extension::TexMathSingleBackslash, Extension::TexMathDoubleBackslash,
                      Extension::Superscript, Extension::Subscript, Extension::ShortSubsuperscripts}) {
    options.extensions.set(e);
  }
  velto_readers::commonmark::CommonmarkReader reader;
  std::printf("%-30s %10s %10s %10s\n", "input", "1x (ms)", "10x (ms)", "100x (ms)");
  for (const Input& in : kInputs) {
    std::printf("%-30s", in.name);
    for (std::size_t scale : {base, base * 10, base * 100}) {
      std::string text = in.make(scale);
      // The clock starts after the text is made and stops before the result is tested; the
      // document is destroyed at the end of the loop body, outside the measured span.
      auto t0 = std::chrono::steady_clock::now();
      auto doc = reader.read(text, options);
      auto t1 = std::chrono::steady_clock::now();
      if (!doc) return 1;
      std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("\n");
  }
}
