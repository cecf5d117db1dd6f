// The AsciiDoc writer ("asciidoc").
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::asciidoc {

class AsciidocWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  bool body_ends_with_newline() const override { return true; }
  // The template asks the AsciiDoc processor for the table of contents.
  bool template_builds_toc() const override { return true; }
};

// The default template (compiled in from velto-writers/data/templates).
std::string_view default_asciidoc_template();

}  // namespace velto_writers::asciidoc
