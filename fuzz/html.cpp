// The HTML reader through the pipeline, into every writer.  The first byte
// picks plain reading or raw mode (raw HTML kept, MathML in it).
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kSources[] = {"html", "html+raw_html"};
  if (size == 0) return 0;
  velto_fuzz::fuzz_text_reader(kSources[data[0] % std::size(kSources)], data + 1, size - 1);
  return 0;
}
