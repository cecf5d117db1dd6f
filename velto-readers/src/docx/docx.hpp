// The DOCX reader: a WordprocessingML package to a document.  Structure is
// recovered from paragraph and character style names, numbering
// definitions and notes; the conversion runs on the deep-stack worker.
#pragma once

#include <functional>

#include "velto-core/src/interfaces.hpp"

namespace velto_readers::docx {

class DocxReader : public velto_core::BytesReader {
 public:
  velto_core::Result<velto_core::ReadOutput> read_media(
      velto_core::ByteView input, const velto_core::ReaderOptions& options) const override;
};

// `read_media` with a hook run on the worker before the conversion, so
// tests can make the worker fail.
velto_core::Result<velto_core::ReadOutput> read_media_with_hook(
    velto_core::ByteView input, const velto_core::ReaderOptions& options,
    const std::function<void()>& on_worker);

}  // namespace velto_readers::docx
