// The reStructuredText reader through the pipeline, into every writer.  The
// first byte picks the extension set.
#include "fuzz/harness.hpp"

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
