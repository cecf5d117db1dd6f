/*
 * Gathers a container's blocks in order, holding back runs that may still grow: list entries,
 * quote paragraphs, code lines or a caption. Each push first closes the other kinds of run, so at
 * most one is pending at a time and the output keeps document order. `last_` records whether the
 * newest output is an uncaptioned picture or table that a following caption may join. A nested
 * sink borrows its parent's output on its first block and returns it in `finish`, which must run
 * before the parent is used again.
 */
#include "velto-readers/src/docx/blocks.hpp"

#include <limits>

namespace velto_readers::docx::blocks {

namespace {

// Lists nest at most this many levels below a top-level list.
constexpr std::size_t kMaxListDepth = 256;

// The caption's optional first member is left unset; only the blocks are filled.
ast::Caption make_caption(ast::Blocks blocks) { return ast::Caption{std::nullopt, std::move(blocks)}; }

ast::Block make_figure(ast::Blocks caption, ast::Inlines content) {
  ast::Blocks body;
  body.push_back(ast::Plain{std::move(content)});
  return ast::Figure{ast::Attr{}, make_caption(std::move(caption)), std::move(body)};
}

// Quote paragraphs in a row are one quote, code paragraphs one code block,
// in a list item as outside lists.
void append_to_item(ast::Blocks& item, ast::Block block) {
  // Merging looks only at the item's last block, so a paragraph between two code blocks keeps them
  // apart.
  if (!item.empty()) {
    auto* quote = std::get_if<ast::BlockQuote>(&block);
    auto* last_quote = std::get_if<ast::BlockQuote>(&item.back());
    if (quote && last_quote) {
      for (ast::Block& b : quote->content) last_quote->content.push_back(std::move(b));
      return;
    }
    auto* code = std::get_if<ast::CodeBlock>(&block);
    auto* last_code = std::get_if<ast::CodeBlock>(&item.back());
    if (code && last_code) {
      last_code->text += "\n" + code->text;
      return;
    }
  }
  item.push_back(std::move(block));
}

// Builds one list from the entries at `next`, consuming them.
ast::Block build_one_list(std::vector<ListEntry>& queue, std::size_t& next, std::size_t depth) {
  // Past this point at least one entry is consumed, since the first always matches itself; the
  // loops that call this rely on it to end.
  if (next >= queue.size()) return ast::BulletList{};
  const std::size_t first = next;
  const std::int32_t num_id = queue[first].num_id;
  const std::int32_t ilvl = queue[first].ilvl;
  const bool task = queue[first].task;
  auto same_list = [&](const ListEntry& e) {
    // Task entries match by level alone, others by numbering too. Levels 0, 1, 1, 0 of one
    // numbering give a list of two items, the first holding its paragraph and a nested list of
    // two.
    return e.ilvl == ilvl && (task ? e.task : e.num_id == num_id && !e.task);
  };
  std::vector<ast::Blocks> items;
  while (next < queue.size() && same_list(queue[next])) {
    ast::Blocks item;
    item.push_back(std::move(queue[next].block));
    const std::int32_t item_num_id = queue[next].num_id;
    ++next;
    while (next < queue.size()) {
      // At the depth limit a deeper entry ends this item and list instead, and the enclosing item
      // takes it up as a further list.
      if (depth < kMaxListDepth && queue[next].ilvl > ilvl) {
        item.push_back(build_one_list(queue, next, depth + 1));
      } else if (queue[next].ilvl == ilvl && queue[next].blank && queue[next].num_id != item_num_id) {
        append_to_item(item, std::move(queue[next].block));
        ++next;
      } else {
        break;
      }
    }
    // The empty paragraph that shows the marker of an item opening with a
    // list is no block of the item.
    if (item.size() > 1) {
      const ast::Inlines* text = nullptr;
      if (const auto* p = std::get_if<ast::Plain>(&item.front())) text = &p->content;
      else if (const auto* q = std::get_if<ast::Para>(&item.front())) text = &q->content;
      if (text && text->empty() && (std::holds_alternative<ast::BulletList>(item[1]) ||
                                    std::holds_alternative<ast::OrderedList>(item[1])))
        item.erase(item.begin());
    }
    items.push_back(std::move(item));
  }
  // Only `block` was moved out of the queue's entries, so the first one's number and marker are
  // still intact. Later items' numbers are not used.
  const ListEntry& head = queue[first];
  if (head.marker) {
    return ast::OrderedList{ast::ListAttributes{head.number, head.marker->first, head.marker->second},
                            std::move(items)};
  }
  return ast::BulletList{std::move(items)};
}

}  // namespace

ast::Blocks& BlockSink::out() {
  if (parent_ != nullptr && !adopted_) {
    // The parent's pending runs come before this sink's blocks, so they must reach its output
    // before that output is taken.
    parent_->close_all();
    // Through `out`, so every sink up the chain has taken over its parent's.
    ast::Blocks& above = parent_->out();
    // Until `finish` gives it back, the parent's output is empty, and blocks added there meanwhile
    // would be overwritten.
    out_ = std::move(above);
    above.clear();
    adopted_ = true;
  }
  return out_;
}

void BlockSink::close_all() {
  flush_list();
  close_quote();
  flush_code();
  release_caption();
}

void BlockSink::close_quote() {
  if (pending_quote_.empty()) return;
  out().push_back(ast::BlockQuote{std::move(pending_quote_)});
  pending_quote_.clear();
  last_ = Last::Other;
}

void BlockSink::flush_code() {
  // Tests the number of lines and not their content, so a single blank line still makes a code
  // block.
  if (pending_code_.empty()) return;
  std::string text;
  for (std::size_t i = 0; i < pending_code_.size(); ++i) {
    if (i > 0) text += '\n';
    text += pending_code_[i];
  }
  out().push_back(ast::CodeBlock{ast::Attr{}, std::move(text)});
  pending_code_.clear();
  last_ = Last::Other;
}

// A caption that found no picture or table becomes ordinary blocks in its place. An empty one
// writes nothing and leaves `last_` as it was.
void BlockSink::release_caption() {
  if (!pending_caption_) return;
  for (ast::Block& b : *pending_caption_) {
    out().push_back(std::move(b));
    last_ = Last::Other;
  }
  pending_caption_.reset();
}

void BlockSink::flush_list() {
  if (pending_list_.empty()) return;
  std::vector<ListEntry> queue = std::move(pending_list_);
  pending_list_.clear();
  std::size_t next = 0;
  // One run can give several lists, for example when the numbering changes at the outermost level
  // or a later entry is shallower than the first.
  while (next < queue.size()) {
    out().push_back(build_one_list(queue, next, 0));
    last_ = Last::Other;
  }
}

void BlockSink::emit(ast::Block block) {
  flush_list();
  close_quote();
  flush_code();
  release_caption();
  out().push_back(std::move(block));
  last_ = Last::Other;
}

void BlockSink::emit_image(ast::Inlines inlines, bool figure) {
  flush_list();
  close_quote();
  flush_code();
  // The caption is not released here as in `emit`, because a pending one belongs to this picture.
  // Only an uncaptioned result sets ImagePara, so a second caption cannot replace the first.
  if (!pending_caption_) {
    if (figure) out().push_back(make_figure({}, std::move(inlines)));
    else out().push_back(ast::Para{std::move(inlines)});
    last_ = Last::ImagePara;
    return;
  }
  ast::Blocks caption = std::move(*pending_caption_);
  pending_caption_.reset();
  out().push_back(make_figure(std::move(caption), std::move(inlines)));
  last_ = Last::Other;
}

void BlockSink::emit_table(ast::Block block) {
  flush_list();
  close_quote();
  flush_code();
  auto* table = std::get_if<ast::TableBlock>(&block);
  if (table == nullptr) {
    release_caption();
    out().push_back(std::move(block));
    last_ = Last::Other;
    return;
  }
  if (!pending_caption_) {
    out().push_back(std::move(block));
    last_ = Last::Table;
    return;
  }
  // Must happen before `block` is moved into the output, as `table` points into it.
  table->table->caption = make_caption(std::move(*pending_caption_));
  pending_caption_.reset();
  out().push_back(std::move(block));
  last_ = Last::Other;
}

void BlockSink::push_caption(ast::Blocks caption, bool before_table) {
  flush_list();
  close_quote();
  flush_code();
  // The flushes above set `last_` to Other if they wrote anything, so a caption after picture and
  // list does not reach back to the picture. `out_` can be read directly: `last_` is ImagePara or
  // Table only once this sink has written to its output.
  if (last_ == Last::ImagePara && !before_table && !out_.empty()) {
    if (auto* f = std::get_if<ast::Figure>(&out_.back()); f && f->caption->blocks.empty()) {
      f->caption->blocks = std::move(caption);
      last_ = Last::Other;
      return;
    }
    if (auto* para = std::get_if<ast::Para>(&out_.back())) {
      // The content is taken first because `pop_back` destroys the paragraph that `para` points
      // to.
      ast::Inlines content = std::move(para->content);
      out().pop_back();
      out().push_back(make_figure(std::move(caption), std::move(content)));
      last_ = Last::Other;
      return;
    }
  }
  if (last_ == Last::Table && !before_table && !out_.empty()) {
    if (auto* table = std::get_if<ast::TableBlock>(&out_.back())) {
      table->table->caption = make_caption(std::move(caption));
      last_ = Last::Other;
      return;
    }
  }
  // Of two captions in a row the earlier becomes plain blocks and the later one waits.
  release_caption();
  pending_caption_ = std::move(caption);
}

void BlockSink::push_list(ListEntry entry) {
  release_caption();
  close_quote();
  flush_code();
  if (entry.marker) {
    auto key = std::make_pair(entry.num_id, entry.ilvl);
    auto found = list_counters_.find(key);
    // The entry's own number counts only when its numbering and level have no counter yet;
    // afterwards the counter goes up by one. A start of 3 gives 3, 4, 5, also across a paragraph
    // that splits the list, as flushing keeps the counters. At the largest value it stays put.
    std::int64_t number = entry.number;
    if (found != list_counters_.end()) {
      number = found->second == std::numeric_limits<std::int64_t>::max() ? found->second
                                                                          : found->second + 1;
    }
    list_counters_[key] = number;
    // Deeper levels of this numbering start again when next used.
    auto it = list_counters_.upper_bound(key);
    while (it != list_counters_.end() && it->first.first == entry.num_id) it = list_counters_.erase(it);
    entry.number = number;
  }
  pending_list_.push_back(std::move(entry));
}

void BlockSink::push_quote(ast::Block block) {
  release_caption();
  flush_list();
  flush_code();
  pending_quote_.push_back(std::move(block));
}

void BlockSink::push_code(std::string line) {
  release_caption();
  flush_list();
  close_quote();
  pending_code_.push_back(std::move(line));
}

void BlockSink::interrupt() {
  flush_list();
  close_quote();
  flush_code();
  release_caption();
  // Set even if nothing was pending, so a caption that follows cannot join an earlier picture or
  // table.
  last_ = Last::Other;
}

ast::Blocks BlockSink::finish() && {
  close_all();
  if (parent_ == nullptr) return std::move(out_);
  // A nested sink that wrote nothing leaves the parent untouched, so its open list or quote can
  // continue. Otherwise `last_` is reset, since the newest block may be the nested sink's.
  if (adopted_) {
    parent_->out_ = std::move(out_);
    parent_->last_ = Last::Other;
  }
  return {};
}

}  // namespace velto_readers::docx::blocks
