// Documents written as Typst markup: headings with labels, filled
// paragraphs, lists and enumerations, raw blocks, quotes, figures, tables as
// centred figures, footnotes in place and math through the TeX engine.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::typst {

class TypstWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  bool body_ends_with_newline() const override { return true; }
  // The template writes its own outline and heading numbering.
  bool template_builds_toc() const override { return true; }
  bool template_numbers_sections() const override { return true; }
};

}  // namespace velto_writers::typst
