// The Beamer writer ("beamer"): a slide show of frames, written with the
// LaTeX writer's block, heading and inline rendering.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::beamer {

class BeamerWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_inlines(
      const velto_ast::ast::Inlines& inlines, const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_blocks(
      const velto_ast::ast::Blocks& blocks, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  velto_core::MetaVarStyle meta_var_style() const override { return velto_core::MetaVarStyle::Latex; }
  bool meta_blocks_as_inlines() const override { return false; }
  bool body_ends_with_newline() const override { return false; }
  bool template_builds_toc() const override { return true; }
  bool toc_link_anchors() const override { return true; }
  bool template_numbers_sections() const override { return true; }
  bool number_sections_in_document() const override { return false; }
};

// Whether a block or an inline holds code (a frame holding code is fragile).
bool block_contains_code(const velto_ast::ast::Block& block);
bool inline_contains_code(const velto_ast::ast::Inline& inline_);

}  // namespace velto_writers::beamer
