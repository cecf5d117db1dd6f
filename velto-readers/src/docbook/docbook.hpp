// DocBook 4 and 5 read into a document.  The reader never fails on
// malformed markup; only table padding past its bound is an error.
#pragma once

#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::docbook {

class DocbookReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(std::string_view input,
                                                     const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::docbook
