// The ODT reader: an OpenDocument text package to a document and its
// pictures.  Structure comes from paragraph, text and list styles; formula
// objects go through the MathML reader; the conversion runs on the
// deep-stack worker.
#pragma once

#include <functional>

#include "velto-core/src/interfaces.hpp"

namespace velto_readers::odt {

class OdtReader : public velto_core::BytesReader {
 public:
  velto_core::Result<velto_core::ReadOutput> read_media(
      velto_core::ByteView input, const velto_core::ReaderOptions& options) const override;
};

// What tests change about the run: a hook run on the worker before the
// conversion (to make the worker fail), or the calling thread instead of a
// worker, as when no thread can be started.
struct RunHooks {
  std::function<void()> on_worker;
  bool without_worker = false;
};

velto_core::Result<velto_core::ReadOutput> read_media_with(velto_core::ByteView input, const RunHooks& hooks);

}  // namespace velto_readers::odt
