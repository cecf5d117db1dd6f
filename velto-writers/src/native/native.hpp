// The native form as an output format: the document model as constructor
// applications that the native reader reads back, laid out within 72
// columns (60 beyond a line's indentation).  No writer option applies.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::native {

class NativeWriter final : public velto_core::Writer {
 public:
  // The block list, with no line break at its end; metadata is not written.
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  // The whole `Rizozi` value with its metadata and a final line break,
  // which stands for any template.
  velto_core::Result<std::optional<std::string>> standalone_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
};

}  // namespace velto_writers::native
