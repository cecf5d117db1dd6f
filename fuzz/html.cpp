// The HTML reader through the pipeline, into a writer the input picks.  The first byte
// picks plain reading, raw mode (raw HTML kept, MathML in it) or the text-run
// extensions.
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kSources[] = {
      "html", "html+raw_html",
      "html+smart+tex_math_dollars+tex_math_single_backslash+tex_math_double_backslash"};
  if (size == 0) return 0;
  velto_fuzz::fuzz_text_reader(kSources[data[0] % std::size(kSources)], data + 1, size - 1);
  return 0;
}
