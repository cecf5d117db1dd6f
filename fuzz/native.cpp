// The native form through the pipeline into a writer the input picks; and
// the native writer's output, as a block list and in the standalone form, must read
// back to the same document unless the write ran out of budget.
#include "fuzz/checks.hpp"
#include "velto-readers/src/native/native.hpp"
#include "velto-writers/src/native/native.hpp"

namespace {

void check_reads_back(const velto_core::Result<std::string>& text,
                      const velto_core::Document& doc, bool whole) {
  if (!text) {
    if (text.error().kind() == velto_core::Error::Kind::OutputTooLarge) return;
    velto_fuzz::fault("the native writer failed with another error than the budget's");
  }
  auto back = velto_readers::native::NativeReader().read(*text, velto_core::ReaderOptions{});
  if (!back) velto_fuzz::fault("the native writer's output does not read back");
  velto_core::Document blocks_only;
  if (!whole) blocks_only.blocks = doc.blocks;
  if (!velto_fuzz::same_document(*back, whole ? doc : blocks_only))
    velto_fuzz::fault("the native form does not read back to the same document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velto_fuzz::fuzz_text_reader("native", data, size);

  // Through the pipeline, which hands text readers valid UTF-8 only.
  auto read = velto::read_document("native", velto_core::ByteView(data, size),
                                   velto_core::ReaderOptions{});
  if (!read) return 0;
  const velto_core::Document* doc = &read->document;
  const velto_writers::native::NativeWriter writer;
  const velto_core::WriterOptions options;
  check_reads_back(writer.write(*doc, options), *doc, false);
  // The standalone form always has a text of its own.
  auto whole = writer.standalone_document(*doc, options);
  if (!whole) {
    check_reads_back(std::unexpected(std::move(whole.error())), *doc, true);
  } else {
    check_reads_back(std::move(*whole).value_or(""), *doc, true);
  }
  return 0;
}
