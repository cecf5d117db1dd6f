// Hostile MathML through the XML tree reader and to_tex at 1x, 10x and 100x
// its unit: milliseconds and peak resident memory per run, each run a child
// process so that its peak is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "velto-readers/src/mathml/xml_tree.hpp"
#include "velto-readers/src/xml/tree.hpp"

namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

std::string nested(std::string_view open, std::string_view close, std::size_t n) {
  return repeat(open, n) + "<mi>x</mi>" + repeat(close, n);
}

std::string cell_row(std::size_t cells) { return "<mtr>" + repeat("<mtd><mi>x</mi></mtd>", cells) + "</mtr>"; }

struct Input {
  const char* name;
  std::size_t unit;
  std::string (*make)(std::size_t n);
};

// Nesting is cut by the tree reader at 3,072 levels, rendering at 256, so
// the nested inputs repeat a nest 512 deep n times side by side.
const Input kInputs[] = {
    {"msqrt 512 deep (nests)", 10, [](std::size_t n) { return repeat(nested("<msqrt>", "</msqrt>", 512), n); }},
    {"mrow 512 deep (nests)", 10, [](std::size_t n) { return repeat(nested("<mrow>", "</mrow>", 512), n); }},
    {"opening fences (row)", 10'000, [](std::size_t n) { return repeat("<mo>(</mo>", n) + "<mi>x</mi>"; }},
    {"mtable wide (cells)", 1'000,
     [](std::size_t n) { return "<mtable>" + cell_row(n) + cell_row(1) + "</mtable>"; }},
    {"mtable long (rows of 2)", 1'000, [](std::size_t n) { return "<mtable>" + repeat(cell_row(2), n) + "</mtable>"; }},
    {"plain row (tokens)", 10'000,
     [](std::size_t n) { return repeat("<mi>x</mi><mo>+</mo><msup><mi>y</mi><mn>2</mn></msup>", n / 3); }},
};

void run_child(const Input& in, std::size_t n, int fd) {
  std::string text = "<math>" + in.make(n) + "</math>";
  auto t0 = std::chrono::steady_clock::now();
  auto root = velto_readers::xml::parse_tolerant(velto_core::as_bytes(text), 3072);
  std::string tex = velto_readers::mathml::to_tex(*root.descendant("math"));
  auto t1 = std::chrono::steady_clock::now();
  double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  (void)!write(fd, &ms, sizeof ms);
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("%-28s %22s %22s %22s\n", "input (unit)", "1x ms / MiB", "10x ms / MiB", "100x ms / MiB");
  for (const Input& in : kInputs) {
    std::printf("%-28s", in.name);
    for (std::size_t scale : {1, 10, 100}) {
      int fds[2];
      if (pipe(fds) != 0) return 1;
      pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        run_child(in, in.unit * scale, fds[1]);
        _exit(0);
      }
      close(fds[1]);
      double ms = -1;
      (void)!read(fds[0], &ms, sizeof ms);
      close(fds[0]);
      int status = 0;
      struct rusage usage {};
      wait4(pid, &status, 0, &usage);
      std::printf(" %13.1f / %6.1f", ms, usage.ru_maxrss / 1024.0);
    }
    std::printf("\n");
  }
}
