// Documents written as Org text: filled paragraphs, headlines with property
// drawers, src and example blocks, greater blocks, drawers, lists with
// checkboxes and counters, pipe tables and numbered footnotes after the body.
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::org {

class OrgWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  bool body_ends_with_newline() const override { return true; }
};

}  // namespace velto_writers::org
