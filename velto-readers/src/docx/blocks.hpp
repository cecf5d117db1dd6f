// The block accumulator of one block container: list paragraphs become
// nested lists, code paragraphs one code block, quote paragraphs one block
// quote, and captions join the image or table beside them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::docx::blocks {

namespace ast = velto_ast::ast;

struct ListEntry {
  std::int64_t number = 0;
  // None makes a bullet item.
  std::optional<std::pair<ast::ListNumberStyle, ast::ListNumberDelim>> marker;
  ast::Block block;
  std::int32_t num_id = 0;
  std::int32_t ilvl = 0;
  // A task item, whose box begins its text: task items of one level in a
  // row are one list, each item having a numbering of its own.
  bool task = false;
  // A paragraph without a marker, of another numbering than the item
  // before it at its level: a further paragraph of that item.
  bool blank = false;
};

class BlockSink {
 public:
  BlockSink() = default;
  // A sink for content nested in `parent` (a content control) whose blocks
  // stand in the parent's output.  The parent's pending runs are closed and
  // its output taken over only when the first block arrives, and handed
  // back by `finish`, so nesting costs nothing per level.
  explicit BlockSink(BlockSink* parent) : parent_(parent) {}
  void emit(ast::Block block);
  // A picture's paragraph, which a caption after it makes a figure; with
  // `figure`, a figure already (a figure's own table), captioned or not.
  void emit_image(ast::Inlines inlines, bool figure = false);
  void emit_table(ast::Block block);
  void push_list(ListEntry entry);
  void push_quote(ast::Block block);
  void push_code(std::string line);
  // A caption: of the picture or table just before, unless `before_table`
  // (a table's own caption style), else of what follows.
  void push_caption(ast::Blocks caption, bool before_table = false);
  void interrupt();
  void flush_list();
  void close_quote();
  void flush_code();
  void release_caption();
  // The blocks; for a nested sink nothing, its blocks being the parent's.
  ast::Blocks finish() &&;

 private:
  enum class Last : std::uint8_t { Other, ImagePara, Table };

  void close_all();
  ast::Blocks& out();

  ast::Blocks out_;
  std::vector<ListEntry> pending_list_;
  ast::Blocks pending_quote_;
  std::vector<std::string> pending_code_;
  std::optional<ast::Blocks> pending_caption_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> list_counters_;
  Last last_ = Last::Other;
  BlockSink* parent_ = nullptr;
  bool adopted_ = false;
};

}  // namespace velto_readers::docx::blocks
