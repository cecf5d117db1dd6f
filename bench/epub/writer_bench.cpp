// The EPUB 3 writer alone on a document read once: reads FILE with a reader
// (rst by default) into the model, then times the writer on copies of it
// (making a copy is not timed).  Prints the best of RUNS, the book's size
// and the process' peak resident size (the model held included).
//   epub_writer_bench FILE [RUNS [FROM [OUT_FILE]]]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "velto-core/src/bytes.hpp"
#include "velto/src/convert.hpp"

using clock_type = std::chrono::steady_clock;

namespace {

long peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [RUNS [FROM [OUT_FILE]]]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  const int runs = std::max(1, argc > 2 ? std::atoi(argv[2]) : 3);
  const std::string from = argc > 3 ? argv[3] : "rst";
  auto read = velto::read_document(from, velto_core::as_bytes(text), velto_core::ReaderOptions{});
  if (!read) {
    std::fprintf(stderr, "%s\n", read.error().message().c_str());
    return 1;
  }
  double best = 1e30;
  velto_core::Bytes book;
  for (int i = 0; i < runs; ++i) {
    velto_core::ReadOutput copy = *read;
    const auto t0 = clock_type::now();
    auto out = velto::render_body("epub3", std::move(copy.document), std::move(copy.media),
                                  velto_core::WriterOptions{});
    best = std::min(best, std::chrono::duration<double>(clock_type::now() - t0).count());
    if (!out) {
      std::fprintf(stderr, "%s\n", out.error().message().c_str());
      return 1;
    }
    book = std::get<velto_core::Bytes>(std::move(*out));
  }
  std::printf("write_s %.4f\nbook_bytes %zu\npeak_kb %ld\n", best, book.size(), peak_kb());
  if (argc > 4) {
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(book.data()), static_cast<std::streamsize>(book.size()));
  }
  return 0;
}
