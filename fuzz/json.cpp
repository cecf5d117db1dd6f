// The JSON interchange form: whatever decodes must encode and decode again
// to the same document.
#include "fuzz/checks.hpp"
#include "velto-readers/src/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = velto_readers::json::JsonReader().read(velto_fuzz::as_text(data, size),
                                                    velto_core::ReaderOptions{});
  if (!doc) return 0;
  velto_fuzz::check_json_round_trip(*doc);
  return 0;
}
