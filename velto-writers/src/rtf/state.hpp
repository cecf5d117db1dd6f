// The per-call state of the RTF writer.  Everything is appended to one
// buffer; the space after a list's last paragraph is recorded as an
// insertion and applied when the text is taken out, so lists nested a
// million deep never shift the text written after them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/media.hpp"
#include "velto-writers/src/common/tables.hpp"

namespace velto_writers::rtf {

struct PendingMarker {
  std::string text;
  std::int32_t first_indent = 0;
};

class State {
 public:
  explicit State(std::shared_ptr<const velto_core::media::MediaBag> media) : media_(std::move(media)) {}

  void blocks(const velto_ast::ast::Blocks& list);
  void inlines(const velto_ast::ast::Inlines& list);
  // The text written, with the recorded insertions applied.
  std::string finish() &&;

 private:
  void block(const velto_ast::ast::Block& b);
  void block_here(const velto_ast::ast::Block& b);
  void inline_(const velto_ast::ast::Inline& in);
  void inline_here(const velto_ast::ast::Inline& in);

  void begin_paragraph(int space_after);
  void end_paragraph();
  void header(const velto_ast::ast::Header& h);
  void code_block(std::string_view text);
  void list_item(std::string_view marker, const velto_ast::ast::Blocks& item);
  void bullet_list(const velto_ast::ast::BulletList& list);
  void ordered_list(const velto_ast::ast::OrderedList& list);
  void definition_list(const velto_ast::ast::DefinitionList& list);
  void append_list_spacing(std::size_t start);
  void table(const velto_ast::ast::Table& t);
  void table_row(const std::vector<std::int64_t>& edges, const std::vector<velto_ast::ast::ColSpec>& specs,
                 const velto_ast::ast::Row& row, common::tables::RowSpanGrid& grid, bool header);
  void caption_inlines(const velto_ast::ast::Blocks& blocks, bool& any);

  void link(const velto_ast::ast::Link& l);
  void image(const velto_ast::ast::Image& img);
  void note(const velto_ast::ast::Note& n);
  void styled(std::string_view word, const velto_ast::ast::Inlines& content);

  void raise_indent(std::int32_t by);

  std::string out_;
  // (position, count): "\sa180" written count times before the position.
  std::vector<std::pair<std::size_t, std::size_t>> insertions_;
  // The last "\par}" found in out_[0, scanned_), if any.
  std::optional<std::size_t> last_par_;
  std::size_t scanned_ = 0;

  std::optional<PendingMarker> pending_marker_;
  std::string_view alignment_ = "\\ql";
  std::shared_ptr<const velto_core::media::MediaBag> media_;
  std::int32_t left_indent_ = 0;
  std::uint32_t list_depth_ = 0;
  bool in_table_ = false;
  bool in_superscript_ = false;
};

}  // namespace velto_writers::rtf
