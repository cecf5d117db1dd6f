// The HTML writers: HTML5 for "html" and "html5", XHTML 1.0 for "html4".
#pragma once

#include "velto-core/src/interfaces.hpp"

namespace velto_writers::html {

class HtmlWriterBase : public velto_core::Writer {
 public:
  velto_core::Result<std::string> render_document(
      const velto_core::Document& doc, const velto_core::WriterOptions& options) const override;
  // Like the default, but double quotes in text are escaped too: the page
  // templates place metadata inside attribute values.
  velto_core::Result<std::string> render_meta_inlines(
      const velto_ast::ast::Inlines& inlines,
      const velto_core::WriterOptions& options) const override;
  velto_core::Result<std::string> render_meta_blocks(
      const velto_ast::ast::Blocks& blocks, const velto_core::WriterOptions& options) const override;
  // The body alone: no page, no numbered sections.
  std::unique_ptr<velto_core::StreamedBody> stream_body(
      const velto_core::WriterOptions& options) const override;
  std::optional<std::string_view> default_template() const override;
  velto_core::MetaVarStyle meta_var_style() const override { return velto_core::MetaVarStyle::Html; }
  bool number_sections_in_document() const override { return true; }

 protected:
  explicit HtmlWriterBase(bool xhtml) : xhtml_(xhtml) {}

 private:
  std::string render(const velto_ast::ast::Blocks& blocks, const velto_core::WriterOptions& options,
                     bool quote_text) const;
  bool xhtml_;
};

class HtmlWriter final : public HtmlWriterBase {
 public:
  HtmlWriter() : HtmlWriterBase(false) {}
};

class Html4Writer final : public HtmlWriterBase {
 public:
  Html4Writer() : HtmlWriterBase(true) {}
};

}  // namespace velto_writers::html
