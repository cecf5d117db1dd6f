// OPML outlines read into a document: every outline a heading at its
// depth, followed by the blocks of its note read as Markdown.  The read
// fails only when a note's Markdown cannot be read.
#pragma once

#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_readers::opml {

class OpmlReader : public velto_core::Reader {
 public:
  velto_core::Result<velto_ast::ast::Document> read(
      std::string_view input, const velto_core::ReaderOptions& options) const override;
};

// The inlines of a head field: words, and a space or soft break for each
// run of white space, kept at both ends.
velto_ast::ast::Inlines tokenize_meta(std::string_view text);

}  // namespace velto_readers::opml
