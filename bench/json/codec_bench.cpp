// Reads and writes one interchange-form file with the codec; prints the
// best of several runs as MB/s (1 MB = 10^6 bytes of JSON text).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "velto-ast/src/codec/codec.hpp"

// Loads the whole file before the clock starts, then in each run parses the text into a document
// and writes that document back as JSON. The clock reading between the two steps keeps their times
// apart, and each keeps its own minimum, so the two printed figures may come from different runs.
// A parse error ends the program at once with status 1.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: codec_bench FILE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  using clock = std::chrono::steady_clock;
  double best_read = 1e30, best_write = 1e30;
  std::size_t out_size = 0;
  for (int i = 0; i < runs; ++i) {
    auto t0 = clock::now();
    auto doc = velto_ast::codec::from_json(text);
    auto t1 = clock::now();
    if (!doc) {
      std::fprintf(stderr, "%s\n", doc.error().message().c_str());
      return 1;
    }
    auto out = velto_ast::codec::to_json(*doc);
    auto t2 = clock::now();
    out_size = out->size();
    best_read = std::min(best_read, std::chrono::duration<double>(t1 - t0).count());
    best_write = std::min(best_write, std::chrono::duration<double>(t2 - t1).count());
  }
  // Each speed uses its own text: the input size for reading, the size of the codec's output for
  // writing. 20,000,000 bytes read in 0.1 s print as 200.0.
  std::printf("codec_read_mb_s %.1f\ncodec_write_mb_s %.1f\n", text.size() / best_read / 1e6,
              out_size / best_write / 1e6);
  return 0;
}
