// Plain text as an output format: filled paragraphs, indented lists, quotes
// and code, "~~" strikeout, Unicode scripts, notes gathered at the end and
// tables in simple, multiline or grid form.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::plain {

class PlainWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  // A non-empty body gets two line feeds before it fills the template.
  bool body_ends_with_newline() const override { return true; }
};

}  // namespace velto_writers::plain
