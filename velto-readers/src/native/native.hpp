// The native form as an input format: the document model written as
// constructor applications, read strictly.  Accepted at the top: a whole
// document (`Rizozi`), a block list, one block, an inline list or one
// inline.  Every failure is an I/O error naming the first token that could
// not be placed.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_readers::native {

class NativeReader final : public velto_core::Reader {
 public:
  // The options are not consulted.
  velto_core::Result<velto_core::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::native
