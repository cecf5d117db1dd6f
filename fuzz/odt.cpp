// The ODT reader on whole packages, through the pipeline, into a writer the input picks.
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velto_fuzz::fuzz_text_reader("odt", data, size);
  return 0;
}
