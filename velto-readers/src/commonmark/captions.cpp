/*
 * Turns caption paragraphs into the caption field of a neighbouring table, working on finished
 * block lists from the innermost outwards. Each paragraph that opens with a marker is offered
 * first to the block before it, then to the one after, and stays a paragraph when neither takes
 * it. A table takes one caption at most, so the order of these offers decides which table gets it.
 */
#include "velto-readers/src/commonmark/captions.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::postprocess {
namespace {

using velto_core::Extension;
using K = IrBlock::Kind;

// Trims the start only: the fully trimmed view still points into `s`, so its offset tells where
// the text begins and the trailing whitespace stays.
std::string_view trim_start(std::string_view s) {
  std::string_view t = scan::trim_unicode(s);
  return t.empty() ? t : s.substr(static_cast<std::size_t>(t.data() - s.data()));
}

// "Table: Sales" followed by a second line "by year" gives "Sales", a line feed and "by year":
// only the first line loses its marker and leading whitespace.
std::optional<std::string> caption_text(const IrBlock& b) {
  if (b.kind != K::Para) return std::nullopt;
  std::string_view text = b.text;
  // The markers hold no line break, so the text's own start decides before
  // the first line is looked for.
  std::size_t marker;
  if (text.starts_with("Table:") || text.starts_with("table:")) {
    marker = 6;
  } else if (text.starts_with(":")) {
    marker = 1;
  } else {
    return std::nullopt;
  }
  std::size_t nl = text.find('\n');
  std::string_view first = text.substr(0, nl);
  std::string_view rest = first.substr(marker);
  std::string out(trim_start(rest));
  if (nl != std::string_view::npos) {
    out.push_back('\n');
    out.append(text.substr(nl + 1));
  }
  return out;
}

// `attr` is set only for the table kinds; with a null result it keeps the caller's value.
std::optional<std::string>* caption_slot(IrBlock& b, velto_ast::ast::Attr*& attr) {
  switch (b.kind) {
    case K::PipeTable: attr = &b.rare->pipe_table->attr; return &b.rare->pipe_table->caption;
    case K::GridTable: attr = &b.rare->grid_table->attr; return &b.rare->grid_table->caption;
    case K::TextTable: attr = &b.rare->text_table->attr; return &b.rare->text_table->caption;
    default: return nullptr;
  }
}

// On false the block is unchanged, so the caller can offer the same caption elsewhere.
bool take_caption(IrBlock& block, std::string caption, velto_core::Extensions extensions) {
  velto_ast::ast::Attr* attr = nullptr;
  std::optional<std::string>* slot = caption_slot(block, attr);
  if (slot == nullptr || slot->has_value()) return false;
  if (extensions.contains(Extension::TableAttributes)) {
    std::string_view trimmed = scan::trim_unicode_end(caption);
    if (trimmed.ends_with('}')) {
      // Tries each opening brace from the left and accepts the first whose attributes run exactly
      // to the end of the trimmed caption, so braces within the prose are passed over.
      for (std::size_t pos = trimmed.find('{'); pos != std::string_view::npos;
           pos = trimmed.find('{', pos + 1)) {
        auto parsed = attr::parse_attributes_bytes_with(trimmed, pos, true);
        if (!parsed || parsed->second != trimmed.size()) continue;
        *attr = std::move(parsed->first);
        // `trimmed` points into `caption`, so the shortened text is copied out before the
        // assignment, and the loop must end here because the view is stale afterwards.
        caption = std::string(scan::trim_unicode_end(trimmed.substr(0, pos)));
        break;
      }
    }
  }
  *slot = std::move(caption);
  return true;
}

}  // namespace

bool set_table_caption(IrBlocks& blocks, std::size_t index, std::string caption,
                       velto_core::Extensions extensions) {
  return index < blocks.size() && take_caption(blocks[index], std::move(caption), extensions);
}

void attach_table_captions(IrBlocks& blocks, velto_core::Extensions extensions) {
  if (!extensions.contains(Extension::TableCaptions)) return;
  // Nesting is bounded by the block pass's container limit.
  for (IrBlock& b : blocks) {
    if (!b.rare) continue;  // a text block holds no blocks
    // Nested lists come before the early return below, since a list without a caption of its own
    // may hold blocks that have one.
    attach_table_captions(b.rare->blocks, extensions);
    for (IrDefItem& item : b.rare->def_items)
      for (IrBlocks& d : item.definitions) attach_table_captions(d, extensions);
    for (IrBlocks& item : b.rare->items) attach_table_captions(item, extensions);
  }
  // Most lists hold no caption; they are left in place rather than moved.
  if (std::none_of(blocks.begin(), blocks.end(),
                   [](const IrBlock& b) { return caption_text(b).has_value(); }))
    return;
  // Compacting into a new list keeps many captions linear; the block before
  // a paragraph is the last one kept.
  IrBlocks kept;
  kept.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (std::optional<std::string> caption = caption_text(blocks[i])) {
      if (!kept.empty() && take_caption(kept.back(), *caption, extensions)) continue;
      // The next table is still in `blocks`; it carries its new caption along when the following
      // round moves it to `kept`.
      if (i + 1 < blocks.size() && take_caption(blocks[i + 1], *caption, extensions)) continue;
    }
    kept.push_back(std::move(blocks[i]));
  }
  blocks = std::move(kept);
}

}  // namespace velto_readers::commonmark::postprocess
