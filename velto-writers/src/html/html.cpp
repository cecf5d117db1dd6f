#include "velto-writers/src/html/html.hpp"

#include "velto-core/src/budget.hpp"
#include "velto-writers/src/html/render.hpp"
#include "velto-writers/src/html/templates.hpp"

namespace velto_writers::html {

namespace ast = velto_ast::ast;

std::string HtmlWriterBase::render(const ast::Blocks& blocks,
                                   const velto_core::WriterOptions& options,
                                   bool quote_text) const {
  bool katex = options.math.kind == velto_core::MathMethod::Kind::KaTeX;
  return render_with_flavor(blocks, xhtml_ ? HtmlFlavor::Xhtml1 : HtmlFlavor::Html5, options.wrap,
                            options.line_width(), katex, options.highlight.highlighter, quote_text);
}

velto_core::Result<std::string> HtmlWriterBase::render_document(
    const velto_core::Document& doc, const velto_core::WriterOptions& options) const {
  bool katex = options.math.kind == velto_core::MathMethod::Kind::KaTeX;
  return render_with_flavor(doc.blocks, xhtml_ ? HtmlFlavor::Xhtml1 : HtmlFlavor::Html5,
                            options.wrap, options.line_width(), katex, options.highlight.highlighter,
                            false, doc.text_runs);
}

std::optional<std::string_view> HtmlWriterBase::default_template() const {
  return xhtml_ ? templates::xhtml1() : templates::html5();
}

// The interface's default metadata rendering (a document of its own, inside
// its own budget scope, trailing line feeds removed), with quotes escaped.
velto_core::Result<std::string> HtmlWriterBase::render_meta_blocks(
    const ast::Blocks& blocks, const velto_core::WriterOptions& options) const {
  velto_core::Document doc;
  doc.blocks = blocks;
  return velto_core::budget::scope(doc, [&]() -> velto_core::Result<std::string> {
    return velto_core::trim_trailing_line_feeds(render(doc.blocks, options, true));
  });
}

velto_core::Result<std::string> HtmlWriterBase::render_meta_inlines(
    const ast::Inlines& inlines, const velto_core::WriterOptions& options) const {
  ast::Blocks blocks;
  blocks.push_back(ast::Plain{inlines});
  return render_meta_blocks(blocks, options);
}

}  // namespace velto_writers::html
