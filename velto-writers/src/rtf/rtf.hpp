// The Rich Text Format writer ("rtf").  Every paragraph is a group of its
// own carrying its full formatting; a standalone document is the body in
// the default template, which declares the fonts and colours used.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::rtf {

class RtfWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_inlines(
      const velto_ast::ast::Inlines& inlines, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
};

// The default template (compiled in from velto-writers/data/templates).
std::string_view default_rtf_template();

}  // namespace velto_writers::rtf
