/*
 * Turns a parsed HTML tree into document blocks. Nodes are walked in document order with two
 * outputs: finished blocks in `out`, and inline content in `pending`, which is flushed into a
 * block of its own whenever a block element begins or a run of nodes ends. Block elements recurse
 * through `child_blocks` or `blocks`, which start with fresh outputs, while wrappers that are
 * looked through share the caller's, so text can run on across them. The flags `in_note` and
 * `in_list_item` are converter state, set around the nested conversions they apply to.
 */
#include "velto-readers/src/html/convert.hpp"

#include <algorithm>

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-readers/src/html/table.hpp"
#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::html::convert {

namespace {

using velto_core::Extension;
using namespace helpers;
using classify::BlockKind;

bool is_blank(std::string_view s) { return tree::trim_white_space(s).empty(); }

// Looks at direct children only. The pointer refers into the tree and is null when no child has
// the name.
const tree::Element* first_child_named(const tree::Element& e, std::string_view name) {
  for (const tree::Node& n : e.children)
    if (n.element() && n.element()->name == name) return n.element();
  return nullptr;
}

// The text of `nodes` at any depth; inside a note, back-links leave their
// text out as they leave the rest of the note.
void code_text(std::span<const tree::Node> nodes, bool in_note, std::string& out) {
  // Only a note has back-links to leave out, so elsewhere the plain gathering of text is enough.
  if (!in_note) {
    tree::gather_text(nodes, out);
    return;
  }
  for (const tree::Node& n : nodes) {
    if (auto* t = std::get_if<tree::Text>(&n)) {
      out += t->text;
    } else if (auto* e = n.element(); e && !(e->name == "a" && notes::has_role(*e, "doc-backlink"))) {
      code_text(e->children, in_note, out);
    }
  }
}

}  // namespace

bool Converter::raw_mode() const { return keep_raw || has(Extension::RawHtml); }

// The order of the tests matters: special elements come first, then block classes, raw tags and
// stray list items, and whatever is left goes inline. A branch that adds a block flushes `pending`
// first, or the text before the block would come out after it. For "a<p>b</p>c" the text "a" is
// flushed when `p` is met, and "c" stays pending for the caller to flush.
void Converter::process_node(const tree::Node& node, ast::Blocks& out, ast::Inlines& pending) {
  if (auto* t = std::get_if<tree::Text>(&node)) {
    push_text(pending, t->text);
    return;
  }
  const tree::Element* e = node.element();
  if (!e) {
    append_inline(node, pending);
    return;
  }
  const bool raw = raw_mode();
  // Only a `style` with no text pending is settled here. In the middle of a paragraph it goes on
  // to the inline path, so it does not split the paragraph.
  if (e->name == "style" && pending.empty()) {
    if (raw) out.emplace_back(ast::RawBlock{{"html"}, tree::serialize_element(*e)});
    return;
  }
  // A script shows nothing: the text around it runs on as one paragraph.
  if (e->name == "script" && !math_script_type(*e)) {
    if (!raw) return;
    // With text pending the script is kept inline, because a block here would have to break the
    // paragraph in two.
    if (pending.empty())
      out.emplace_back(ast::RawBlock{{"html"}, tree::serialize_element(*e)});
    else
      pending.emplace_back(ast::RawInline{{"html"}, tree::serialize_element(*e)});
    return;
  }
  // A head inside the body holds nothing of the page's head: browsers show
  // what it holds.
  if (e->name == "head") {
    process(e->children, out, pending);
    return;
  }
  if (notes::has_role(*e, "doc-endnotes")) {
    // The section's content is skipped here, as note bodies are converted separately by
    // `index_notes`. The flush keeps the text before the section from joining the text after it.
    flush(pending, out);
    return;
  }
  if (in_note && e->name == "a" && notes::has_role(*e, "doc-backlink")) return;
  if (e->name == "a") {
    // Only direct children are examined, by the same test `emit_block_anchor` uses to find where
    // the blocks begin; the two must stay in step.
    bool holds_block = std::any_of(e->children.begin(), e->children.end(), [&](const tree::Node& c) {
      const tree::Element* ce = c.element();
      return ce && (classify::block_kind(ce->name) || (raw && classify::is_raw_block_tag(ce->name)));
    });
    if (holds_block) {
      emit_block_anchor(*e, out, pending);
      return;
    }
  }
  if (auto cls = classify::block_kind(e->name)) {
    flush(pending, out);
    emit_block(*cls, *e, out);
    return;
  }
  if (raw && classify::is_raw_block_tag(e->name)) {
    flush(pending, out);
    emit_raw_block(*e, out);
    return;
  }
  // A list item or definition outside its list still stands apart.
  if (e->name == "li") {
    flush(pending, out);
    // The one-node span lets `list_items` treat the element as it would inside a list. Each such
    // `li` becomes a list of one item.
    out.emplace_back(ast::BulletList{list_items(std::span<const tree::Node>(&node, 1))});
    return;
  }
  // In raw mode unlisted elements go to the inline path, except `main`, which is looked through in
  // both modes. `math` and `svg` are never looked through here, since their children are not
  // ordinary page content.
  if (classify::inline_kind(e->name).kind == classify::InlineKind::Unlisted && (!raw || e->name == "main") &&
      e->name != "math" && e->name != "svg") {
    // The content of an element that browsers show as a block of its own
    // does not run into the text around it.
    const bool apart = classify::is_block_level(e->name);
    if (apart) flush(pending, out);
    process(e->children, out, pending);
    if (apart) flush(pending, out);
    return;
  }
  append_inline(node, pending);
}

// Leaves the last inline run in `pending` without flushing it, so that the caller can let
// following text join it.
void Converter::process(std::span<const tree::Node> nodes, ast::Blocks& out, ast::Inlines& pending) {
  for (const tree::Node& n : nodes) process_node(n, out, pending);
}

// Takes pointers so that callers can convert a selection of nodes that do not lie side by side,
// such as a figure's children without its caption.
ast::Blocks Converter::blocks(std::span<const tree::Node* const> nodes, BlockMode mode) {
  ast::Blocks out;
  ast::Inlines pending;
  for (const tree::Node* n : nodes) process_node(*n, out, pending);
  // Without this last flush, text after the final block would be lost.
  flush(pending, out);
  return fix_plains(std::move(out), mode);
}

ast::Blocks Converter::child_blocks(std::span<const tree::Node> nodes, BlockMode mode) {
  ast::Blocks out;
  ast::Inlines pending;
  process(nodes, out, pending);
  flush(pending, out);
  return fix_plains(std::move(out), mode);
}

// Converts the note bodies ahead of their use and charges the weight of each against
// `copies_left`. With 100 left and notes weighing 60 and 50, the first is stored and leaves 40;
// the second sets `copies_passed` and ends the loop, so no later note is stored either.
void Converter::index_notes(notes::NoteMap notes) {
  for (auto& [id, note] : notes) {
    // Makes the nested conversion drop back-links, in running text as well as in code. It is
    // cleared before the budget test, so the early return cannot leave it set.
    in_note = true;
    ast::Blocks blocks = child_blocks(note.item->children, BlockMode::Body);
    in_note = false;
    std::uint64_t weight = velto_core::budget::weight_of_blocks(blocks);
    // The test must precede the subtraction, or the remaining amount could fall below zero.
    if (weight > copies_left) {
      copies_passed = true;
      return;
    }
    copies_left -= weight;
    note_bodies.insert_or_assign(id, StoredNote{std::move(blocks), weight});
  }
}

// An identifier from the source is kept as it stands, even if already taken, and reserved so that
// generated ones avoid it. With automatic identifiers off, a heading without one stays without.
// The GitHub-style extension changes only the slug; clashes are still numbered through the shared
// set.
void Converter::heading_identifier(ast::Attr& attr, const ast::Inlines& content) {
  if (!attr.identifier.empty()) {
    ids.reserve_native(attr.identifier);
  } else if (has(Extension::AutoIdentifiers)) {
    std::string text = ast::to_plain_text(content);
    std::string base = has(Extension::GfmAutoIdentifiers) ? ast::slug_gfm(text) : ast::slug(text);
    attr.identifier = ids.assign_with_separator(std::move(base), '-');
  }
}

void Converter::emit_block(classify::BlockClass cls, const tree::Element& e, ast::Blocks& out) {
  switch (cls.kind) {
    case BlockKind::Paragraph: {
      ast::Inlines content = trim_inlines(build_inlines(e.children));
      if (content.empty()) return;
      // A paragraph with a checkbox becomes Plain rather than Para.
      bool checkbox = std::any_of(e.children.begin(), e.children.end(), contains_checkbox);
      if (checkbox)
        out.emplace_back(ast::Plain{std::move(content)});
      else
        out.emplace_back(ast::Para{std::move(content)});
      return;
    }
    case BlockKind::Heading: {
      ast::Inlines content = trim_inlines(build_inlines(e.children));
      ast::Attr attr = extract_attr(e);
      // Must run before `content` is moved into the header, as the slug is made from its text.
      heading_identifier(attr, content);
      out.emplace_back(ast::Header{cls.level, std::move(attr), std::move(content)});
      return;
    }
    case BlockKind::BulletList:
      out.emplace_back(ast::BulletList{list_items(e.children)});
      return;
    case BlockKind::OrderedList:
      out.emplace_back(ast::OrderedList{list_attributes(e), list_items(e.children)});
      return;
    case BlockKind::BlockQuote:
      out.emplace_back(ast::BlockQuote{child_blocks(e.children, BlockMode::Body)});
      return;
    case BlockKind::Preformatted: {
      ast::Attr attr = extract_attr(e);
      // Only the first direct `code` child lends its attributes to the block; later ones
      // contribute text alone.
      const tree::Element* code = first_child_named(e, "code");
      std::string text;
      if (code) {
        ast::Attr code_attr = extract_attr(*code);
        // The prefix is nine characters long, so "language-cpp" becomes "cpp".
        for (std::string& c : code_attr.classes)
          if (c.starts_with("language-")) c.erase(0, 9);
        merge_attr(attr, std::move(code_attr));
      }
      // All the text of the `pre`: a page may hold several code samples in
      // one, or text beside its code.  Each sample after the first starts
      // on a line of its own.
      for (const tree::Node& n : e.children) {
        const tree::Element* c = n.element();
        if (c && c->name == "code" && c != code && !text.empty() && text.back() != '\n') text.push_back('\n');
        code_text(std::span<const tree::Node>(&n, 1), in_note, text);
      }
      // Drops a single final line break: text ending in two keeps one, so a deliberate blank line
      // at the end survives.
      if (!text.empty() && text.back() == '\n') text.pop_back();
      out.emplace_back(ast::CodeBlock{std::move(attr), std::move(text)});
      return;
    }
    case BlockKind::Rule:
      out.emplace_back(ast::HorizontalRule{});
      return;
    case BlockKind::Division: {
      if (has(Extension::LineBlocks) && !cls.tag_as_class) {
        ast::Attr attr = extract_attr(e);
        // A LineBlock is built from its lines alone, with no place for attributes. A `div` with an
        // identifier, a second class or any other attribute therefore takes the ordinary path
        // below and keeps them.
        if (attr.identifier.empty() && attr.attributes.empty() && attr.classes.size() == 1 &&
            attr.classes[0] == "line-block") {
          out.emplace_back(ast::LineBlock{line_block_lines(build_inlines(e.children))});
          return;
        }
      }
      ast::Blocks content = child_blocks(e.children, BlockMode::Container);
      if (has(Extension::NativeDivs)) {
        out.emplace_back(ast::Div{div_attr(e, cls.tag_as_class), std::move(content)});
      } else {
        // Without native divisions the wrapper and its attributes vanish, and the content joins
        // the parent's blocks in order.
        for (ast::Block& b : content) out.push_back(std::move(b));
      }
      return;
    }
    case BlockKind::DefinitionList: {
      std::vector<ast::DefinitionItem> entries;
      std::optional<ast::DefinitionItem> current;
      collect_definitions(e.children, entries, current);
      // `collect_definitions` stores an entry only when the next one starts, so the last is still
      // open here and would be lost without this step.
      if (current) entries.push_back(std::move(*current));
      out.emplace_back(ast::DefinitionList{std::move(entries)});
      return;
    }
    case BlockKind::Table:
      table_block(e, out);
      return;
    case BlockKind::Figure: {
      ast::Caption caption;
      std::vector<const tree::Node*> content;
      // Caption content is kept out of the body wherever it stands among the children. If there
      // are several captions, the last one replaces the others.
      for (const tree::Node& n : e.children) {
        if (n.element() && n.element()->name == "figcaption")
          caption = ast::Caption{std::nullopt, child_blocks(n.element()->children, BlockMode::Container)};
        else
          content.push_back(&n);
      }
      out.emplace_back(ast::Figure{extract_attr(e), std::move(caption), blocks(content, BlockMode::Container)});
      return;
    }
  }
}

std::optional<ast::Cell> Converter::cell(const tree::Node& node) {
  const tree::Element* e = node.element();
  if (!e || (e->name != "td" && e->name != "th")) return std::nullopt;
  ast::Cell c;
  c.attr = extract_attr(*e, {"align", "rowspan", "colspan"});
  if (c.attr) table::normalize_cell_style(*c.attr);
  c.alignment = table::cell_alignment(*e);
  c.row_span = table::span_attr(*e, "rowspan");
  c.col_span = table::span_attr(*e, "colspan");
  c.blocks = child_blocks(e->children, BlockMode::Container);
  return c;
}

// Anything that is not a cell is silently passed over; `table_block` is responsible for keeping
// such content elsewhere.
ast::Row Converter::row(std::span<const tree::Node> cells) {
  ast::Row r;
  for (const tree::Node& n : cells)
    if (auto c = cell(n)) r.cells.push_back(std::move(*c));
  return r;
}

namespace {

bool is_cell(const tree::Node& n) {
  const tree::Element* e = n.element();
  return e && (e->name == "td" || e->name == "th");
}

// Blank text and comments: nothing a reader of the table sees.
bool is_filler(const tree::Node& n) {
  if (std::holds_alternative<tree::Comment>(n)) return true;
  auto* t = std::get_if<tree::Text>(&n);
  return t && is_blank(t->text);
}

}  // namespace

// Works in stages: gather rows into head, body and foot, emit stray content, promote a header row
// if there is none, then derive the columns from the finished rows. `remembered` gains an entry
// exactly when `body` does, so the same index means the same row in both, and a change to one must
// be made to the other.
void Converter::table_block(const tree::Element& e, ast::Blocks& out) {
  ast::Table t;
  t.attr = extract_attr(e);
  std::vector<ast::Row> head, body, foot;
  // The rows that count for the row-head columns: the cells of each `tr`
  // of the table or of a `tbody`.
  std::vector<std::span<const tree::Node>> remembered;
  std::vector<ast::ColWidth> widths;
  // Content that stands in the table outside any cell: browsers show it
  // before the table, and so does the reader.
  std::vector<const tree::Node*> outside;
  auto keep_outside = [&](const tree::Node& n) {
    if (!is_filler(n)) outside.push_back(&n);
  };
  // The rows of a table or a row group.  A `tr` is a row; a run of cells
  // outside any `tr` is a row of its own, as browsers read it; a `form`
  // wrapped around rows is looked through; `other` takes the rest.
  auto rows_in = [&](auto& self, std::span<const tree::Node> nodes, std::vector<ast::Row>& into, bool remember,
                     auto&& other) -> void {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const tree::Node& n = nodes[i];
      const tree::Element* c = n.element();
      if (is_cell(n)) {
        // The run ends at its last cell, not at the filler behind it. For cell, blank, cell,
        // blank, `tr`, the row covers the first three nodes and the scan goes on at the second
        // blank.
        std::size_t last = i;
        for (std::size_t j = i + 1; j < nodes.size() && (is_cell(nodes[j]) || is_filler(nodes[j])); ++j)
          if (is_cell(nodes[j])) last = j;
        std::span<const tree::Node> cells = nodes.subspan(i, last - i + 1);
        into.push_back(row(cells));
        if (remember) remembered.push_back(cells);
        i = last;
      } else if (c && c->name == "tr") {
        into.push_back(row(c->children));
        if (remember) remembered.push_back(c->children);
        // `row` takes only the cells, so whatever else stands in the `tr` has to be saved here.
        for (const tree::Node& k : c->children)
          if (!is_cell(k)) keep_outside(k);
      } else if (c && c->name == "form") {
        // Passes the same target and `other` along, so rows in the form land in the group that
        // surrounds it.
        self(self, c->children, into, remember, other);
      } else {
        other(n);
      }
    }
  };
  // Rows directly in the table and rows of any `tbody` go into the one `body` list in document
  // order; the head and foot groups are not remembered, as they do not count for the row-head
  // columns.
  rows_in(rows_in, e.children, body, true, [&](const tree::Node& n) {
    const tree::Element* c = n.element();
    if (!c) {
      keep_outside(n);
    } else if (c->name == "thead") {
      rows_in(rows_in, c->children, head, false, keep_outside);
    } else if (c->name == "tbody") {
      rows_in(rows_in, c->children, body, true, keep_outside);
    } else if (c->name == "tfoot") {
      rows_in(rows_in, c->children, foot, false, keep_outside);
    } else if (c->name == "caption") {
      t.caption = ast::Caption{std::nullopt, child_blocks(c->children, BlockMode::Container)};
    } else if (c->name == "colgroup") {
      widths = table::column_widths(*c);
      for (const tree::Node& k : c->children)
        if (!(k.element() && k.element()->name == "col")) keep_outside(k);
    } else if (c->name != "col") {
      keep_outside(n);
    }
  });
  if (!outside.empty()) {
    ast::Inlines pending;
    // Goes straight into the caller's `out`, which puts this content ahead of the table added at
    // the end.
    for (const tree::Node* n : outside) process_node(*n, out, pending);
    flush(pending, out);
  }
  // A table with no cells shows only its caption.
  if (head.empty() && body.empty() && foot.empty() && !t.caption.blocks.empty()) {
    for (ast::Block& b : t.caption.blocks) out.push_back(std::move(b));
    return;
  }
  if (head.empty() && !remembered.empty()) {
    bool th = false, td = false;
    for (const tree::Node& n : remembered.front()) {
      if (const tree::Element* c = n.element()) {
        th = th || c->name == "th";
        td = td || c->name == "td";
      }
    }
    // The first body row is promoted only if it has `th` cells and no `td`. A row without cells
    // sets neither flag and stays in the body. The remembered row goes too, so a header row cannot
    // influence the count of row-head columns below.
    if (th && !td) {
      remembered.erase(remembered.begin());
      if (!body.empty()) {
        head.push_back(std::move(body.front()));
        body.erase(body.begin());
      }
    }
  }
  std::int32_t row_heads = table::row_head_columns(remembered);
  // The table is as wide as its declared columns or its widest row, whichever is more. With two
  // declared widths and a row whose cells span 3 and 1, that makes 4; a span below 1 counts as 1.
  std::size_t columns = widths.size();
  for (const auto* rows : {&head, &body, &foot}) {
    for (const ast::Row& r : *rows) {
      std::size_t width = 0;
      for (const ast::Cell& c : r.cells) width += static_cast<std::size_t>(std::max<std::int64_t>(c.col_span, 1));
      columns = std::max(columns, width);
    }
  }
  std::vector<ast::Alignment> aligns(columns, ast::Alignment::AlignDefault);
  // Column alignment follows the first body row, or the first head row when the body is empty. A
  // left-aligned cell spanning two columns followed by a right-aligned one gives left, left,
  // right; columns the row does not reach keep the default. `source` points into these lists, so
  // they may be moved away only afterwards.
  const ast::Row* source = !body.empty() ? &body.front() : !head.empty() ? &head.front() : nullptr;
  if (source) {
    std::size_t col = 0;
    for (const ast::Cell& c : source->cells) {
      for (std::int64_t k = 0; k < std::max<std::int64_t>(c.col_span, 1); ++k, ++col)
        if (col < columns) aligns[col] = c.alignment;
    }
  }
  for (std::size_t i = 0; i < columns; ++i)
    t.col_specs.push_back(ast::ColSpec{aligns[i], i < widths.size() ? widths[i] : ast::ColWidth{}});
  t.head.rows = std::move(head);
  // One body is added even when the source has several `tbody` groups or no body rows.
  ast::TableBody tb;
  tb.row_head_columns = row_heads;
  tb.body = std::move(body);
  t.bodies.push_back(std::move(tb));
  t.foot.rows = std::move(foot);
  out.emplace_back(ast::TableBlock{std::move(t)});
}

// Content outside any `li` is attached to the item before it, or opens an item of its own when
// none precedes it: "x", `li` "a", "y" gives two items, "x" and "a" with "y".
std::vector<ast::Blocks> Converter::list_items(std::span<const tree::Node> children) {
  std::vector<std::vector<const tree::Node*>> items;
  for (const tree::Node& n : children) {
    if (auto* t = std::get_if<tree::Text>(&n); t && is_blank(t->text)) continue;
    if (n.element() && n.element()->name == "li") {
      auto& item = items.emplace_back();
      for (const tree::Node& c : n.element()->children) item.push_back(&c);
      continue;
    }
    if (items.empty()) items.emplace_back();
    items.back().push_back(&n);
  }
  std::vector<ast::Blocks> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    // Saved and restored rather than cleared, because a nested list returns into an outer item
    // where the flag must still be true.
    bool saved = in_list_item;
    in_list_item = true;
    out.push_back(blocks(item, BlockMode::ItemBody));
    in_list_item = saved;
  }
  return out;
}

// A `dt` after a definition closes the current entry, while consecutive ones share it. Terms A and
// B, definition x, then term C give one entry "A", line break, "B" with x, and leave C open in
// `current` for the caller to store.
void Converter::collect_definitions(std::span<const tree::Node> children,
                                    std::vector<ast::DefinitionItem>& entries,
                                    std::optional<ast::DefinitionItem>& current) {
  // Content that stands between the terms and definitions, outside any
  // `dt` or `dd`, is kept as one more definition of the current entry (of
  // an entry with an empty term when there is none yet), where browsers
  // show it.
  std::vector<const tree::Node*> stray;
  // Called before a `dt`, `dd` or `div` is handled and once at the end, so stray content lands in
  // the entry it follows. Content that converts to nothing adds no definition and opens no entry.
  auto add_stray = [&] {
    if (stray.empty()) return;
    ast::Blocks def = blocks(stray, BlockMode::ItemBody);
    stray.clear();
    if (def.empty()) return;
    if (!current) current = ast::DefinitionItem{};
    current->definitions.push_back(std::move(def));
  };
  for (const tree::Node& n : children) {
    const tree::Element* e = n.element();
    if (!e) {
      if (auto* t = std::get_if<tree::Text>(&n); t && !is_blank(t->text)) stray.push_back(&n);
      continue;
    }
    if (e->name == "div") {
      add_stray();
      // Shares `entries` and `current`, so an entry begun before the `div` can continue inside it,
      // and the other way round.
      collect_definitions(e->children, entries, current);
    } else if (e->name == "dt") {
      add_stray();
      ast::Inlines term = trim_inlines(build_inlines(e->children));
      if (!current) {
        current = ast::DefinitionItem{std::move(term), {}};
      } else if (current->definitions.empty()) {
        current->term.emplace_back(ast::LineBreak{});
        for (ast::Inline& i : term) current->term.push_back(std::move(i));
      } else {
        entries.push_back(std::move(*current));
        current = ast::DefinitionItem{std::move(term), {}};
      }
    } else if (e->name == "dd") {
      add_stray();
      ast::Blocks def = child_blocks(e->children, BlockMode::ItemBody);
      if (!current) current = ast::DefinitionItem{};
      current->definitions.push_back(std::move(def));
    } else {
      stray.push_back(&n);
    }
  }
  add_stray();
}

// Splits at top-level line breaks only, and gives at least one line. A break at the very end
// leaves an empty last line: "a", break, "b", break gives "a", "b" and "".
std::vector<ast::Inlines> Converter::line_block_lines(ast::Inlines inlines) {
  std::vector<ast::Inlines> lines;
  ast::Inlines piece;
  for (ast::Inline& in : inlines) {
    if (std::holds_alternative<ast::LineBreak>(in)) {
      lines.push_back(trim_inlines(std::move(piece)));
      piece = {};
    } else {
      piece.push_back(std::move(in));
    }
  }
  lines.push_back(trim_inlines(std::move(piece)));
  return lines;
}

// The tags and the converted content become siblings in `out`, not a nested block. A closing tag
// is written only where the source had one, and a lone end tag or a void element has no content to
// convert.
void Converter::emit_raw_block(const tree::Element& e, ast::Blocks& out) {
  if (e.end_only) {
    out.emplace_back(ast::RawBlock{{"html"}, close_tag(e.name)});
    return;
  }
  out.emplace_back(ast::RawBlock{{"html"}, open_tag(e)});
  if (e.void_tag) return;
  ast::Inlines pending;
  process(e.children, out, pending);
  flush(pending, out);
  if (e.closed) out.emplace_back(ast::RawBlock{{"html"}, close_tag(e.name)});
}

// Inline content before the first block becomes the link, and the rest follows outside it: an
// anchor holding "see" and a paragraph gives a link "see", then the paragraph. The link stays in
// `pending` until that block flushes it, so it joins the text before the anchor.
void Converter::emit_block_anchor(const tree::Element& e, ast::Blocks& out, ast::Inlines& pending) {
  const bool raw = raw_mode();
  auto first_block = std::find_if(e.children.begin(), e.children.end(), [&](const tree::Node& c) {
    const tree::Element* ce = c.element();
    return ce && (classify::block_kind(ce->name) || (raw && classify::is_raw_block_tag(ce->name)));
  });
  std::size_t k = static_cast<std::size_t>(first_block - e.children.begin());
  std::span<const tree::Node> children(e.children);
  pending.push_back(anchor_link(e, trim_inlines(build_inlines(children.first(k)))));
  process(children.subspan(k), out, pending);
  if (raw) pending.emplace_back(ast::RawInline{{"html"}, close_tag(e.name)});
}

// Reads direct children of the head only. Entries share one map and later ones replace earlier
// ones, so a `meta` named "title" after the `title` element wins. A missing `content` skips the
// element, while an empty one still makes an entry.
ast::Meta extract_meta(const tree::Element& head) {
  ast::Meta meta;
  for (const tree::Node& n : head.children) {
    const tree::Element* e = n.element();
    if (!e) continue;
    if (e->name == "title") {
      ast::Inlines content;
      for (const tree::Node& c : e->children)
        if (auto* t = std::get_if<tree::Text>(&c)) push_text(content, t->text);
      meta.insert_or_assign("title", ast::MetaValue(ast::MetaInlines{trim_inlines(std::move(content))}));
    } else if (e->name == "meta") {
      auto name = tree::attr_value(*e, "name");
      auto content = tree::attr_value(*e, "content");
      if (!name || name->empty() || !content) continue;
      ast::Inlines value;
      push_text(value, *content);
      meta.insert_or_assign(*name, ast::MetaValue(ast::MetaInlines{std::move(value)}));
    }
  }
  return meta;
}

}  // namespace velto_readers::html::convert
