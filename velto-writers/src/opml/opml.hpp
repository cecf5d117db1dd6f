// Documents written as OPML 2.0 outlines: one outline per header, nested
// by level, its text one line of HTML and its note the Markdown of the
// blocks up to the next header.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::opml {

class OpmlWriter final : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(const velto_core::Document& doc,
                                                  const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_inlines(const velto_ast::ast::Inlines& inlines,
                                                      const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_blocks(const velto_ast::ast::Blocks& blocks,
                                                     const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
};

}  // namespace velto_writers::opml
