/*
 * Writes document blocks as RTF by appending to one buffer, out_. block picks a writer for each
 * kind of block, and begin_paragraph builds every paragraph's opening from shared state:
 * alignment, left indent, whether a table cell is open, and a list marker that may be waiting.
 * Code that changes the alignment or the indent for nested content saves the old value and puts it
 * back afterwards. Spacing after a list is known only once the list has been written, so it is
 * recorded as positions in out_, and finish splices it in at the end.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "velto-core/src/stack.hpp"
#include "velto-writers/src/common/lists.hpp"
#include "velto-writers/src/common/raw_passthrough.hpp"
#include "velto-writers/src/common/tables.hpp"
#include "velto-writers/src/rtf/escape.hpp"
#include "velto-writers/src/rtf/state.hpp"

namespace velto_writers::rtf {

namespace ast = velto_ast::ast;

namespace {

// Both figures are in bytes, 128 KiB and 32 MiB, and go to maybe_grow wherever nested content
// recurses: in block, and in caption_inlines for Divs.
constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;

std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // Subtracting a positive b can only overflow downwards, so the sign of b alone picks the limit.
  if (__builtin_sub_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::min()
                                                     : std::numeric_limits<std::int64_t>::max();
  return r;
}

std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) {
    // Operands of different sign have a negative product, so an overflow there ends at the
    // minimum.
    return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
  }
  return r;
}

std::int64_t sat_add(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                     : std::numeric_limits<std::int64_t>::min();
  return r;
}

// Rounded half away from zero, saturating; not-a-number gives 0.
std::int64_t round_twips(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  // As a double this limit is 2^63, one more than the largest int64, so >= also stops the one
  // value whose cast would be undefined.
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

std::string_view alignment_word(ast::Alignment a) {
  switch (a) {
    case ast::Alignment::AlignRight: return "\\qr";
    case ast::Alignment::AlignCenter: return "\\qc";
    default: return "\\ql";
  }
}

// A paragraph is blank only when it has no inlines at all; one holding a single space is not. A
// Div is blank when everything inside it is, so an empty Div counts as blank. Any other kind, even
// a list without items, is not.
bool block_is_blank(const ast::Block& b) {
  if (auto* p = std::get_if<ast::Plain>(&b)) return p->content.empty();
  if (auto* p = std::get_if<ast::Para>(&b)) return p->content.empty();
  if (auto* d = std::get_if<ast::Div>(&b)) {
    // Iterative over nested Divs: a work list of block lists.
    std::vector<const ast::Blocks*> work{&d->content};
    while (!work.empty()) {
      const ast::Blocks* list = work.back();
      work.pop_back();
      for (const ast::Block& c : *list) {
        if (auto* inner = std::get_if<ast::Div>(&c)) {
          // Divs go on the work list, so the call below sees only other kinds and recursion stops
          // one level down, however deep the Divs nest.
          work.push_back(&inner->content);
        } else if (!block_is_blank(c)) {
          return false;
        }
      }
    }
    return true;
  }
  return false;
}

// A row without cells is blank too, as is one whose cells hold no blocks.
bool row_is_blank(const ast::Row& row) {
  for (const ast::Cell& c : row.cells) {
    for (const ast::Block& b : c.blocks) {
      if (!block_is_blank(b)) return false;
    }
  }
  return true;
}

}  // namespace

void State::raise_indent(std::int32_t by) {
  std::int32_t r = 0;
  // The callers pass positive steps, so an overflow stops at the maximum. A stopped indent can't
  // be undone by subtracting the step, which is why callers restore a saved value instead.
  left_indent_ = __builtin_add_overflow(left_indent_, by, &r) ? std::numeric_limits<std::int32_t>::max() : r;
}

// Consumes the State and yields the text. Each recorded position is an offset into out_ as it was
// written, so the pieces are copied to a new string rather than inserted in place, which would
// shift the later offsets.
std::string State::finish() && {
  if (insertions_.empty()) return std::move(out_);
  // The loop below needs ascending positions: pos - from is unsigned and would wrap if a smaller
  // position followed a larger one.
  std::stable_sort(insertions_.begin(), insertions_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t extra = 0;
  // Six is the length of "\sa180". A position with count 2 therefore adds 12 characters.
  for (const auto& [pos, count] : insertions_) extra += count * 6;
  std::string text;
  text.reserve(out_.size() + extra);
  std::size_t from = 0;
  for (const auto& [pos, count] : insertions_) {
    text.append(out_, from, pos - from);
    for (std::size_t i = 0; i < count; ++i) text += "\\sa180";
    from = pos;
  }
  text.append(out_, from, std::string::npos);
  return text;
}

void State::blocks(const ast::Blocks& list) {
  for (const ast::Block& b : list) block(b);
}

void State::block(const ast::Block& b) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { block_here(b); });
}

// Opens a group that end_paragraph must close. A waiting list marker is used up here, whatever
// kind of block opens the paragraph. The first paragraph of a left-aligned top-level bullet item
// starts as "{\pard \ql \f0 \sa0 \li360 \fi-360 \bullet \tx360\tab ".
void State::begin_paragraph(int space_after) {
  out_ += "{\\pard";
  if (in_table_) out_ += "\\intbl";
  out_ += ' ';
  out_ += alignment_;
  out_ += " \\f0 \\sa";
  out_ += std::to_string(space_after);
  out_ += " \\li";
  out_ += std::to_string(left_indent_);
  out_ += " \\fi";
  std::optional<PendingMarker> marker = std::move(pending_marker_);
  // Moving from an optional leaves it engaged, so without this reset the next paragraph would get
  // a marker as well.
  pending_marker_.reset();
  out_ += std::to_string(marker ? marker->first_indent : 0);
  out_ += ' ';
  if (marker) out_ += marker->text;
}

void State::end_paragraph() { out_ += "\\par}\n"; }

// Kinds that hold blocks come back through blocks, and so through the stack check in block. Plain
// differs from Para only in the space after it, 0 against 180 twips. A kind not named here writes
// nothing.
void State::block_here(const ast::Block& b) {
  if (auto* p = std::get_if<ast::Plain>(&b)) {
    begin_paragraph(0);
    inlines(p->content);
    return end_paragraph();
  }
  if (auto* p = std::get_if<ast::Para>(&b)) {
    begin_paragraph(180);
    inlines(p->content);
    return end_paragraph();
  }
  if (auto* lb = std::get_if<ast::LineBlock>(&b)) {
    // All lines share one paragraph, so a waiting marker and the space after it apply once to the
    // whole block.
    begin_paragraph(180);
    for (std::size_t i = 0; i < lb->lines.size(); ++i) {
      if (i > 0) out_ += "\\line ";
      inlines(lb->lines[i]);
    }
    return end_paragraph();
  }
  if (auto* cb = std::get_if<ast::CodeBlock>(&b)) return code_block(cb->text);
  if (auto* raw = std::get_if<ast::RawBlock>(&b)) {
    out_ += common::raw_passthrough(*raw->format, raw->text, "rtf", 2);
    return;
  }
  if (auto* q = std::get_if<ast::BlockQuote>(&b)) {
    const std::int32_t saved = left_indent_;
    raise_indent(720);
    blocks(q->content);
    left_indent_ = saved;
    return;
  }
  if (auto* ol = std::get_if<ast::OrderedList>(&b)) return ordered_list(*ol);
  if (auto* bl = std::get_if<ast::BulletList>(&b)) return bullet_list(*bl);
  if (auto* dl = std::get_if<ast::DefinitionList>(&b)) return definition_list(*dl);
  if (auto* h = std::get_if<ast::Header>(&b)) return header(*h);
  if (std::holds_alternative<ast::HorizontalRule>(b)) {
    // The rule is a centred paragraph of em dashes, so the alignment of the surroundings, such as
    // a table cell, is set aside for it.
    const std::string_view saved = alignment_;
    alignment_ = "\\qc";
    begin_paragraph(180);
    out_ += "\\emdash\\emdash\\emdash\\emdash\\emdash";
    end_paragraph();
    alignment_ = saved;
    return;
  }
  if (auto* t = std::get_if<ast::TableBlock>(&b)) return table(*t->table);
  if (auto* f = std::get_if<ast::Figure>(&b)) {
    blocks(f->content);
    blocks(f->caption->blocks);
    return;
  }
  if (auto* d = std::get_if<ast::Div>(&b)) return blocks(d->content);
}

void State::header(const ast::Header& h) {
  begin_paragraph(180);
  out_ += "\\outlinelevel";
  // Level 1 gives \outlinelevel0 and \fs36, level 3 gives \outlinelevel2 and \fs28; \fs counts
  // half points, so these are 18 and 14 points. The saturating helpers keep an extreme level from
  // overflowing.
  out_ += std::to_string(sat_sub(h.level, 1));
  out_ += " \\b \\fs";
  out_ += std::to_string(sat_sub(40, sat_mul(4, h.level)));
  out_ += ' ';
  inlines(h.content);
  end_paragraph();
}

void State::code_block(std::string_view text) {
  // Only one final newline goes, so "a\n\n" still ends with an empty line.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  begin_paragraph(180);
  out_ += "\\f1 ";
  std::size_t from = 0;
  // Writes the piece up to each newline and then a \line. Empty text passes once and leaves an
  // empty paragraph. After a newline at the very end, from equals the size, which find and substr
  // both accept.
  for (;;) {
    const std::size_t at = text.find('\n', from);
    append_escaped(out_, text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    out_ += "\\line\n";
    from = at + 1;
  }
  end_paragraph();
}

// Leaves the marker in pending_marker_ for the first paragraph the item opens, at whatever depth
// that is. When a bullet item starts with a nested bullet list, one paragraph at \li720 carries
// "\bullet \tx360\tab \endash \tx360\tab ".
void State::list_item(std::string_view marker, const ast::Blocks& item) {
  const std::int32_t saved = left_indent_;
  raise_indent(360);
  // The marker of an outer item still waiting is extended in place, so a
  // chain of first-block lists costs the length of the markers once.
  PendingMarker next;
  if (pending_marker_) next.text = std::move(pending_marker_->text);
  next.text += marker;
  next.text += "\\tx360\\tab ";
  // The first line hangs back by the same 360 twips that the indent was raised, so the marker
  // stands to the left of the text.
  next.first_indent = -360;
  pending_marker_ = std::move(next);
  if (item.empty()) {
    // An empty item still needs a paragraph, or its marker would never be written.
    begin_paragraph(0);
    end_paragraph();
  } else {
    block(item.front());
    // A first block that opens no paragraph leaves the marker unused; without this it would land
    // on the item's second block.
    pending_marker_.reset();
    for (std::size_t i = 1; i < item.size(); ++i) block(item[i]);
  }
  pending_marker_.reset();
  left_indent_ = saved;
}

void State::bullet_list(const ast::BulletList& list) {
  const std::size_t start = out_.size();
  if (list_depth_ < std::numeric_limits<std::uint32_t>::max()) ++list_depth_;
  // Depth 1 gets a bullet, depth 2 an en dash, depth 3 a bullet again. Ordered and definition
  // lists count towards the depth too, so a bullet list directly inside a numbered one starts with
  // the en dash.
  const std::string_view marker = list_depth_ % 2 == 1 ? "\\bullet " : "\\endash ";
  for (const ast::Blocks& item : list.items) list_item(marker, item);
  if (list_depth_ > 0) --list_depth_;
  append_list_spacing(start);
}

void State::ordered_list(const ast::OrderedList& list) {
  const std::size_t start = out_.size();
  if (list_depth_ < std::numeric_limits<std::uint32_t>::max()) ++list_depth_;
  const ast::ListAttributes& a = list.list_attributes;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    // A list starting at 3 numbers its items 3, 4, 5; near the top of the range the number stays
    // at the maximum.
    const std::int64_t number = sat_add(a.start, static_cast<std::int64_t>(i));
    list_item(common::lists::ordered_marker(number, a.style, a.delim), list.items[i]);
  }
  if (list_depth_ > 0) --list_depth_;
  append_list_spacing(start);
}

// Terms are paragraphs at the current indent and definitions follow 360 twips further in, without
// markers. The last paragraph gets the list spacing as in the other lists.
void State::definition_list(const ast::DefinitionList& list) {
  const std::size_t start = out_.size();
  if (list_depth_ < std::numeric_limits<std::uint32_t>::max()) ++list_depth_;
  for (const ast::DefinitionItem& item : list.items) {
    begin_paragraph(0);
    inlines(item.term);
    end_paragraph();
    const std::int32_t saved = left_indent_;
    raise_indent(360);
    for (const ast::Blocks& def : item.definitions) blocks(def);
    left_indent_ = saved;
  }
  if (list_depth_ > 0) --list_depth_;
  append_list_spacing(start);
}

// Records "\sa180" before the last "\par}" of the text written since
// `start`.  The buffer is searched only where it was not searched before.
void State::append_list_spacing(std::size_t start) {
  const std::string_view text(out_);
  // "\par}" has five characters, so one that straddles the old end of the buffer starts at most
  // four characters before it.
  const std::size_t from = scanned_ >= 4 ? scanned_ - 4 : 0;
  const std::size_t found = text.substr(from).rfind("\\par}");
  if (found != std::string_view::npos) last_par_ = from + found;
  scanned_ = out_.size();
  // The last paragraph end lies before the list, so the list wrote no paragraph, as with an empty
  // one, and there is nothing to space.
  if (!last_par_ || *last_par_ < start) return;
  // Nested lists that end in the same paragraph share one position: the inner list records it and
  // the outer raises its count to 2. The inserted \sa180 follows the \sa of the paragraph's
  // opening and so overrides it.
  if (!insertions_.empty() && insertions_.back().first == *last_par_) {
    ++insertions_.back().second;
  } else {
    insertions_.emplace_back(*last_par_, 1);
  }
}

void State::table(const ast::Table& t) {
  // A row longer than the specifications, or pushed right by row spans,
  // widens the table; a column added so has the mean width of the others
  // (all of them shrunk to the page when that makes them wider).
  const std::vector<ast::ColSpec> specs = common::tables::placed_specs(t);
  const std::size_t n = specs.size();
  double sum = 0;
  std::size_t sized = 0;
  for (const ast::ColSpec& c : t.col_specs) {
    sum += c.width.width.value_or(0.0);
    sized += c.width.width ? 1 : 0;
  }
  // Takes the mean over columns that state a width. With widths 0.5 and 0.7 and one added column,
  // the added one gets 0.6, the total is 1.8 and the scale 1/1.8. The edges then come out at 2400,
  // 5760 and 8640.
  const double added = sized > 0 ? sum / static_cast<double>(sized) : 0.0;
  // The difference is unsigned, so placed_specs must return at least as many columns as the table
  // specifies.
  const double total = sum + added * static_cast<double>(n - t.col_specs.size());
  const double scale = total > 1.0 ? 1.0 / total : 1.0;
  std::vector<std::int64_t> edges;
  edges.reserve(n);
  // Columns without widths are sized from their content (a line of the
  // text width holds some 72 characters of the body font).
  const std::vector<double> fitted = sum > 0 ? std::vector<double>{} : common::tables::content_widths(t, n, 72);
  double running = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const ast::ColSpec& c = specs[j];
    double fraction = fitted.empty() ? 0.0 : fitted[j];
    if (c.width.width) fraction = *c.width.width * scale;
    else if (sum > 0) fraction = j >= t.col_specs.size() ? added * scale : 0.0;
    running += fraction;
    // \cellx takes a right edge, not a width. Rounding the running sum rather than each width
    // keeps rounding errors from adding up; 8640 twips is six inches.
    edges.push_back(round_twips(running * 8640));
  }
  using common::tables::RowSpanGrid;
  {
    // Head, foot and each body get a grid of their own, so row spans tracked in one are not
    // carried into the next. Within a section the rows must be placed in order.
    RowSpanGrid grid = RowSpanGrid::for_columns(n);
    bool first = true;
    for (const ast::Row& row : t.head.rows) {
      // Blank head rows are dropped, and the first one written gets the bottom border.
      if (row.cells.empty() || row_is_blank(row)) continue;
      table_row(edges, specs, row, grid, first);
      first = false;
    }
  }
  for (const ast::TableBody& body : t.bodies) {
    RowSpanGrid grid = RowSpanGrid::for_columns(n);
    for (const ast::Row& row : body.head) table_row(edges, specs, row, grid, false);
    for (const ast::Row& row : body.body) table_row(edges, specs, row, grid, false);
  }
  {
    RowSpanGrid grid = RowSpanGrid::for_columns(n);
    for (const ast::Row& row : t.foot.rows) table_row(edges, specs, row, grid, false);
  }
  // The caption paragraph is written even when the caption is empty.
  begin_paragraph(180);
  bool any = false;
  caption_inlines(t.caption.blocks, any);
  end_paragraph();
}

// The inlines of the caption's paragraphs, Divs entered, a line break
// between two paragraphs.
void State::caption_inlines(const ast::Blocks& list, bool& any) {
  // Kinds other than Plain, Para and Div are skipped. any is shared with the nested calls, so the
  // break also falls between paragraphs of different Divs.
  for (const ast::Block& b : list) {
    const ast::Inlines* content = nullptr;
    if (auto* p = std::get_if<ast::Plain>(&b)) content = &p->content;
    if (auto* p = std::get_if<ast::Para>(&b)) content = &p->content;
    if (auto* d = std::get_if<ast::Div>(&b)) {
      velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { caption_inlines(d->content, any); });
      continue;
    }
    if (content == nullptr) continue;
    if (any) out_ += "\\line ";
    any = true;
    inlines(*content);
  }
}

void State::table_row(const std::vector<std::int64_t>& edges, const std::vector<ast::ColSpec>& specs,
                      const ast::Row& row, common::tables::RowSpanGrid& grid, bool header) {
  const std::vector<common::tables::GridSlot> slots = grid.place_slots(row.cells);
  out_ += "{\n\\trowd \\trgaph120\n";
  for (const std::int64_t edge : edges) {
    // Cell properties in RTF apply to the next \cellx, so the border is repeated before each one.
    if (header) out_ += "\\clbrdrb\\brdrs";
    out_ += "\\cellx";
    out_ += std::to_string(edge);
  }
  out_ += "\n\\trkeep\\intbl\n{\n";
  // Runs over the edges, not the slots, because a row needs one \cell for each \cellx. Positions
  // without a cell that starts there get an empty one.
  for (std::size_t j = 0; j < edges.size(); ++j) {
    const auto* cell = j < slots.size() ? std::get_if<common::tables::GridSlot::Cell>(&slots[j].kind) : nullptr;
    if (cell == nullptr) {
      out_ += "{\\cell}\n";
      continue;
    }
    const std::string_view saved_alignment = alignment_;
    const bool saved_in_table = in_table_;
    ast::Alignment a = cell->cell->alignment;
    // The cell's own alignment wins, then that of its column; if both are default, alignment_word
    // gives left.
    if (a == ast::Alignment::AlignDefault) {
      a = cell->column < specs.size() ? specs[cell->column].alignment : ast::Alignment::AlignDefault;
    }
    alignment_ = alignment_word(a);
    in_table_ = true;
    out_ += '{';
    const std::size_t start = out_.size();
    blocks(cell->cell->blocks);
    // The cell's last paragraph ends with the cell mark, not with a
    // paragraph mark of its own: "\par" there would add an empty paragraph.
    constexpr std::string_view kLast = "\\par}\n";
    // The length test keeps the match inside this cell. Cutting "\par}" also removes the brace
    // that closed the paragraph, so "\cell}}" closes both the paragraph and the cell, while the
    // other branch closes only the cell.
    if (out_.size() >= start + kLast.size() && std::string_view(out_).substr(out_.size() - kLast.size()) == kLast) {
      out_.resize(out_.size() - kLast.size());
      out_ += "\\cell}}\n";
    } else {
      out_ += "\\cell}\n";
    }
    alignment_ = saved_alignment;
    in_table_ = saved_in_table;
  }
  out_ += "}\n\\intbl\\row}\n";
}

}  // namespace velto_writers::rtf
