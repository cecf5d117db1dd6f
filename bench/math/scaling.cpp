// Hostile TeX formulas through each converter (to_inlines, to_mathml,
// to_omml, to_typst_labeled; given a name, only the converters it starts)
// at 1x, 10x and 100x their unit: milliseconds and peak
// resident memory per run.  Each run is a child process, so its peak is its
// own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "velto-writers/src/math/math.hpp"
#include "velto-writers/src/math/mathml/mathml.hpp"
#include "velto-writers/src/math/omml/omml.hpp"

namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Input {
  const char* name;
  std::size_t unit;
  // The formulas of one run: `count` of them are converted in turn.
  std::string (*make)(std::size_t n);
  bool separate = false;  // n separate formulas instead of one of size n
};

std::string plain(std::size_t n) { return repeat("x^2 + \\alpha_i - \\sin y ", n); }
std::string double_bars(std::size_t n) { return repeat("\\lVert x \\rVert ", n); }
std::string script_chain(std::size_t n) { return "x" + repeat("_a^b", n); }
std::string nested_groups(std::size_t n) {
  return repeat(std::string(64, '{') + "x" + std::string(64, '}'), n);
}
std::string nested_fences(std::size_t n) {
  return repeat(repeat("\\left(", 32) + "x" + repeat("\\right)", 32), n);
}
std::string nested_environments(std::size_t n) {
  return repeat(repeat("\\begin{pmatrix} a & ", 8) + "x" + repeat(" \\end{pmatrix}", 8), n);
}
std::string matrices(std::size_t n) {
  return repeat("\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix} ", n);
}
// Infix fractions in groups nested 64 deep: each level's operands move once
// more when its fraction is rewritten.
std::string nested_infix(std::size_t n) {
  return repeat(repeat("{a \\over ", 64) + "x" + repeat("}", 64), n);
}
std::string font_switches(std::size_t n) { return repeat("{\\rm a \\it b \\bf c} ", n); }
std::string layout_commands(std::size_t n) {
  return repeat("\\Large x\\kern1em y\\smash{z}\\textcolor{red}{w}\\colorbox{blue}{t} ", n);
}
// The most work the expansion limits allow in one formula: a macro that
// hands a long argument on to itself reads and writes it once per
// expansion, until the work limit ends expansion.
std::string worst_expansion(std::size_t) {
  return "\\newcommand{\\f}[1]{\\f{#1}}\\f{" + std::string(60'000, 'x') + "}";
}

const Input kInputs[] = {
    {"plain formula (bytes/24)", 4'000, plain},
    {"lVert..rVert pairs", 1'000, double_bars},
    {"script chain (pairs)", 1'000, script_chain},
    {"groups 64 deep", 100, nested_groups},
    {"left..right 32 deep", 100, nested_fences},
    {"pmatrix 2x2", 1'000, matrices},
    {"pmatrix 8 deep", 100, nested_environments},
    {"over 64 deep", 100, nested_infix},
    {"font switches (groups)", 1'000, font_switches},
    {"size, space, box commands", 1'000, layout_commands},
    {"worst expansion (formulas)", 1, worst_expansion, true},
};

struct Converter {
  const char* name;
  // Whether the formula gave a result.
  bool (*convert)(const std::string& tex);
};

const Converter kConverters[] = {
    {"to_inlines", [](const std::string& tex) { return velto_writers::math::to_inlines(tex).has_value(); }},
    {"to_mathml (display)",
     [](const std::string& tex) { return velto_writers::math::mathml::to_mathml(tex, true).has_value(); }},
    {"to_omml (display)",
     [](const std::string& tex) { return velto_writers::math::omml::to_omml(tex, true).has_value(); }},
    {"to_typst_labeled (display)",
     [](const std::string& tex) { return velto_writers::math::to_typst_labeled(tex, true).has_value(); }},
};

// Runs in a child; writes the milliseconds to `fd`.
void run_child(const Converter& conv, const Input& in, std::size_t n, int fd) {
  std::string tex = in.make(n);
  std::size_t count = in.separate ? n : 1;
  auto t0 = std::chrono::steady_clock::now();
  std::size_t made = 0;
  for (std::size_t i = 0; i < count; ++i) made += conv.convert(tex);
  auto t1 = std::chrono::steady_clock::now();
  double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  (void)made;
  (void)!write(fd, &ms, sizeof ms);
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view only = argc > 1 ? std::string_view(argv[1]) : std::string_view();
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  for (const Converter& conv : kConverters) {
    if (!std::string_view(conv.name).starts_with(only)) continue;
    std::printf("%s\n%-28s %22s %22s %22s\n", conv.name, "input (unit)", "1x ms / MiB", "10x ms / MiB",
                "100x ms / MiB");
    for (const Input& in : kInputs) {
      std::printf("%-28s", in.name);
      for (std::size_t scale : {1, 10, 100}) {
        int fds[2];
        if (pipe(fds) != 0) return 1;
        pid_t pid = fork();
        if (pid == 0) {
          close(fds[0]);
          run_child(conv, in, in.unit * scale, fds[1]);
          _exit(0);
        }
        close(fds[1]);
        double ms = -1;
        (void)!read(fds[0], &ms, sizeof ms);
        close(fds[0]);
        int status = 0;
        struct rusage usage {};
        wait4(pid, &status, 0, &usage);
        std::printf(" %12.1f / %7.1f", ms, usage.ru_maxrss / 1024.0);
      }
      std::printf("\n");
    }
  }
  return 0;
}
