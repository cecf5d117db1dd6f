// The Markdown reader under every dialect name (with its default extensions),
// through the pipeline, into a writer the input picks.  The first byte picks
// the name.
// The conversion to HTML, which may write each block as it is read, must
// give what writing the whole document read first gives.
#include "fuzz/checks.hpp"

namespace {

void check_streamed_html(std::string_view dialect, const std::uint8_t* data, std::size_t size) {
  const velto_core::ByteView input(data, size);
  auto streamed = velto::convert(dialect, "html5", input, velto_core::ReaderOptions{},
                                 velto_core::WriterOptions{});
  auto read = velto::read_document(dialect, input, velto_core::ReaderOptions{});
  if (!read) {
    if (streamed) velto_fuzz::fault("a conversion succeeded where its read fails");
    return;
  }
  auto whole = velto::render_body("html5", std::move(read->document), std::move(read->media),
                                  velto_core::WriterOptions{});
  if (streamed.has_value() != whole.has_value() || (streamed && *streamed != *whole))
    velto_fuzz::fault("the conversion to HTML differs from the whole document written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kDialects[] = {
      "commonmark",      "commonmark_x", "markdown",          "gfm",
      "markdown_strict", "markdown_mmd", "markdown_phpextra", "markdown_github",
  };
  if (size == 0) return 0;
  const std::string_view dialect = kDialects[data[0] % std::size(kDialects)];
  velto_fuzz::fuzz_text_reader(dialect, data + 1, size - 1);
  check_streamed_html(dialect, data + 1, size - 1);
  return 0;
}
