// Code blocks, highlighted code, rules and line blocks.
#include <string>

#include "velto-highlight/src/token.hpp"
#include "velto-writers/src/docx/document.hpp"

namespace velto_writers::docx::document::runs {

namespace {

RunProps verbatim() {
  RunProps props;
  props.style = "VerbatimChar";
  return props;
}

// The break carries the deleted flag too, so that a line break inside deleted code has the same
// run properties as the text around it.
Element break_run(bool deleted) {
  RunProps props;
  props.deleted = deleted;
  return run_with_props(props).child(Element("w:br"));
}

}  // namespace

// The first class the highlighter knows decides the language, and later classes are not tried.
// With no highlighter or no known class this returns false with nothing pushed, which lets the
// caller write plain runs instead.
bool push_highlighted(const ast::Attr& attr, std::string_view code, bool deleted,
                      const std::shared_ptr<velto_core::Highlighter>& highlighter, Element& parent) {
  if (!highlighter) return false;
  for (const std::string& cls : attr.classes) {
    if (!highlighter->registry().is_known(cls)) continue;
    bool first = true;
    return highlighter->highlight_pieces(cls, code, [&](velto_highlight::highlighter::Pieces line) {
      // Breaks stand between lines, so one goes before each line but the first: three lines give
      // two breaks.
      if (!first) parent.push(break_run(deleted));
      first = false;
      for (const auto& token : line) {
        RunProps props;
        props.style = std::string(velto_highlight::token::kind_name(token.kind)) + "Tok";
        props.deleted = deleted;
        parent.push(text_run(props, std::string(token.text)));
      }
    });
  }
  return false;
}

Element code_paragraph(const ast::Attr& attr, std::string_view code, const NumberingRef& numbering,
                       const std::shared_ptr<velto_core::Highlighter>& highlighter) {
  Element p("w:p");
  p.push(paragraph_props("SourceCode", numbering, std::nullopt));
  std::string_view trimmed = code;
  // At most one final newline is dropped before highlighting: "a\n" becomes "a", and "a\n\n"
  // becomes "a\n".
  if (trimmed.ends_with('\n')) trimmed.remove_suffix(1);
  if (push_highlighted(attr, trimmed, false, highlighter, p)) return p;
  std::size_t start = 0;
  for (;;) {
    // For "a\nb" the first pass finds end 1, pushes "a" and moves start to 2; the second finds no
    // newline, pushes a break and "b", and stops. Empty code still gives one empty run.
    const std::size_t end = code.find('\n', start);
    const std::string_view piece =
        code.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (start > 0) p.push(break_run(false));
    p.push(text_run(verbatim(), std::string(piece)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return p;
}

Element horizontal_rule() {
  return Element("w:p").child(Element("w:r").child(Element("w:pict").child(
      Element("v:rect")
          .attr("style", "width:0;height:1.5pt")
          .attr("o:hralign", "center")
          .attr("o:hrstd", "t")
          .attr("o:hr", "t"))));
}

Element line_block_paragraph(std::string_view style, const std::vector<ast::Inlines>& lines,
                             DocxContext& cx) {
  Element p("w:p");
  p.push(paragraph_props(style, std::nullopt, std::nullopt));
  bool first = true;
  for (const ast::Inlines& line : lines) {
    // All lines share one paragraph, parted by breaks, so the style's paragraph spacing is not
    // repeated between them.
    if (!first) p.push(break_run(false));
    first = false;
    render_runs(std::span<const ast::Inline>(line), RunProps{}, cx, p);
  }
  return p;
}

}  // namespace velto_writers::docx::document::runs
