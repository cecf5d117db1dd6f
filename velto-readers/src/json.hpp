// The JSON interchange form as an input format.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_readers::json {

class JsonReader final : public velto_core::Reader {
 public:
  // The options are not consulted.
  velto_core::Result<velto_core::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::json
