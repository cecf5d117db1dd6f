// The reStructuredText writer ("rst").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::rst {

class RstWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  velto_core::Result<std::optional<std::string>> title_block(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  bool body_ends_with_newline() const override { return true; }
  // The template asks the reader for the contents and the section numbers.
  bool template_builds_toc() const override { return true; }
  bool template_numbers_sections() const override { return true; }
};

// A metadata value as one line of inline markup, or nothing.
std::optional<std::string> title_line(const velto_ast::ast::MetaValue* value);

// The default template (compiled in from velto-writers/data/templates).
std::string_view default_rst_template();

}  // namespace velto_writers::rst
