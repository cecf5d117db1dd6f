// Note entries and references, and blocks written in one fixed style.
#include <variant>

#include "velto-writers/src/docx/document.hpp"

namespace velto_writers::docx::document::figures {

Element footnote_reference_run(std::uint32_t id, const RunProps& props) {
  return runs::run_with_props(props.with_style("FootnoteReference"))
      .child(Element("w:footnoteReference").attr("w:id", std::to_string(id)));
}

Element footnote_marker_run() {
  return Element("w:r")
      .child(Element("w:rPr").child(Element("w:rStyle").attr("w:val", "FootnoteReference")))
      .child(Element("w:footnoteRef"));
}

Element render_footnote_entry(std::uint32_t id, const ast::Blocks& blocks, DocxContext& cx) {
  Element note = Element("w:footnote").attr("w:id", std::to_string(id));
  std::size_t rest = 0;
  const ast::Inlines* first = nullptr;
  if (!blocks.empty()) {
    if (const auto* p = std::get_if<ast::Plain>(&blocks[0])) first = &p->content;
    else if (const auto* q = std::get_if<ast::Para>(&blocks[0])) first = &q->content;
  }
  Element p("w:p");
  p.push(paragraph_props("FootnoteText", std::nullopt, std::nullopt));
  p.push(footnote_marker_run());
  if (first) {
    p.push(runs::text_run(RunProps{}, " "));
    runs::render_runs(std::span<const ast::Inline>(*first), RunProps{}, cx, p);
    rest = 1;
  }
  note.push(std::move(p));
  for (std::size_t i = rest; i < blocks.size(); ++i) render_styled_block(blocks[i], note, cx, "FootnoteText");
  return note;
}

void render_styled_block(const ast::Block& block, Element& parent, DocxContext& cx,
                         std::string_view style) {
  const ast::Inlines* text = nullptr;
  const bool para = std::holds_alternative<ast::Para>(block);
  if (const auto* p = std::get_if<ast::Plain>(&block)) text = &p->content;
  else if (const auto* q = std::get_if<ast::Para>(&block)) text = &q->content;
  if (!text) {
    FlowStyles styles{std::string(style), std::string(style), std::nullopt};
    render_flow(block, parent, cx, styles);
    return;
  }
  if (para && has_display_equation(*text)) {
    styled_flow_with_display(style, std::nullopt, *text, cx, parent);
    return;
  }
  if (!text->empty() || cx.keep_empty_paragraphs) parent.push(paragraph(style, *text, cx));
}

}  // namespace velto_writers::docx::document::figures
