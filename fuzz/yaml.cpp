// The YAML subset: metadata blocks, whole data files and number scalars.
#include "fuzz/harness.hpp"
#include "velto-readers/src/yaml/yaml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = velto_fuzz::as_text(data, size);
  (void)velto_readers::yaml::parse(text);
  (void)velto_readers::yaml::parse_document(text);
  if (size < 64) (void)velto_readers::yaml::canonicalize_number(text);
  return 0;
}
