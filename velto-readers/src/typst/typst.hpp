// Typst markup read into a document.  The reader never fails on what it
// reads: what it does not recognise stays text.
#pragma once

#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::typst {

class TypstReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

// The whole reading on the caller's stack; it fails only when evaluated code
// runs past the evaluation budget.
velto_core::Result<velto_ast::ast::Document> parse_document(std::string_view input,
                                                          const velto_core::ReaderOptions& options);

}  // namespace velto_readers::typst
