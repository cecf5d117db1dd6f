// The Rich Text Format reader ("rtf").  Bytes are read as UTF-8 when they
// are valid UTF-8, else one character per byte; hexadecimal escapes are in
// code page 1252.  The reader never fails.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_readers::rtf {

class RtfReader final : public velto_core::BytesReader {
 public:
  velto_core::Result<velto_core::ReadOutput> read_media(velto_core::ByteView input,
                                                        const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::rtf
