// The JSON interchange form as an output format: one line of compact JSON.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::json {

class JsonWriter final : public velto_core::Writer {
 public:
  // The options are ignored: a document always gives the same bytes.
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
};

}  // namespace velto_writers::json
