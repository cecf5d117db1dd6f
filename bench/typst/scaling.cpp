// Times the Typst reader on hostile inputs at 1x, 10x and 100x size: a
// ratio well above 10 between steps shows super-linear growth.
//   sh bench/typst/run.sh [BASE]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "velto-readers/src/typst/typst.hpp"

namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string indented_items(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::string(i % 1000, ' ') + "- x\n";
  return out;
}

std::string mixed_markers(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(i * 7 % 3 == 0 ? '_' : '*');
  return out;
}

// "k0: 0, k1: 0, ..." with n distinct names.
std::string named_list(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += (i ? ", k" : "k") + std::to_string(i) + ": 0";
  return out;
}

struct Input {
  const char* name;
  std::string (*make)(std::size_t n);
};

// Counts are of the repeated unit at 1x.
const Input kInputs[] = {
    {"\"- \" on one line", [](std::size_t n) { return repeat("- ", n); }},
    {"items indented one more each", [](std::size_t n) { return indented_items(n / 100); }},
    {"mixed \"*\" and \"_\"", [](std::size_t n) { return mixed_markers(n); }},
    {"unmatched \"@a[\"", [](std::size_t n) { return repeat("@a[", n); }},
    {"quote and unmatched \"@a[\"", [](std::size_t n) { return repeat("\"@a[", n); }},
    {"unmatched \"<a\"", [](std::size_t n) { return repeat("<a", n); }},
    {"unclosed raw span", [](std::size_t n) { return "`" + repeat("x *y* ", n); }},
    {"unclosed block comment", [](std::size_t n) { return "/*" + repeat("x ", n); }},
    {"escaped \"$\" after a \"$\"", [](std::size_t n) { return repeat("$\\", n); }},
    {"labels closing a heading", [](std::size_t n) { return "= A" + repeat(" <a>", n); }},
    {"one long line", [](std::size_t n) { return repeat("word *s* _e_ ", n); }},
    {"dictionary of distinct keys", [](std::size_t n) { return "#let d = (" + named_list(n) + ")\n#d.k0"; }},
    {"call naming every parameter", [](std::size_t n) {
       return "#let f(" + named_list(n) + ") = 1\n#f(" + named_list(n) + ")";
     }},
};

// Code that runs away, after a paragraph of padding that sets the
// evaluation budget: each read fails, in time linear in the padding.
std::string padded(std::string_view code, std::size_t n) { return repeat("word ", n) + "\n\n" + std::string(code); }

const Input kRunaway[] = {
    {"nested loops", [](std::size_t n) {
       return padded("#let s = \"x\" * 1048576\n#for i in s { for j in s { } }", n);
     }},
    {"twice-recursive function", [](std::size_t n) { return padded("#let f(n) = f(n) + f(n)\n#f(1)", n); }},
    {"doubled repetition", [](std::size_t n) { return padded("#((\"x\" * 1048576) * 1048576)", n); }},
    {"eval in a loop", [](std::size_t n) {
       return padded("#let i = 0\n#while i < 1048576 { i += 1; eval(\"1 + 1\") }", n);
     }},
};

// A loop of 1,000,000 iterations that never touches a large binding beside
// it: the time stays the same as the binding grows (100 KB to 10 MB at the
// default count).  The
// padding gives the budget for the loop.
std::string loop_beside(std::size_t n) {
  return padded("#let big = (\"x\" * 10) * " + std::to_string(n) +
                    "\n#let i = 0\n#while i < 1000000 { i += 1 }\n#i",
                400000);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t base = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10000;
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  velto_readers::typst::TypstReader reader;
  std::printf("%-30s %10s %10s %10s\n", "input", "1x (ms)", "10x (ms)", "100x (ms)");
  for (const Input& in : kInputs) {
    std::printf("%-30s", in.name);
    for (std::size_t scale : {base, base * 10, base * 100}) {
      std::string text = in.make(scale);
      auto t0 = std::chrono::steady_clock::now();
      auto doc = reader.read(text, {});
      auto t1 = std::chrono::steady_clock::now();
      if (!doc) return 1;
      std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("\n");
  }
  std::printf("\n%-30s %10s %10s %10s\n", "runaway code (to the error)", "1x (ms)", "10x (ms)", "100x (ms)");
  for (const Input& in : kRunaway) {
    std::printf("%-30s", in.name);
    for (std::size_t scale : {base, base * 10, base * 100}) {
      std::string text = in.make(scale);
      auto t0 = std::chrono::steady_clock::now();
      auto doc = reader.read(text, {});
      auto t1 = std::chrono::steady_clock::now();
      if (doc) return 1;
      std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("\n");
  }
  std::printf("\n%-30s %9zuB %9zuB %9zuB\n", "loop beside a bound string", base * 10, base * 100, base * 1000);
  std::printf("%-30s", "1,000,000 iterations (ms)");
  for (std::size_t scale : {base, base * 10, base * 100}) {
    std::string text = loop_beside(scale);
    auto t0 = std::chrono::steady_clock::now();
    auto doc = reader.read(text, {});
    auto t1 = std::chrono::steady_clock::now();
    if (!doc) return 1;
    std::printf(" %10.1f", std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::printf("\n");
  return 0;
}
