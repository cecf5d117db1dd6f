// The ZIP reader: malformed archives fail with the container error, never
// crash; an archive that reads must read the same by name.
#include "fuzz/harness.hpp"
#include "velto-core/src/container/zip.hpp"

namespace zip = velto_core::container::zip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velto_core::ByteView input(data, size);
  auto entries = zip::read(input);
  auto map = zip::read_map(input);
  if (entries.has_value() != map.has_value()) velto_fuzz::fault("read and read_map disagree");
  if (!entries) return 0;
  // Of two entries with one name the later wins.
  for (const zip::ZipEntry& e : *entries) {
    auto found = map->find(e.name);
    if (found == map->end()) velto_fuzz::fault("an entry is missing from read_map");
  }
  if (!entries->empty() && map->at(entries->back().name) != entries->back().data)
    velto_fuzz::fault("the last entry of a name does not win");
  return 0;
}
