// The DOCX writer: one document to the bytes of a WordprocessingML package.
#pragma once

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-core/src/interfaces.hpp"

namespace velto_writers::docx {

class DocxWriter : public velto_core::BytesWriter {
 public:
  velto_core::Result<velto_core::Bytes> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
};

// The inlines a metadata value shows as text in the title block.
velto_ast::ast::Inlines meta_inlines(const velto_ast::ast::MetaValue& value);

}  // namespace velto_writers::docx
