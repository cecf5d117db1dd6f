// The ODT writer: one document to the bytes of an OpenDocument text package.
#pragma once

#include "velto-core/src/bytes.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_writers::odt {

velto_core::Result<velto_core::Bytes> write_odt(const velto_core::Document& doc,
                                                const velto_core::WriterOptions& options);

class OdtWriter : public velto_core::BytesWriter {
 public:
  velto_core::Result<velto_core::Bytes> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
};

}  // namespace velto_writers::odt
