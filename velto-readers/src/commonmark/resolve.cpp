/*
 * Turns the intermediate blocks into the document's blocks, parsing their raw text into inlines on
 * the way. `resolve_document` drives one `Resolver` through three passes whose order matters:
 * headings add their link targets, then the notes are resolved, then the body, which needs both.
 * The passes share the link map and the scratch nodes, while the inline context is replaced before
 * the body. Body blocks are resolved one at a time, numbered if notes refer to notes, and then
 * kept or handed to the sink. A limit passed on the way stops the loop and is reported to the
 * caller.
 */
#include "velto-readers/src/commonmark/resolve.hpp"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <iterator>
#include <set>
#include <span>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/fragment.hpp"
#include "velto-readers/src/commonmark/identifiers.hpp"
#include "velto-readers/src/commonmark/inline.hpp"
#include "velto-readers/src/commonmark/inline/parser.hpp"
#include "velto-readers/src/commonmark/note_refs.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::resolve {
namespace {

namespace ast = velto_ast::ast;
namespace uni = velto_ast::unicode;
using velto_core::Extension;
using K = IrBlock::Kind;

// Heading inlines parsed while gathering, reused by heading resolution.
using HeadingQueues = std::map<std::string, std::deque<ast::Inlines>, std::less<>>;

// Text that may hold citations, links or note references, which resolve
// differently once every note and heading reference exists.
bool reusable_heading_text(std::string_view text) {
  // A loop of its own: find_first_of makes a library call per byte.
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return c == '@' || c == '[' || c == '^'; });
}

// Holds the state of one `resolve_document` call. `ctx` and `queues` point at locals of that call,
// so a resolver must not outlive it. The resolving methods are const but still write `scratch`,
// `passed` and the counters behind `ctx`, so one resolver cannot serve two threads. It is
// initialised as an aggregate: the order of the fields up to `text_runs` is part of its use.
struct Resolver {
  std::map<std::string, LinkDef> links;
  velto_core::Extensions extensions;
  bool greedy = false;

  inline_::InlineCtx ctx;
  // `gather_headers` uses this without a test, so it must be set before gathering;
  // `heading_inlines` accepts null and then parses afresh.
  HeadingQueues* queues = nullptr;
  // Paragraph text is made as runs of words (`Document::text_runs`).
  bool text_runs = false;
  // Heading text too (with `text_runs` only).
  bool heading_runs = false;
  // The node list every inline parse of the document borrows in turn.
  mutable inline_::Nodes scratch;
  // The bound the notes of a grid-table cell passed first (empty while
  // none did): the read fails, and no more cells are made.
  mutable std::string passed;

  // Adds a reference to every heading whose text no definition claims yet.
  void gather_headers(const IrBlocks& blocks, identifiers::HeaderNumbering& numbering) {
    // Containers are entered in document order, because the identifiers given by `numbering`
    // depend on the headings met before. Headings inside table cells are not seen here.
    for (const IrBlock& b : blocks) {
      switch (b.kind) {
        case K::Div: case K::BlockQuote:
          gather_headers(b.rare->blocks, numbering);
          break;
        case K::DefinitionList:
          for (const IrDefItem& item : b.rare->def_items) {
            for (const IrBlocks& def : item.definitions) gather_headers(def, numbering);
          }
          break;
        case K::BulletList: case K::OrderedList:
          for (const IrBlocks& item : b.rare->items) gather_headers(item, numbering);
          break;
        case K::Heading: {
          auto [text, attr] = split_header_attr(b.code_text(), extensions);
          // This parse knows only the links gathered so far, so a reference to a later heading
          // would be missed; such texts are kept out of the queue below.
          ast::Inlines inlines = parse_inlines(text);
          std::string id = numbering.id_for(attr.identifier, inlines);
          // An existing entry wins, so a written definition beats a heading, and the first of two
          // equal headings keeps the label. The second has still been counted by `numbering`.
          links.try_emplace(scan::normalize_label(text), LinkDef{"#" + id, ""});
          if (reusable_heading_text(text)) (*queues)[std::string(text)].push_back(std::move(inlines));
          break;
        }
        default:
          break;
      }
    }
  }

  ast::Inlines heading_inlines(std::string_view text) const {
    if (queues && reusable_heading_text(text)) {
      // Equal heading texts share a queue and each takes one list from its front. Notes are
      // resolved before the body and their headings were not gathered, so a note's heading can
      // take a list queued for the body; the body's heading then finds the queue empty and is
      // parsed again.
      if (auto it = queues->find(text); it != queues->end() && !it->second.empty()) {
        ast::Inlines inlines = std::move(it->second.front());
        it->second.pop_front();
        return inlines;
      }
    }
    return parse_inlines(text);
  }

  // A paragraph of one described image is a figure captioned by the description.
  void resolve_paragraph(const IrBlock& b, ast::Blocks& out) const {
    ast::Inlines inlines = parse_paragraph_inlines(b.text);
    if (extensions.contains(Extension::ImplicitFigures) && inlines.size() == 1) {
      if (auto* image = std::get_if<ast::Image>(&inlines.front().variant());
          image && !image->content.empty()) {
        ast::Attr figure_attr;
        // The identifier moves to the figure so that it does not stand in the document twice. The
        // `clear` is needed, as a moved-from string has no specified content.
        figure_attr.identifier = std::move(image->attr()->identifier);
        image->attr()->identifier.clear();
        ast::Blocks long_caption;
        // The description is copied, since the image keeps it too, and this must happen before
        // `inlines`, which holds the image, is moved into the content.
        long_caption.emplace_back(ast::Plain{image->content});
        ast::Blocks content;
        content.emplace_back(ast::Plain{std::move(inlines)});
        out.emplace_back(ast::Figure{std::move(figure_attr),
                                     ast::Caption{std::nullopt, std::move(long_caption)},
                                     std::move(content)});
        return;
      }
    }
    out.emplace_back(ast::Para{std::move(inlines)});
  }

  ast::Inlines parse_inlines(std::string_view text) const {
    ast::Inlines inlines = inline_::parse_inlines(text, links, ctx, extensions, &scratch);
    inlines.shrink_to_fit();
    return inlines;
  }
  // A paragraph's text, as runs of words where the document holds them.
  ast::Inlines parse_paragraph_inlines(std::string_view text) const {
    // One path to one return, so the list is returned in place rather
    // than moved out of a local that is then destroyed.
    inline_::InlineCtx runs = ctx;
    // Set on a copy, so that `parse_inlines`, which passes `ctx` itself, is unaffected. The
    // counter and the allowance are reached through pointers and stay shared.
    if (text_runs) runs.text_runs = true;
    ast::Inlines inlines = inline_::parse_inlines(text, links, runs, extensions, &scratch);
    inlines.shrink_to_fit();
    return inlines;
  }

  ast::Blocks resolve_blocks(const IrBlocks& blocks) const {
    ast::Blocks out;
    out.reserve(blocks.size());
    for (const IrBlock& b : blocks) resolve_block(b, out);
    return out;
  }

  std::vector<ast::Blocks> resolve_items(std::span<const IrBlocks> items) const {
    std::vector<ast::Blocks> out;
    out.reserve(items.size());
    for (const IrBlocks& item : items) out.push_back(resolve_blocks(item));
    return out;
  }

  // Splits one list into several wherever task items and plain items meet: "[ ] a", "[x] b", "c"
  // becomes a list of two and a list of one. A list without items adds no block.
  void resolve_bullet_list(const IrBlock& b, ast::Blocks& out) const {
    std::vector<ast::Blocks> collected;
    // Room for every item: a list splits only where task items start or
    // stop, and a list grown item by item is moved at every doubling.
    collected.reserve(b.rare->items.size());
    std::optional<bool> previous_task;
    auto emit = [&] {
      if (!collected.empty()) out.emplace_back(ast::BulletList{std::move(collected)});
      // Moving the items out leaves the vector in an unspecified state, so it is cleared before
      // the next run of items is collected.
      collected.clear();
    };
    for (const IrBlocks& item : b.rare->items) {
      std::optional<std::string> rewritten;
      if (extensions.contains(Extension::TaskLists) && !item.empty() &&
          (item.front().kind == K::Para || item.front().kind == K::Plain)) {
        // Only the first block of an item can carry the box, and only if it is a paragraph or
        // plain text.
        rewritten = task_marker_replacement(item.front().text);
      }
      bool task = rewritten.has_value();
      if (previous_task && *previous_task != task) emit();
      previous_task = task;
      // A block of the item makes one block: an item of text and a nested
      // list is not moved as it grows.
      ast::Blocks blocks;
      blocks.reserve(item.size());
      for (std::size_t i = 0; i < item.size(); ++i) {
        if (i == 0 && task) {
          // The tree is const here, so the block is copied to swap its text for the one with the
          // box character.
          IrBlock first = item.front();
          first.text = std::move(*rewritten);
          resolve_block(first, blocks);
        } else {
          resolve_block(item[i], blocks);
        }
      }
      collected.push_back(std::move(blocks));
    }
    emit();
  }

  ast::Cell make_cell(std::string_view text) const {
    ast::Cell cell;
    // An empty cell holds no block at all, rather than a `Plain` without content.
    if (!text.empty()) cell.blocks.push_back(ast::Plain{parse_inlines(text)});
    return cell;
  }

  ast::Caption make_caption(const std::optional<std::string>& text) const {
    ast::Caption caption;
    if (!text) return caption;
    ast::Inlines inlines = parse_inlines(*text);
    if (!inlines.empty()) caption.blocks.push_back(ast::Plain{std::move(inlines)});
    return caption;
  }

  ast::Row text_row(const std::vector<std::string>& cells) const {
    ast::Row row;
    row.cells.reserve(cells.size());
    for (const std::string& c : cells) row.cells.push_back(make_cell(c));
    return row;
  }

  static ast::Table table_frame(const ast::Attr& attr, ast::Caption caption) {
    ast::Table t;
    t.attr = attr;
    t.caption = std::move(caption);
    // The one body made here is what lets the callers use `bodies.front()` without a test.
    t.bodies.emplace_back();
    return t;
  }

  ast::Table resolve_table(const PipeTable& p) const {
    ast::Table t = table_frame(p.attr, make_caption(p.caption));
    for (ast::Alignment a : p.alignments) t.col_specs.push_back({a, {}});
    // A pipe table gets its head row even when `header` is empty, whereas `resolve_text_table`
    // leaves the head without rows in that case. Column widths are left unset.
    t.head.rows.push_back(text_row(p.header));
    for (const auto& r : p.rows) t.bodies.front().body.push_back(text_row(r));
    return t;
  }

  ast::Table resolve_text_table(const TextTable& p) const {
    ast::Table t = table_frame(p.attr, make_caption(p.caption));
    for (const auto& c : p.columns) t.col_specs.push_back({c.alignment, {c.width}});
    if (!p.header.empty()) t.head.rows.push_back(text_row(p.header));
    for (const auto& r : p.rows) t.bodies.front().body.push_back(text_row(r));
    return t;
  }

  std::vector<ast::Row> grid_rows(const std::vector<grid::Row>& rows) const {
    std::vector<ast::Row> out;
    for (const grid::Row& r : rows) {
      ast::Row row;
      for (const grid::Cell& c : r.cells) {
        ast::Cell cell;
        if (passed.empty()) {
          std::string cell_passed;
          // A cell's text is parsed on its own: the call passes neither the links nor the notes of
          // this document. Once one cell reports a limit, later cells are added empty, so the rows
          // keep their shape until the read is stopped in `resolve_document`.
          cell.blocks = parse_table_cell(c.text, c.plain, extensions, ctx.greedy, &cell_passed);
          passed = std::move(cell_passed);
        }
        row.cells.push_back(std::move(cell));
      }
      out.push_back(std::move(row));
    }
    return out;
  }

  ast::Table resolve_grid_table(const GridTable& g) const {
    ast::Table t = table_frame(g.attr, make_caption(g.caption));
    for (const auto& c : g.columns) t.col_specs.push_back({c.alignment, {c.width}});
    t.head.rows = grid_rows(g.head);
    t.bodies.front().body = grid_rows(g.body);
    t.foot.rows = grid_rows(g.foot);
    return t;
  }

  // Appends the result of one block to `out`. Each kind adds exactly one block except a bullet
  // list, which adds one per run of items. There is no default case, so a new kind adds nothing
  // until it is handled here.
  void resolve_block(const IrBlock& b, ast::Blocks& out) const {
    switch (b.kind) {
      case K::Para:
        resolve_paragraph(b, out);
        return;
      case K::Plain:
        out.emplace_back(ast::Plain{parse_paragraph_inlines(b.text)});
        return;
      case K::Heading: {
        // Without a syntax for heading attributes the whole text is the
        // heading's, and no attribute record is made and moved.
        if (!extensions.contains(Extension::HeaderAttributes) &&
            !extensions.contains(Extension::Attributes) &&
            !extensions.contains(Extension::MmdHeaderIdentifiers)) {
          out.emplace_back(ast::Header{b.level, {},
                                       heading_runs ? parse_paragraph_inlines(b.code_text())
                                                    : heading_inlines(b.code_text())});
          return;
        }
        auto [text, attr] = split_header_attr(b.code_text(), extensions);
        out.emplace_back(ast::Header{b.level, std::move(attr),
                                     heading_runs ? parse_paragraph_inlines(text)
                                                  : heading_inlines(text)});
        return;
      }
      case K::CodeBlock:
        // For a fenced span `text` is the info string, not code. `code_text` tests the span's
        // pointer and not its length, so an empty fenced block must still have a span with a
        // non-null pointer, or its info string would come out as code. An indented span still has
        // its indent, which is taken off here.
        out.emplace_back(ast::CodeBlock{
            b.code == IrBlock::Code::FencedSpan
                ? ast::Box<ast::Attr>(postprocess::fence_attr(b.text, extensions))
                : ast::Box<ast::Attr>(b.rare->attr),
            b.code == IrBlock::Code::IndentedSpan ? scan::strip_code_indent(b.span)
                                                  : std::string(b.code_text())});
        return;
      case K::HtmlBlock:
        // Only the greedy dialects without raw HTML read the block as paragraph text; in every
        // other case it is kept as raw "html".
        if (greedy && !extensions.contains(Extension::RawHtml)) {
          out.emplace_back(ast::Para{parse_inlines(b.code_text())});
        } else {
          out.emplace_back(
              ast::RawBlock{ast::Box<ast::Format>(std::in_place, "html"), std::string(b.code_text())});
        }
        return;
      case K::RawBlock:
        out.emplace_back(ast::RawBlock{ast::Format{b.rare->format}, std::string(b.code_text())});
        return;
      case K::HorizontalRule:
        out.emplace_back(ast::HorizontalRule{});
        return;
      case K::Div:
        out.emplace_back(ast::Div{b.rare->attr, resolve_blocks(b.rare->blocks)});
        return;
      case K::BlockQuote:
        out.emplace_back(ast::BlockQuote{resolve_blocks(b.rare->blocks)});
        return;
      case K::LineBlock: {
        ast::LineBlock lb;
        for (const std::string& line : b.rare->lines) lb.lines.push_back(parse_inlines(line));
        out.emplace_back(std::move(lb));
        return;
      }
      case K::DefinitionList: {
        ast::DefinitionList dl;
        for (const IrDefItem& item : b.rare->def_items) {
          dl.items.push_back(ast::DefinitionItem{parse_inlines(item.term), resolve_items(item.definitions)});
        }
        out.emplace_back(std::move(dl));
        return;
      }
      case K::BulletList:
        resolve_bullet_list(b, out);
        return;
      case K::OrderedList:
        out.emplace_back(
            ast::OrderedList{ast::ListAttributes{b.rare->start, b.rare->style, b.rare->delim},
                             resolve_items(b.rare->items)});
        return;
      case K::PipeTable:
        // `b` is const, so a table record that was never stored reads as an empty one instead of
        // being created.
        out.emplace_back(ast::TableBlock{resolve_table(*b.rare->pipe_table)});
        return;
      case K::GridTable:
        out.emplace_back(ast::TableBlock{resolve_grid_table(*b.rare->grid_table)});
        return;
      case K::TextTable:
        out.emplace_back(ast::TableBlock{resolve_text_table(*b.rare->text_table)});
        return;
    }
  }
};

bool is_white(char32_t c) { return uni::is_white_space(c); }

}  // namespace

// Gives the item's text with its box turned into a ballot character, or nothing if it is no task
// item. "[x] done" gives "☒ done", "[ ]" alone gives "☐", and "[x]done" gives nothing. A line feed
// right after the box does not count as a separator either.
std::optional<std::string> task_marker_replacement(std::string_view text) {
  if (text.size() < 3) return std::nullopt;
  std::string_view box;
  if (text.starts_with("[ ]")) {
    box = "\u2610";
  } else if (text.starts_with("[x]") || text.starts_with("[X]")) {
    box = "\u2612";
  } else {
    return std::nullopt;
  }
  if (text.size() > 3 && text[3] != ' ' && text[3] != '\t') return std::nullopt;
  // A tab after the box, kept as written, parts it from the text as a space does.
  if (text.size() > 3) return std::string(box).append(" ").append(text.substr(4));
  return std::string(box);
}

// Splits trailing attributes off a heading: "Title {#a}" gives "Title" and the identifier "a". The
// returned text is a view into `text`, so it lives only as long as that does. Where nothing is
// split off, `text` comes back whole, trailing white space included.
std::pair<std::string_view, ast::Attr> split_header_attr(std::string_view text,
                                                     velto_core::Extensions extensions) {
  if (extensions.contains(Extension::HeaderAttributes) || extensions.contains(Extension::Attributes)) {
    std::string_view trimmed = scan::trim_unicode_end(text);
    if (!trimmed.empty() && trimmed.back() == '}') {
      // Tries opening braces from right to left, since the last one may lie inside the attributes,
      // as in `T {k="{"}`. The test for 0 ends the search: `pos - 1` would wrap and start it again
      // from the end.
      for (std::size_t pos = trimmed.rfind('{'); pos != std::string_view::npos;
           pos = pos == 0 ? std::string_view::npos : trimmed.rfind('{', pos - 1)) {
        auto before = inline_::char_before(trimmed, pos);
        if (pos != 0 && !(before && is_white(*before))) continue;
        auto parsed = attr::parse_attributes_bytes_with(trimmed, pos, true);
        if (!parsed || parsed->second != trimmed.size()) continue;
        const ast::Attr& a = parsed->first;
        // Braces that carry nothing, as in "Title {}", are not taken as attributes and stay in the
        // heading.
        if (a.identifier.empty() && a.classes.empty() && a.attributes.empty()) continue;
        return {scan::trim_unicode_end(trimmed.substr(0, pos)), std::move(parsed->first)};
      }
    }
  }
  if (extensions.contains(Extension::MmdHeaderIdentifiers)) {
    std::string_view trimmed = scan::trim_unicode_end(text);
    if (!trimmed.empty() && trimmed.back() == ']') {
      int depth = 0;
      std::size_t open = std::string_view::npos;
      for (std::size_t i = trimmed.size(); i-- > 0;) {
        if (trimmed[i] == ']') ++depth;
        // The text ends in "]", so `depth` is at least 1 before a "[" is met, and it returns to 0
        // at the partner of that last bracket, past any nested pairs. Without a partner `open`
        // stays unset and the text is kept whole.
        if (trimmed[i] == '[' && --depth == 0) {
          open = i;
          break;
        }
      }
      if (open != std::string_view::npos) {
        std::string_view before = scan::trim_unicode_end(trimmed.substr(0, open));
        // A bracket right before this one makes the pair a reference link, "[text][ref]", which
        // stays in the heading.
        if (before.empty() || before.back() != ']') {
          // For "Title [My Id]", `open` is 6 of 13 bytes, so the 5 bytes "My Id" are taken.
          // Dropping white space and lowering the case gives "myid".
          std::string_view inner = trimmed.substr(open + 1, trimmed.size() - open - 2);
          std::string id;
          for (std::size_t p = 0; p < inner.size();) {
            auto d = uni::decode(inner, p);
            p += d.length;
            if (!is_white(d.code_point)) uni::append_lower(id, d.code_point);
          }
          return {before, ast::make_attr(std::move(id))};
        }
      }
    }
  }
  return {text, ast::Attr{}};
}

// Takes over the blocks and links, while `notes` and `examples` are only read and must last
// through the call. With a sink the blocks go there, and the returned list is empty unless a limit
// stopped the read. When `passed_limit` is filled the result is incomplete, and the caller must
// fail the read.
ast::Blocks resolve_document(IrBlocks blocks, std::map<std::string, LinkDef> links,
                             const std::map<std::string, IrBlocks>& notes,
                             const std::map<std::string, std::int32_t>& examples,
                             velto_core::Extensions extensions, bool greedy_paragraphs,
                             std::size_t body_length, bool text_runs, bool heading_runs,
                             velto_core::BlockSink* sink, std::string* passed_limit) {
  // All labels are known before any note is resolved, so a note can refer to one that comes later.
  std::set<std::string> note_labels;
  for (const auto& [label, body] : notes) note_labels.insert(label);
  // Eight times the input plus 64, but at least 1048576: 1000 bytes give 8064 and are raised to
  // the minimum, 200000 bytes give 1600064. The first test keeps the product from overflowing.
  const std::size_t budget_start = body_length > (static_cast<std::size_t>(-1) - 64) / 8
                                       ? static_cast<std::size_t>(-1)
                                       : std::max<std::size_t>(body_length * 8 + 64, 1048576);
  // Headings and notes share one counter and allowance, the body has its own.
  std::int32_t first_counter = 0, body_counter = 0;
  std::size_t first_budget = budget_start, body_budget = budget_start;
  const std::map<std::string, ast::Blocks> no_notes;
  std::map<std::string, ast::Blocks> resolved_notes;
  HeadingQueues queues;
  Resolver r{std::move(links), extensions, greedy_paragraphs,
             inline_::InlineCtx{&note_labels, &no_notes, &examples, &first_counter, &first_budget,
                                false, greedy_paragraphs},
             &queues, text_runs};
  r.heading_runs = text_runs && heading_runs;

  if (extensions.contains(Extension::ImplicitHeaderReferences)) {
    identifiers::HeaderNumbering numbering(identifiers::style_for(extensions, greedy_paragraphs),
                                           greedy_paragraphs);
    // Runs before the notes and the body so that both find every heading reference, and before
    // `in_note` is set, as these headings belong to the body.
    r.gather_headers(blocks, numbering);
  }
  r.ctx.in_note = true;
  bool note_in_note = false;
  r.ctx.note_in_note = &note_in_note;
  // Notes are resolved once each in the order of their labels, not of their use. A reference to
  // another note is reported through the `note_in_note` pointer, so the flag can be read only
  // after this loop.
  for (const auto& [label, body] : notes) resolved_notes.emplace(label, r.resolve_blocks(body));
  // Where a note refers to a note, each note's text keeps its references
  // as marks, and the copies the document holds are tagged with their
  // labels: each block is filled out and numbered once made.
  std::map<std::string, ast::Blocks> marked_notes;
  if (note_in_note) {
    marked_notes = std::move(resolved_notes);
    resolved_notes.clear();
    // `tagged` gets a copy, so `marked_notes` keeps the text without tags, which is what
    // `numbering` copies from.
    for (const auto& [label, text] : marked_notes) resolved_notes.emplace(label, note_refs::tagged(label, text));
  }
  const std::uint64_t input = body_length;
  // An input of 1 MiB allows 64 + 16 = 80 MiB of copies; a sum too large for the type becomes its
  // maximum.
  const std::uint64_t copy_allowance = input > (UINT64_MAX - (std::uint64_t{16} << 20)) / 64
                                           ? UINT64_MAX
                                           : 64 * input + (std::uint64_t{16} << 20);
  // Weighs the notes on construction and keeps a reference to the map, so `marked_notes` must be
  // complete by now and stay unchanged.
  note_refs::Numbering numbering(marked_notes, copy_allowance);

  r.ctx = inline_::InlineCtx{&note_labels, &resolved_notes, &examples, &body_counter, &body_budget,
                             false, greedy_paragraphs};
  // Each block is dropped once resolved, so the intermediate tree and the
  // document are not both held whole.
  ast::Blocks out;
  // Most blocks give one, so the list is seldom moved; handed over, it
  // holds one block's at a time.
  if (sink == nullptr) out.reserve(blocks.size());
  for (IrBlock& b : blocks) {
    const std::size_t first = out.size();
    r.resolve_block(b, out);
    if (!r.passed.empty()) break;
    if (note_in_note) {
      // Only the blocks just made are passed on: `number` counts every note it is shown, so
      // earlier blocks seen twice would shift the numbers.
      ast::Blocks made(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(first)),
                       std::make_move_iterator(out.end()));
      out.resize(first);
      numbering.number(made);
      for (ast::Block& m : made) out.push_back(std::move(m));
      // Past a bound the read fails: the rest is not made.
      if (!numbering.passed().empty()) break;
    }
    // Moved out, so that its text is freed here: assigning an empty block
    // would keep the text's buffer (an empty short string is copied in).
    [[maybe_unused]] IrBlock dropped = std::move(b);
    // Comes after the numbering, because a block given to the sink can no longer be changed here.
    if (sink != nullptr) {
      for (ast::Block& made : out) sink->take(std::move(made));
      out.clear();
    }
  }
  if (passed_limit != nullptr) *passed_limit = r.passed.empty() ? numbering.passed() : r.passed;
  identifiers::assign_header_identifiers(out, extensions, greedy_paragraphs);
  return out;
}

// Identifiers are assigned over the finished list at the end of `resolve_document`, so blocks may
// leave early only where the dialect assigns none.
bool hands_blocks_over(velto_core::Extensions extensions, bool greedy_paragraphs) {
  return identifiers::style_for(extensions, greedy_paragraphs) == identifiers::IdStyle::None;
}

}  // namespace velto_readers::commonmark::resolve
