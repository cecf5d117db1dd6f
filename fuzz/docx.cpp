// The DOCX reader on whole packages: any bytes either fail with the ZIP
// reader's error or convert, and what converts renders through a writer the
// input picks.
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velto_fuzz::fuzz_text_reader("docx", data, size);
  return 0;
}
