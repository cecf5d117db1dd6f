// The EPUB reader on whole books: any bytes either fail with a container
// error or convert, and what converts renders through a writer
// the input picks.
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velto_fuzz::fuzz_text_reader("epub", data, size);
  return 0;
}
