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

namespace {

// The body written block by block as a reader hands the blocks over; each
// is dropped once written.  The HTML writers charge nothing to the output
// budget but for cells that row spans cover, which no reader that hands its
// blocks over makes.
class StreamedHtml final : public velto_core::StreamedBody {
 public:
  StreamedHtml(HtmlFlavor flavor, const velto_core::WriterOptions& options)
      : flavor_(flavor),
        katex_(options.math.kind == velto_core::MathMethod::Kind::KaTeX),
        highlighter_(options.highlight.highlighter),
        wrap_(options.wrap),
        columns_(options.line_width()) {}

  void take(ast::Block block) override { body_->add(block); }
  velto_core::Result<std::string> finish() override {
    return std::move(*body_).finish(wrap_, columns_);
  }

 private:
  void start(const velto_core::Document& head, std::size_t expected_blocks) override {
    body_.emplace(flavor_, katex_, std::move(highlighter_), false, head.text_runs,
                  expected_blocks);
  }

  HtmlFlavor flavor_;
  bool katex_;
  std::shared_ptr<velto_core::Highlighter> highlighter_;
  velto_core::WrapMode wrap_;
  std::size_t columns_;
  std::optional<BodyWriter> body_;
};

}  // namespace

std::unique_ptr<velto_core::StreamedBody> HtmlWriterBase::stream_body(
    const velto_core::WriterOptions& options) const {
  if (options.standalone || options.template_text != nullptr || options.number_sections)
    return nullptr;
  return std::make_unique<StreamedHtml>(xhtml_ ? HtmlFlavor::Xhtml1 : HtmlFlavor::Html5, options);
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
