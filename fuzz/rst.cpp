// The reStructuredText reader through the pipeline, into a writer the input picks.  The
// first byte picks the extension set.
//
// The target first moves into a fresh temporary directory that holds one
// small file including itself, so "include" is exercised and can read
// nothing else (run.sh passes absolute corpus and artifact paths).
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
  dir = (std::filesystem::temp_directory_path() / "velto-fuzz-rst-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) std::abort();
  std::atexit(remove_directory);
  std::FILE* file = std::fopen("self.rst", "w");
  if (file == nullptr) std::abort();
  std::fputs("Self *included*.\n\n.. include:: self.rst\n", file);
  std::fclose(file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kNames[] = {
      "rst",
      "rst+smart",
      "rst+smart+gfm_auto_identifiers+ascii_identifiers",
  };
  if (size == 0) return 0;
  velto_fuzz::fuzz_text_reader(kNames[data[0] % std::size(kNames)], data + 1, size - 1);
  return 0;
}
