// Note entries and references, and blocks written in one fixed style.
#include <variant>

#include "velto-writers/src/docx/document.hpp"

namespace velto_writers::docx::document::figures {

// The id is the link to the note: it must equal the one render_footnote_entry puts on the
// w:footnote element.
Element footnote_reference_run(std::uint32_t id, const RunProps& props) {
  return runs::run_with_props(props.with_style("FootnoteReference"))
      .child(Element("w:footnoteReference").attr("w:id", std::to_string(id)));
}

// The mark inside the note itself, which shows the note's own number; it carries no id because the
// enclosing w:footnote has it.
Element footnote_marker_run() {
  return Element("w:r")
      .child(Element("w:rPr").child(Element("w:rStyle").attr("w:val", "FootnoteReference")))
      .child(Element("w:footnoteRef"));
}

// The first paragraph is written whatever the blocks are, because it carries the marker. A leading
// Plain or Para shares that paragraph; with a list first, or no blocks, the marker stands alone
// and the loop starts at block 0.
Element render_footnote_entry(std::uint32_t id, const ast::Blocks& blocks, DocxContext& cx) {
  cx.in_entry = true;
  // Clears the flag on each way out, an exception included, so that later rendering is not taken
  // for part of an entry.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{cx.in_entry};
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

namespace {

struct Kind {
  std::string_view prefix;
  std::string_view label;
  std::string_view instruction;
};

Kind kind_of(CaptionKind kind) {
  if (kind == CaptionKind::Figure) return {"ref_fig", "Figure", "SEQ Figure \\* ARABIC "};
  return {"table", "Table", "SEQ Table \\* ARABIC "};
}

const ast::Inlines* text_of(const ast::Block& block) {
  if (const auto* p = std::get_if<ast::Plain>(&block)) return &p->content;
  if (const auto* q = std::get_if<ast::Para>(&block)) return &q->content;
  return nullptr;
}

}  // namespace

// A numbered caption needs native numbering and a first block with text; otherwise the blocks are
// written plainly in the given style and no counter moves.
void render_caption(const ast::Blocks& caption, Element& parent, DocxContext& cx, std::string_view style,
                    CaptionKind kind) {
  const ast::Inlines* first = caption.empty() ? nullptr : text_of(caption[0]);
  if (!first || !cx.native_numbering || first->empty()) {
    for (const ast::Block& block : caption) render_styled_block(block, parent, cx, style);
    return;
  }
  const Kind k = kind_of(kind);
  std::uint32_t& counter = kind == CaptionKind::Figure ? cx.figure_count : cx.table_count;
  take(counter);
  // The caption's number is read from the counter after take has run, while the bookmark id is the
  // value take returns.
  const std::string number = std::to_string(counter);
  const std::string id = std::to_string(take(cx.next_bookmark_id));
  Element p("w:p");
  p.push(paragraph_props(style, std::nullopt, std::nullopt));
  p.push(Element("w:bookmarkStart").attr("w:id", id).attr("w:name", std::string(k.prefix) + number));
  p.push(runs::text_run(RunProps{}, std::string(k.label) + "\u00A0"));
  // A sequence field that Word can recount when fields are updated; the number inside is the
  // result shown until then.
  p.push(Element("w:fldSimple")
             .attr("w:instr", std::string(k.instruction))
             .child(Element("w:r").child(Element("w:t").text(number))));
  // The bookmark ends before the colon, so a reference to it shows the label and number, such as
  // "Figure 3", without the caption's text.
  p.push(Element("w:bookmarkEnd").attr("w:id", id));
  // ": " joins the caption's first text as one inline list would.
  const ast::Inline colon(ast::Str{": "});
  // Pointers to the caption's own inlines are passed, not copies, since notes among them are
  // rendered after this function has returned. The colon is a local and is needed just for the
  // call.
  std::vector<const ast::Inline*> text{&colon};
  for (const ast::Inline& i : *first) text.push_back(&i);
  runs::render_runs(std::span<const ast::Inline* const>(text), RunProps{}, cx, p);
  parent.push(std::move(p));
  for (std::size_t i = 1; i < caption.size(); ++i) render_styled_block(caption[i], parent, cx, style);
}

// Writes a lone picture as a paragraph and any other content as a one-cell table, with the caption
// below in both cases. The bookmark opens before the content and closes after the caption, so both
// exits must close it.
void render_figure(const ast::Figure& figure, Element& parent, DocxContext& cx) {
  auto mark = open_bookmark(figure.attr->identifier, parent, cx);
  if (figure.content.size() == 1) {
    const ast::Inlines* text = text_of(figure.content[0]);
    const ast::Image* image = text && text->size() == 1 ? std::get_if<ast::Image>(&(*text)[0]) : nullptr;
    if (image) {
      // When the picture's bytes cannot be found there is no drawing, and control falls through to
      // the table form, which renders the image as an ordinary inline.
      if (auto drawing =
              images::image_drawing_for(*image->attr(), *image->target(), image->content, cx)) {
        Element p("w:p");
        p.push(paragraph_props("CaptionedFigure", std::nullopt, std::nullopt));
        p.push(Element("w:r").child(std::move(*drawing)));
        parent.push(std::move(p));
        render_caption(figure.caption->blocks, parent, cx, "ImageCaption", CaptionKind::Figure);
        close_bookmark(mark, parent);
        return;
      }
    }
  }
  Element tbl("w:tbl");
  tbl.push(Element("w:tblPr")
               .child(Element("w:tblStyle").attr("w:val", "FigureTable"))
               .child(Element("w:tblW").attr("w:type", "auto").attr("w:w", "0"))
               .child(Element("w:jc").attr("w:val", "center"))
               .child(Element("w:tblLook")
                          .attr("w:firstRow", "0")
                          .attr("w:lastRow", "0")
                          .attr("w:firstColumn", "0")
                          .attr("w:lastColumn", "0")));
  tbl.push(Element("w:tblGrid").child(Element("w:gridCol").attr("w:w", "7920")));
  Element tc("w:tc");
  tc.push(Element("w:tcPr"));
  bool wrote = false;
  for (const ast::Block& block : figure.content) {
    if (const ast::Inlines* text = text_of(block)) {
      // Skipped before `wrote` is set, so a figure holding nothing but empty paragraphs still
      // counts as unwritten.
      if (text->empty() && !cx.keep_empty_paragraphs) continue;
      tc.push(styled_paragraph("Compact", std::nullopt, "center", *text, cx));
    } else {
      FlowStyles styles{"Compact", "Compact", std::nullopt};
      render_flow(block, tc, cx, styles);
    }
    wrote = true;
  }
  // A table cell must hold at least one paragraph, so a figure without written content gets an
  // empty one.
  if (!wrote) tc.push(Element("w:p").child(Element("w:pPr")));
  tbl.push(Element("w:tr").child(std::move(tc)));
  parent.push(std::move(tbl));
  render_caption(figure.caption->blocks, parent, cx, "ImageCaption", CaptionKind::Figure);
  close_bookmark(mark, parent);
}

// Text blocks take the style directly; for other blocks render_flow passes it on to the paragraphs
// nested in them.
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
  // A Para may split around its display equations, whereas a Plain stays one paragraph even when
  // it holds one.
  if (para && has_display_equation(*text)) {
    styled_flow_with_display(style, std::nullopt, *text, cx, parent);
    return;
  }
  if (!text->empty() || cx.keep_empty_paragraphs) parent.push(paragraph(style, *text, cx));
}

}  // namespace velto_writers::docx::document::figures
