// The Markdown reader under every dialect name (with its default extensions),
// through the pipeline, into every writer.  The first byte picks the name.
#include "fuzz/harness.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kDialects[] = {
      "commonmark",      "commonmark_x", "markdown",          "gfm",
      "markdown_strict", "markdown_mmd", "markdown_phpextra", "markdown_github",
  };
  if (size == 0) return 0;
  velto_fuzz::fuzz_text_reader(kDialects[data[0] % std::size(kDialects)], data + 1, size - 1);
  return 0;
}
