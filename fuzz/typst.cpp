// The Typst reader through the pipeline, into a writer the input picks.
//
// The target first moves into a fresh, empty temporary directory, so that
// no input reads the tree it runs in.  Each input is written there as
// "in.typ" before it is read, so that include, import and the data loaders
// (`#json("in.typ")`, ...) read the fuzzed bytes too (run.sh passes
// absolute corpus and artifact paths).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/harness.hpp"

namespace {

std::string& directory() {
  static std::string dir;
  return dir;
}

void remove_directory() {
  std::error_code ignored;
  std::filesystem::remove_all(directory(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string& dir = directory();
  dir = (std::filesystem::temp_directory_path() / "velto-fuzz-typst-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
  std::atexit(remove_directory);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen("in.typ", "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  velto_fuzz::fuzz_text_reader("typst", data, size);
  return 0;
}
