// The LaTeX writer ("latex").
#pragma once

#include "velto-core/src/interfaces.hpp"
#include "velto-writers/src/latex/settings.hpp"

namespace velto_writers::latex {

// The settings of a write: the options' columns (72 when absent), wrap mode,
// `smart` extension and highlighting, in context `context`.
RenderSettings settings_from(const velto_core::WriterOptions& options, Context context);

class LatexWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  velto_core::MetaVarStyle meta_var_style() const override { return velto_core::MetaVarStyle::Latex; }
  bool meta_blocks_as_inlines() const override { return false; }
  bool body_ends_with_newline() const override { return false; }
  // The template's own \tableofcontents serves.
  bool template_builds_toc() const override { return true; }
  bool toc_link_anchors() const override { return true; }
  bool template_numbers_sections() const override { return true; }
  bool number_sections_in_document() const override { return false; }
};

// The default template (compiled in from velto-writers/data/templates).
std::string_view default_latex_template();

}  // namespace velto_writers::latex
