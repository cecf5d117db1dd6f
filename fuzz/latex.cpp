// The LaTeX reader through the pipeline, into every writer.  The first byte
// picks the source: plain, with raw TeX kept, or with macros left unexpanded.
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kSources[] = {"latex", "latex+raw_tex", "latex-latex_macros"};
  if (size == 0) return 0;
  velto_fuzz::fuzz_text_reader(kSources[data[0] % std::size(kSources)], data + 1, size - 1);
  return 0;
}
