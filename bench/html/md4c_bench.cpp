// md4c's HTML renderer on a Markdown file, timed in the process like
// html_bench: the far anchor of the Markdown to HTML figures, as it builds
// no tree.  Prints the best of several runs as MB/s of input.
//   md4c_bench FILE [RUNS] [commonmark|gfm]
#include <md4c-html.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/html/input.hpp"

namespace {

void append(const MD_CHAR* text, MD_SIZE size, void* out) {
  static_cast<std::string*>(out)->append(text, size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: md4c_bench FILE [RUNS] [commonmark|gfm]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string dialect = argc > 3 ? argv[3] : "commonmark";
  const unsigned flags = dialect == "gfm" ? MD_DIALECT_GITHUB : MD_DIALECT_COMMONMARK;
  const std::string text = velto_bench::read_file(argv[1]);
  double best = 1e30;
  std::size_t out_size = 0;
  for (int i = 0; i < std::max(runs, 1); ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::string out;
    if (md_html(text.data(), static_cast<MD_SIZE>(text.size()), append, &out, flags, 0) != 0)
      return 1;
    out_size = out.size();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("convert_mb_s %.1f\noutput_mb %.1f\n", text.size() / best / 1e6, out_size / 1e6);
  return 0;
}
