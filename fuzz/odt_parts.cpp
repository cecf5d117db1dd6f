// The ODT converter itself: the input is cut at 0x01 bytes into content.xml,
// styles.xml, a formula object and a picture, packed into a stored archive,
// so mutations reach the conversion instead of the ZIP reader.
#include "fuzz/harness.hpp"
#include "velto-core/src/container/zip.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static constexpr std::string_view kNames[] = {"content.xml", "styles.xml", "Object 1/content.xml",
                                                "Pictures/a.png"};
  std::string_view rest = velto_fuzz::as_text(data, size);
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
  velto_fuzz::fuzz_text_reader("odt", bytes->data(), bytes->size());
  return 0;
}
