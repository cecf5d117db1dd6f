/*
 * Collects characters, spaces, breaks and nodes and assembles them into paragraphs, lists and
 * tables. Text gathers in run_text_ while its format stays the same, becomes atoms in the
 * innermost bookmark frame, and end_paragraph turns the atoms into a block for a table cell, the
 * pending list or blocks_. The caller sets the paragraph's table, list and heading fields before
 * ending it. Pending lists and tables are flushed before a block that belongs to neither, which
 * keeps document order. One of the finish methods comes last and consumes the emitter.
 */
#include "velto-readers/src/rtf/emitter.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::rtf::emitter {

namespace ast = velto_ast::ast;
using inlines::Atom;
using inlines::CharFormat;

void Emitter::push_char(char32_t c, const CharFormat& f) {
  if (f.hidden) return;
  // push_space has already flushed the previous run, so the space lands between that run and the
  // new character.
  resolve_space();
  if (!run_text_.empty() && !(f == run_format_)) flush_text();
  if (run_text_.empty()) run_format_ = f;
  if (f.all_caps) {
    velto_ast::unicode::append_upper(run_text_, c);
  } else {
    velto_ast::unicode::append_utf8(run_text_, c);
  }
  has_content = true;
}

void Emitter::push_str(std::u32string_view s, const CharFormat& f) {
  for (const char32_t c : s) push_char(c, f);
}

void Emitter::push_break(const CharFormat& f) {
  if (f.hidden) return;
  flush_text();
  resolve_space();
  add_atom(Atom{Atom::Kind::Break, f, {}, std::nullopt});
  has_content = true;
}

void Emitter::push_node(ast::Inline node, const CharFormat& f) {
  if (f.hidden) return;
  flush_text();
  resolve_space();
  add_atom(Atom{Atom::Kind::Node, f, {}, std::move(node)});
  has_content = true;
}

// Holds a space back until something follows it. A run of spaces collapses into one with the
// format of the first, and a space at the paragraph's end can still be dropped.
void Emitter::push_space(const CharFormat& f) {
  flush_text();
  if (pending_space_) return;
  pending_space_ = true;
  space_format_ = f;
}

void Emitter::flush_text() {
  if (run_text_.empty()) return;
  add_atom(Atom{Atom::Kind::Text, run_format_, std::move(run_text_), std::nullopt});
  run_text_.clear();
}

void Emitter::resolve_space() {
  if (!pending_space_) return;
  pending_space_ = false;
  // A space before any content is dropped, unless edge spaces are kept.
  if (has_content || keep_edge_spaces_) {
    add_atom(Atom{Atom::Kind::Space, space_format_, {}, std::nullopt});
    has_content = true;
  }
}

void Emitter::open_bookmark(std::string name) {
  flush_text();
  // The pending space is settled before the new frame opens, so it stays outside the bookmark.
  resolve_space();
  frames_.push_back(Frame{{}, std::move(name)});
}

// Wraps the innermost frame's content in a span and adds it to the frame below, so at least two
// frames have to be open. A bookmark without content disappears and gives false.
bool Emitter::fold_bookmark() {
  Frame frame = std::move(frames_.back());
  frames_.pop_back();
  ast::Inlines content = inlines::build_inlines(std::move(frame.atoms));
  if (content.empty()) return false;
  ast::Span span{ast::Attr{frame.id.value_or(std::string()), {}, {}}, std::move(content)};
  add_atom(Atom{Atom::Kind::Node, CharFormat{}, {}, ast::Inline(std::move(span))});
  return true;
}

bool Emitter::close_bookmark() {
  flush_text();
  resolve_space();
  // The bottom frame belongs to the paragraph, so an end mark with no open bookmark is ignored.
  if (frames_.size() < 2) return false;
  if (!fold_bookmark()) return false;
  has_content = true;
  return true;
}

// Ends the inline content and leaves the bottom frame empty for the next paragraph. Bookmarks
// still open are folded here, so none reaches across paragraphs. A trailing space is kept just
// when edge spaces are.
std::vector<Atom> Emitter::take_atoms() {
  flush_text();
  if (keep_edge_spaces_ && pending_space_) add_atom(Atom{Atom::Kind::Space, space_format_, {}, std::nullopt});
  pending_space_ = false;
  while (frames_.size() > 1) fold_bookmark();
  has_content = false;
  std::vector<Atom> atoms = std::move(frames_.back().atoms);
  frames_.back().atoms.clear();
  return atoms;
}

void Emitter::end_paragraph() {
  std::vector<Atom> atoms = take_atoms();
  // The paragraph's end already ends the line, so one final break is redundant; earlier ones stay.
  if (!atoms.empty() && atoms.back().kind == Atom::Kind::Break) atoms.pop_back();
  if (atoms.empty()) return;
  ast::Block block = ast::Para{};
  if (heading_level) {
    // Outline level 0 becomes heading 1, and a negative level counts as 0. Widening before adding
    // 1 avoids overflow at the largest 32-bit level.
    const std::int64_t level = std::int64_t{std::max<std::int32_t>(*heading_level, 0)} + 1;
    block = ast::Header{level, ast::Attr{}, inlines::strip_heading_emphasis(inlines::build_inlines(std::move(atoms)))};
  } else if (auto code = inlines::mono_code_block(atoms)) {
    block = ast::CodeBlock{ast::Attr{}, std::move(*code)};
  } else {
    block = ast::Para{inlines::build_inlines(std::move(atoms))};
  }
  if (in_table) {
    reach(depth());
    tables_.back().cell_blocks.push_back(std::move(block));
    return;
  }
  // A heading that names a list is numbered by it (outline numbering), not
  // an item of it: it stands as a heading between lists.
  if (in_list && !heading_level) {
    // A table waiting before this item is finished first. Any list paragraphs still held are older
    // than that table, so they are flushed ahead of it.
    if (tables_.size() > 1 || !tables_[0].rows.empty() || !tables_[0].cells.empty()) {
      flush_list();
      finish_table();
    }
    ListParagraph p{std::move(block), list_number, list_level, 1, std::nullopt};
    if (levels && list_level >= 0 && static_cast<std::size_t>(list_level) < levels->size()) {
      const LevelDef& def = (*levels)[static_cast<std::size_t>(list_level)];
      // A level without a style keeps the start of 1 and an empty style, which makes a bullet
      // list.
      if (def.style) {
        p.start = def.start;
        p.style = def.style;
      }
    }
    list_paragraphs_.push_back(std::move(p));
    return;
  }
  flush_list();
  finish_table();
  blocks_.push_back(std::move(block));
}

ast::Cell Emitter::make_cell(ast::Blocks blocks) const {
  ast::Cell cell;
  cell.blocks = std::move(blocks);
  return cell;
}

std::size_t Emitter::depth() const {
  if (!in_table) return 0;
  return std::clamp<std::size_t>(static_cast<std::size_t>(std::max<std::int32_t>(nesting, 1)), 1, kMaxNesting);
}

// Makes `want` the innermost open table level. Closing a level puts its finished table into the
// open cell of the level above, so going from 3 to 1 folds the third into the second and that into
// the first. At least one level remains, which lets other methods use tables_[0] freely.
void Emitter::reach(std::size_t want) {
  want = std::max<std::size_t>(want, 1);
  while (tables_.size() > want) {
    std::optional<ast::Block> table = build_table(tables_.back());
    tables_.pop_back();
    if (table) tables_.back().cell_blocks.push_back(std::move(*table));
  }
  while (tables_.size() < want) tables_.emplace_back();
}

void Emitter::end_cell(bool nested) {
  // The last paragraph has to reach its cell before the cell closes. A cell without paragraphs is
  // still added, so the columns stay aligned.
  end_paragraph();
  reach(nested ? depth() : 1);
  TableLevel& t = tables_.back();
  t.cells.push_back(make_cell(std::move(t.cell_blocks)));
  t.cell_blocks.clear();
  t.column_count = std::max<std::int64_t>(t.column_count, static_cast<std::int64_t>(t.cells.size()));
}

void Emitter::end_row(bool nested) {
  end_paragraph();
  // A nested row's properties follow its last cell, whose paragraph gives
  // the depth.
  if (nested && depth() < 2) nested = false;
  reach(nested ? depth() : 1);
  TableLevel& t = tables_.back();
  // Paragraphs after the last cell end form one more cell instead of being lost.
  if (!t.cell_blocks.empty()) {
    t.cells.push_back(make_cell(std::move(t.cell_blocks)));
    t.cell_blocks.clear();
  }
  if (!t.cells.empty()) {
    t.column_count = std::max<std::int64_t>(t.column_count, static_cast<std::int64_t>(t.cells.size()));
    ast::Row row;
    row.cells = std::move(t.cells);
    t.cells.clear();
    t.rows.push_back(std::move(row));
  }
  // The end of an outer row leaves table mode; the next paragraph is in a table just if in_table
  // is set again.
  if (!nested) in_table = false;
}

void Emitter::define_row() {
  // A row definition may come before its nested level has been opened, so the index is limited to
  // the levels that exist. The cell count restarts, while column_count keeps its maximum.
  tables_[std::min(std::max<std::size_t>(depth(), 1), tables_.size()) - 1].cellx_count = 0;
}

void Emitter::define_cell() {
  TableLevel& t = tables_[std::min(std::max<std::size_t>(depth(), 1), tables_.size()) - 1];
  ++t.cellx_count;
  // A definition can widen the table beyond its cells: two cells under a three-cell definition
  // give three columns.
  t.column_count = std::max(t.column_count, t.cellx_count);
}

// Rows are padded to the widest row or row definition; the empty cells
// added in one document are bounded, and a table past the bound marks the
// allowance exceeded, which fails the read.
std::optional<ast::Block> Emitter::build_table(TableLevel& t) {
  // Paragraphs of a cell that no cell end closed are its last cell.
  if (!t.cell_blocks.empty()) {
    t.cells.push_back(make_cell(std::move(t.cell_blocks)));
    t.cell_blocks.clear();
  }
  if (!t.cells.empty()) {
    ast::Row row;
    row.cells = std::move(t.cells);
    t.cells.clear();
    t.rows.push_back(std::move(row));
  }
  const std::int64_t column_count = t.column_count;
  // The outermost level is reused for the next table, so its width must not carry over.
  t.column_count = 0;
  if (t.rows.empty()) return std::nullopt;
  const auto columns = static_cast<std::size_t>(std::max<std::int64_t>(column_count, 1));
  for (ast::Row& row : t.rows) {
    if (row.cells.size() >= columns) continue;
    const std::size_t missing = columns - row.cells.size();
    if (padding_->left < missing) {
      padding_->exceeded = true;
      continue;
    }
    padding_->left -= missing;
    row.cells.resize(columns);
  }
  auto table = std::make_unique<ast::Table>();
  table->col_specs.resize(columns);
  ast::TableBody body;
  body.body = std::move(t.rows);
  t.rows.clear();
  table->bodies.push_back(std::move(body));
  return ast::Block(ast::TableBlock{ast::Box<ast::Table>(std::move(*table))});
}

void Emitter::finish_table() {
  reach(1);
  if (auto table = build_table(tables_[0])) blocks_.push_back(std::move(*table));
}

void Emitter::flush_list() {
  std::size_t from = 0;
  while (from < list_paragraphs_.size()) {
    ast::Block block = ast::Para{};
    const std::size_t used = std::max<std::size_t>(build_one_list(from, 0, block), 1);
    blocks_.push_back(std::move(block));
    from += used;
  }
  list_paragraphs_.clear();
}

// Builds one list from consecutive paragraphs with the same number and level, and returns how many
// it used. Deeper paragraphs after an item become a list inside that item: levels 0, 1, 1, 0 under
// one number give two items, the first holding a sublist of two, and 4 is returned. The first
// paragraph decides the style and start.
std::size_t Emitter::build_one_list(std::size_t from, int depth, ast::Block& out) {
  if (from >= list_paragraphs_.size()) {
    out = ast::BulletList{};
    return 0;
  }
  const std::int32_t number = list_paragraphs_[from].number;
  const std::int32_t level = list_paragraphs_[from].level;
  const std::int32_t start = list_paragraphs_[from].start;
  const auto style = list_paragraphs_[from].style;
  std::vector<ast::Blocks> items;
  std::size_t i = from;
  while (i < list_paragraphs_.size() && list_paragraphs_[i].number == number && list_paragraphs_[i].level == level) {
    ast::Blocks item;
    item.push_back(std::move(list_paragraphs_[i].block));
    ++i;
    // The depth limit bounds the recursion. Paragraphs left over end this list, and flush_list
    // starts another with them.
    if (i < list_paragraphs_.size() && depth < 256 && list_paragraphs_[i].level > level) {
      ast::Block sub = ast::Para{};
      i += build_one_list(i, depth + 1, sub);
      item.push_back(std::move(sub));
    }
    items.push_back(std::move(item));
  }
  if (style) {
    out = ast::OrderedList{ast::ListAttributes{start, *style, ast::ListNumberDelim::Period}, std::move(items)};
  } else {
    out = ast::BulletList{std::move(items)};
  }
  return i - from;
}

ast::Blocks Emitter::finish_blocks() && {
  // Content not closed by a paragraph end becomes the last paragraph. The list is flushed before
  // the table because list paragraphs still held are older.
  end_paragraph();
  flush_list();
  finish_table();
  return std::move(blocks_);
}

ast::Inlines Emitter::finish_inlines() && {
  // The open paragraph is taken as inlines directly, without becoming a block, and goes after the
  // content of the Plain and Para blocks before it. Their contents are joined with no separator.
  ast::Inlines last = inlines::build_inlines(take_atoms());
  ast::Inlines out;
  for (ast::Block& b : blocks_) {
    ast::Inlines* content = nullptr;
    if (auto* p = std::get_if<ast::Plain>(&b)) content = &p->content;
    if (auto* p = std::get_if<ast::Para>(&b)) content = &p->content;
    if (content == nullptr) continue;
    for (ast::Inline& in : *content) out.push_back(std::move(in));
  }
  for (ast::Inline& in : last) out.push_back(std::move(in));
  return out;
}

}  // namespace velto_readers::rtf::emitter
