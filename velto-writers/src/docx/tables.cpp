// Tables: the caption, then `w:tbl` with its grid and rows, spans written as
// grid spans and vertical merges.
#include <algorithm>
#include <cmath>
#include <limits>

#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/docx/document.hpp"

namespace velto_writers::docx::document::tables {

using velto_core::container::xml::Node;

namespace {

// Spans past this are cut, as every reader cuts them.
constexpr std::int64_t kMaxSpan = 1000;

std::string integer_text(double value) {
  // Widths come from the document and may be anything a double holds.
  if (!std::isfinite(value)) value = value > 0 ? 1e15 : -1e15;
  value = std::clamp(value, -1e15, 1e15);
  return std::to_string(std::llround(value));
}

std::uint32_t span_of(std::int64_t span) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(span, 1, kMaxSpan));
}

struct Grid {
  std::vector<ast::ColSpec> specs;  // one per column
  std::vector<std::uint32_t> remaining;
  std::vector<std::uint32_t> span;
};

std::optional<std::string_view> justification(ast::Alignment alignment) {
  switch (alignment) {
    case ast::Alignment::AlignLeft: return "left";
    case ast::Alignment::AlignRight: return "right";
    case ast::Alignment::AlignCenter: return "center";
    default: return std::nullopt;
  }
}

// The cell's blocks; true when they wrote something.
bool cell_content(const ast::Blocks& blocks, std::optional<std::string_view> jc, Element& tc, DocxContext& cx) {
  bool wrote = false;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const ast::Block& block = blocks[i];
    if (const auto* p = std::get_if<ast::Plain>(&block)) {
      if (p->content.empty() && !cx.keep_empty_paragraphs) continue;
      tc.push(styled_paragraph("Compact", std::nullopt, jc, p->content, cx));
      cx.after_paragraph = true;
      wrote = true;
    } else if (const auto* q = std::get_if<ast::Para>(&block)) {
      if (q->content.empty() && !cx.keep_empty_paragraphs) continue;
      const std::string_view style = cx.after_paragraph ? "BodyText" : "FirstParagraph";
      if (has_display_equation(q->content)) {
        wrote = styled_flow_with_display(style, jc, q->content, cx, tc) || wrote;
      } else {
        tc.push(styled_paragraph(style, std::nullopt, jc, q->content, cx));
        wrote = true;
      }
      cx.after_paragraph = true;
    } else if (const auto* code = std::get_if<ast::CodeBlock>(&block)) {
      tc.push(runs::code_paragraph(*code->attr, code->text, std::nullopt, cx.highlighter));
      wrote = true;
    } else {
      const std::size_t before = tc.children.size();
      FlowStyles styles{"BodyText", "Compact", std::nullopt};
      render_flow(block, tc, cx, styles);
      wrote = wrote || tc.children.size() > before;
    }
  }
  return wrote;
}

// `end` is the column after the row's last cell or covered column: an
// uncovered column before a covered one with no cell left takes an empty
// cell, so that the covering cell stands in its own column.
Element render_row(const std::vector<ast::Cell>& cells, std::size_t end, Grid& grid, bool header, DocxContext& cx) {
  Element tr("w:tr");
  if (header) tr.push(Element("w:trPr").child(Element("w:tblHeader").attr("w:val", "on")));
  const std::size_t n = grid.specs.size();
  std::size_t next = 0;
  std::size_t c = 0;
  while (c < n) {
    if (grid.remaining[c] > 0) {
      const std::size_t k = grid.span[c] == 0 ? 1 : grid.span[c];
      // A covering cell stands on every row a span covers, so a small table
      // can ask for very many: each is charged, and kept as its markup
      // rather than as a tree.
      std::string covering = "<w:tc><w:tcPr><w:gridSpan w:val=\"" + std::to_string(k) +
                             "\" /><w:vMerge w:val=\"continue\" /></w:tcPr><w:p><w:pPr /></w:p></w:tc>";
      velto_core::budget::charge(covering.size());
      tr.push_raw(std::move(covering));
      for (std::size_t i = c; i < std::min(c + k, n); ++i)
        if (grid.remaining[i] > 0) --grid.remaining[i];
      c = std::max(c + k, c + 1);
      continue;
    }
    if (next == cells.size()) {
      if (c >= end) break;
      static constexpr std::string_view kEmpty = "<w:tc><w:p><w:pPr /></w:p></w:tc>";
      velto_core::budget::charge(kEmpty.size());
      tr.push_raw(std::string(kEmpty));
      ++c;
      continue;
    }
    const ast::Cell& cell = cells[next++];
    const std::uint32_t r = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(cell.row_span, 1, std::numeric_limits<std::uint32_t>::max()));
    const std::uint32_t s = span_of(cell.col_span);
    const ast::Alignment alignment =
        cell.alignment == ast::Alignment::AlignDefault ? grid.specs[c].alignment : cell.alignment;
    Element tc("w:tc");
    Element props("w:tcPr");
    if (s >= 2) props.push(Element("w:gridSpan").attr("w:val", std::to_string(s)));
    if (cell.row_span >= 2) props.push(Element("w:vMerge").attr("w:val", "restart"));
    tc.push(std::move(props));
    const bool wrote = cell_content(cell.blocks, justification(alignment), tc, cx);
    if (!wrote) {
      // The alignment of a column is its cells': an empty cell keeps it too,
      // and so does one whose blocks wrote nothing.
      Element p("w:p");
      p.push(paragraph_props("Compact", std::nullopt, justification(alignment)));
      tc.push(std::move(p));
    } else if (tc.last_child_element_name() == "w:tbl") {
      tc.push(Element("w:p"));
    }
    tr.push(std::move(tc));
    // The cell takes its columns on this row; a row span of its own covers
    // them on the next ones.
    for (std::size_t i = c; i < std::min<std::size_t>(c + s, n); ++i) {
      if (r >= 2) {
        grid.remaining[i] = r - 1;
        grid.span[i] = s;
      } else if (grid.remaining[i] > 0) {
        --grid.remaining[i];
      }
    }
    c = std::max<std::size_t>(c + s, c + 1);
  }
  return tr;
}

// Whether the last element written into `parent`, bookmarks aside, is a
// table: two tables with nothing between them are read as one.
bool ends_with_table(const Element& parent) {
  for (auto it = parent.children.rbegin(); it != parent.children.rend(); ++it) {
    const auto* element = std::get_if<Element>(&*it);
    if (!element) continue;
    if (element->name == "w:bookmarkStart" || element->name == "w:bookmarkEnd") continue;
    return element->name == "w:tbl";
  }
  return false;
}

void table(const ast::Table& t, Element& parent, DocxContext& cx, std::optional<std::uint32_t> list_level) {
  auto mark = open_bookmark(t.attr.identifier, parent, cx);
  cx.after_paragraph = false;
  figures::render_caption(t.caption.blocks, parent, cx, "TableCaption", figures::CaptionKind::Table);
  const std::string caption = blocks_plain_text(t.caption.blocks);
  if (!caption.empty()) cx.after_paragraph = true;

  Grid grid;
  grid.specs = t.col_specs;
  std::vector<std::size_t> ends;
  grid.specs.resize(velto_writers::common::tables::placed_columns(t, &ends));
  const std::size_t n = grid.specs.size();
  grid.remaining.assign(n, 0);
  grid.span.assign(n, 1);

  double sum = 0;
  for (const ast::ColSpec& spec : t.col_specs)
    if (spec.width.width) sum += *spec.width.width;
  const bool pct = !t.col_specs.empty() && sum > 0;

  Element tbl("w:tbl");
  Element props("w:tblPr");
  props.push(Element("w:tblStyle").attr("w:val", "Table"));
  if (pct) props.push(Element("w:tblW").attr("w:type", "pct").attr("w:w", integer_text(sum * 5000)));
  else props.push(Element("w:tblW").attr("w:type", "auto").attr("w:w", "0"));
  if (list_level) {
    props.push(Element("w:jc").attr("w:val", "left"));
    props.push(Element("w:tblInd")
                   .attr("w:w", std::to_string(720 * (static_cast<std::uint64_t>(*list_level) + 1)))
                   .attr("w:type", "dxa"));
  }
  if (pct) props.push(Element("w:tblLayout").attr("w:type", "fixed"));
  const bool head = !t.head.rows.empty();
  props.push(Element("w:tblLook")
                 .attr("w:firstRow", head ? "1" : "0")
                 .attr("w:lastRow", t.foot.rows.empty() ? "0" : "1")
                 .attr("w:firstColumn", "0")
                 .attr("w:lastColumn", "0")
                 .attr("w:noHBand", "0")
                 .attr("w:noVBand", "0")
                 .attr("w:val", head ? "0020" : "0000"));
  if (!caption.empty()) props.push(Element("w:tblCaption").attr("w:val", caption));
  tbl.push(std::move(props));

  Element columns("w:tblGrid");
  // Columns without widths are sized from their content, as office suites
  // fit a table to its text (a line of the text width holds some 66
  // characters of the body font).
  const std::vector<double> fitted =
      pct ? std::vector<double>{} : velto_writers::common::tables::content_widths(t, n, 66);
  for (std::size_t i = 0; i < n; ++i) {
    const ast::ColSpec& spec = grid.specs[i];
    const double width = spec.width.width ? *spec.width.width * 7920
                         : i < fitted.size() ? fitted[i] * 7920
                                             : 7920.0 / static_cast<double>(n);
    columns.push(Element("w:gridCol").attr("w:w", integer_text(width)));
  }
  tbl.push(std::move(columns));

  // A table straight in the body is written row by row as soon as what
  // came before it is written; a row that leaves a comment start waiting
  // for its end, and every row after it, stays in the body as a tree.
  const bool parted = ends_with_table(parent);
  const bool streamed = &parent == cx.written.body && write_body(cx);
  WrittenBody* out = streamed ? &cx.written : nullptr;
  if (out) {
    std::string& text = out->scratch;
    text.clear();
    if (parted) Element("w:p").render_into(text);
    tbl.render_open_tag(text);
    text += '>';
    for (const Node& child : tbl.children) std::get<Element>(child).render_into(text);
    out->out->append(text);
  }
  std::size_t index = 0;
  auto rows = [&](const std::vector<ast::Row>& list, bool header) {
    for (const ast::Row& row : list) {
      if (velto_core::budget::exhausted() || index == ends.size()) return;
      Element tr = render_row(row.cells, ends[index++], grid, header, cx);
      if (out && cx.open_comments.empty()) {
        out->scratch.clear();
        tr.render_into(out->scratch);
        out->out->append(out->scratch);
      } else {
        (streamed ? parent : tbl).push(std::move(tr));
        out = nullptr;
      }
    }
  };
  rows(t.head.rows, true);
  for (const ast::TableBody& body : t.bodies) {
    rows(body.head, false);
    rows(body.body, false);
  }
  rows(t.foot.rows, false);
  if (streamed) {
    if (out) out->out->append("</w:tbl>");
    else parent.push_raw("</w:tbl>");
    WrittenBody& written = cx.written;
    if (written.stand_in)
      parent.children.erase(parent.children.begin() + static_cast<std::ptrdiff_t>(*written.stand_in));
    parent.push(Element("w:tbl"));
    written.stand_in = parent.children.size() - 1;
  } else {
    if (parted) parent.push(Element("w:p"));
    parent.push(std::move(tbl));
  }
  close_bookmark(mark, parent);
}

}  // namespace

bool write_body(DocxContext& cx, bool all) {
  WrittenBody& written = cx.written;
  if (!written.body || (!all && !cx.open_comments.empty())) return false;
  Element& body = *written.body;
  const bool table_last = ends_with_table(body);
  for (std::size_t i = 0; i < body.children.size(); ++i) {
    if (written.stand_in == i) continue;
    const Node& n = body.children[i];
    std::string& out = written.scratch;
    out.clear();
    if (const auto* e = std::get_if<Element>(&n)) e->render_into(out);
    else if (const auto* text = std::get_if<velto_core::container::xml::Text>(&n))
      velto_core::container::xml::escape_text(out, text->text);
    else out += std::get<velto_core::container::xml::Raw>(n).markup;
    written.out->append(out);
  }
  body.children.clear();
  written.stand_in.reset();
  if (table_last) {
    body.push(Element("w:tbl"));
    written.stand_in = 0;
  }
  return true;
}

void render_table(const ast::Table& t, Element& parent, DocxContext& cx, std::optional<std::uint32_t> list_level) {
  velto_core::stack::maybe_grow(kRedZone, kSegmentSize, [&] { table(t, parent, cx, list_level); });
}

}  // namespace velto_writers::docx::document::tables
