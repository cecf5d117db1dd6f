// man pages (roff with the man macros) read into a document.  The reader
// never fails: requests it does not know are dropped, with their arguments.
#pragma once

#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::man {

class ManReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::man
