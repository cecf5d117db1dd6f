// The reveal.js writer: a document as the sections of a slide deck.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::revealjs {

class RevealjsWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  // Metadata is rendered as by the HTML5 writer.
  velto_core::Result<std::string> render_meta_inlines(
      const velto_ast::ast::Inlines& inlines,
      const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_blocks(
      const velto_ast::ast::Blocks& blocks, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  velto_core::MetaVarStyle meta_var_style() const override { return velto_core::MetaVarStyle::Html; }
};

}  // namespace velto_writers::revealjs
