// The DOCX converter itself: the input is cut at 0x01 bytes into the main
// document, styles, numbering, footnotes, relationships and one picture
// part, packed into a stored
// archive, so mutations reach the conversion instead of the ZIP reader.
// The first byte picks the extensions.
#include "fuzz/harness.hpp"
#include "velto-core/src/container/zip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kNames[] = {
      "word/document.xml", "word/styles.xml", "word/numbering.xml", "word/footnotes.xml",
      "word/_rels/document.xml.rels", "word/media/a.png"};
  static constexpr std::string_view kFormats[] = {
      "docx", "docx+styles", "docx+empty_paragraphs+ascii_identifiers", "docx+gfm_auto_identifiers"};
  if (size == 0) return 0;
  std::string_view format = kFormats[data[0] % std::size(kFormats)];
  std::string_view rest = velto_fuzz::as_text(data + 1, size - 1);
  velto_core::container::zip::ZipArchive archive;
  for (std::string_view name : kNames) {
    std::size_t cut = rest.find('\x01');
    std::string_view part = rest.substr(0, cut);
    if (!archive.store(name, velto_core::as_bytes(part))) return 0;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  auto bytes = std::move(archive).finish();
  if (!bytes) return 0;
  velto_fuzz::fuzz_text_reader(format, bytes->data(), bytes->size());
  return 0;
}
