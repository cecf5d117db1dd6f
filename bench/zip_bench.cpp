// The library's ZIP writer and reader on the benchmark corpus: deflate every
// part into one archive, then read every entry back.  Best of N runs.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "velto-core/src/container/zip.hpp"

using namespace velto_core;
using Clock = std::chrono::steady_clock;

// Takes the corpus directory and the number of runs. Exits with 2 when an argument is missing and
// 1 when a run fails or reads back different data.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string dir = argv[1];
  int runs = std::stoi(argv[2]);
  std::ifstream blob_file(dir + "/corpus.bin", std::ios::binary);
  Bytes blob((std::istreambuf_iterator<char>(blob_file)), std::istreambuf_iterator<char>());
  std::ifstream index(dir + "/corpus.txt");
  // The views point into `blob`, which must stay alive and unchanged while `parts` is used.
  std::vector<std::pair<std::string, ByteView>> parts;
  std::string name;
  std::size_t size, at = 0;
  while (index >> name >> size) {
    // The index holds only names and sizes, so its order must be that of the blob, and the sizes
    // must not add up to more than it holds. Sizes 10 and 5 give bytes 0-9 and 10-14.
    parts.emplace_back(name, ByteView(blob).subspan(at, size));
    at += size;
  }

  double best_write = 1e9, best_read = 1e9;
  std::size_t archive_size = 0;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    // A new archive for each run, because finish() is called on an rvalue and uses the archive up.
    container::zip::ZipArchive archive;
    for (const auto& [n, data] : parts)
      if (!archive.deflate(n, data)) return 1;
    auto bytes = std::move(archive).finish();
    auto t1 = Clock::now();
    auto back = container::zip::read(*bytes);
    auto t2 = Clock::now();
    if (!bytes || !back || back->size() != parts.size()) return 1;
    // Compared after the last clock reading, so checking costs no measured time. Entries must come
    // back in the order they were added.
    for (std::size_t i = 0; i < parts.size(); ++i)
      if ((*back)[i].name != parts[i].first ||
          !std::equal((*back)[i].data.begin(), (*back)[i].data.end(), parts[i].second.begin(),
                      parts[i].second.end()))
        return 1;
    archive_size = bytes->size();
    // The two minimums are kept apart, so the best write and the best read may come from different
    // runs.
    best_write = std::min(best_write, std::chrono::duration<double>(t1 - t0).count());
    best_read = std::min(best_read, std::chrono::duration<double>(t2 - t1).count());
  }
  // Both rates use the uncompressed size: 50 MB written in 0.5 s is 100 MB/s, however small the
  // archive.
  double mb = static_cast<double>(blob.size()) / 1e6;
  std::printf("velto zip       %5.1f MB -> %5.1f MB archive  write %6.1f MB/s  read %6.1f MB/s\n", mb,
              static_cast<double>(archive_size) / 1e6, mb / best_write, mb / best_read);
  return 0;
}
