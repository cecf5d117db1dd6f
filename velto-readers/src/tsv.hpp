// Tab-separated text: the CSV splitter with a TAB delimiter and no quoting.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_readers::tsv {

class TsvReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::tsv
