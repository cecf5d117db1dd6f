// MediaWiki text read into a document.  The reader never fails: markup it
// does not recognise stays text.
#pragma once

#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::mediawiki {

class MediawikiReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

}  // namespace velto_readers::mediawiki
