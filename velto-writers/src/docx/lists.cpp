// Ordered, bullet and task lists: paragraphs that carry a numbering
// reference, the first of each item showing its marker.
#include <variant>

#include "velto-core/src/stack.hpp"
#include "velto-writers/src/docx/document.hpp"

namespace velto_writers::docx::document::lists {

namespace {

// The numbering of the item's next numbered paragraph, which marks the item
// as numbered.
NumberingRef take_numbering(Item& item) {
  // The first call for an item returns the list's own instance, which shows the marker; later
  // calls return the continuation instance at the same level, which indents without one. Since the
  // call changes the item, it must be made once for each paragraph actually written.
  const std::uint32_t instance = item.numbered ? numbering::kContinuation : item.instance;
  item.numbered = true;
  return std::make_pair(instance, item.level);
}

void text_paragraph(std::optional<std::string_view> style, std::span<const ast::Inline> inlines,
                    Item& item, Element& parent, DocxContext& cx) {
  // Leaving before take_numbering keeps the marker available, so a skipped empty paragraph hands
  // it on to the next one.
  if (inlines.empty() && !cx.keep_empty_paragraphs) return;
  parent.push(styled_paragraph(style, take_numbering(item), std::nullopt, inlines, cx));
}

// Before a list that opens an item, an empty paragraph shows the item's marker.
void marker_paragraph(Item& item, Element& parent) {
  // If text has already carried the marker, an extra paragraph would only add a blank line.
  if (item.numbered) return;
  Element p("w:p");
  p.push(paragraph_props("Compact", take_numbering(item), std::nullopt));
  parent.push(std::move(p));
}

// An empty value counts as no style, and the first matching key decides even if a later duplicate
// has a value.
const std::string* custom_style(const ast::Attr& attr) {
  for (const auto& [key, value] : attr.attributes)
    if (key == "custom-style") return value.empty() ? nullptr : &value;
  return nullptr;
}

// Writes one block of an item, choosing by its type. Blocks that take numbering share the item's
// flag, so whichever comes first gets the marker. The skip count applies only to Plain and Para,
// the two types in which checkbox_state can find a box.
void item_block(const ast::Block& block, Item& item, Element& parent, DocxContext& cx,
                std::optional<std::string_view> list_style, std::size_t skip) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ast::Plain>) {
          // The skip may not exceed the number of inlines, as subspan requires. It is 0, or 2 once
          // checkbox_state has confirmed at least two inlines.
          text_paragraph("Compact", std::span<const ast::Inline>(v.content).subspan(skip), item, parent, cx);
        } else if constexpr (std::is_same_v<T, ast::Para>) {
          text_paragraph(list_style, std::span<const ast::Inline>(v.content).subspan(skip), item, parent, cx);
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          parent.push(runs::code_paragraph(*v.attr, v.text, take_numbering(item), cx.highlighter));
        } else if constexpr (std::is_same_v<T, ast::Header>) {
          parent.push(styled_paragraph(heading_style(v.level), take_numbering(item), std::nullopt, v.content, cx));
        } else if constexpr (std::is_same_v<T, ast::BlockQuote>) {
          for (const ast::Block& child : v.content) {
            // Paragraphs directly in the quote take the BlockText style but still count as the
            // item's own. Other children go back through render_item_block, so a list inside a
            // quote is still nested under this item.
            if (const auto* p = std::get_if<ast::Plain>(&child)) text_paragraph("BlockText", p->content, item, parent, cx);
            else if (const auto* q = std::get_if<ast::Para>(&child)) text_paragraph("BlockText", q->content, item, parent, cx);
            else render_item_block(child, item, parent, cx, list_style);
          }
        } else if constexpr (std::is_same_v<T, ast::OrderedList>) {
          // The marker has to be settled before the nested list is written, or the inner list's
          // first paragraph would come ahead of the outer item's marker.
          marker_paragraph(item, parent);
          render_ordered_list(v, parent, cx, item.level + 1, list_style);
        } else if constexpr (std::is_same_v<T, ast::BulletList>) {
          marker_paragraph(item, parent);
          render_bullet_list(v.items, parent, cx, item.level + 1, list_style);
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          // A table takes no numbering, so in an item that opens with one the marker falls to the
          // next numbered paragraph.
          tables::render_table(*v.table, parent, cx, item.level);
        } else if constexpr (std::is_same_v<T, ast::Div>) {
          // A styled Div is handed whole to the general flow and leaves the item's flag alone. An
          // unstyled one is transparent: its children are numbered as if they stood directly in
          // the item.
          if (custom_style(*v.attr)) {
            FlowStyles styles{"BodyText", "Compact", std::nullopt};
            render_flow(block, parent, cx, styles);
          } else {
            for (const ast::Block& child : v.content) render_item_block(child, item, parent, cx, list_style);
          }
        } else {
          FlowStyles styles{"BodyText", "Compact", std::nullopt};
          render_flow(block, parent, cx, styles);
        }
      },
      block.variant());
}

// The item is taken by value, so its flag starts afresh for each call, while all its blocks share
// this one copy by reference.
void render_item(const ast::Blocks& blocks, Item item, Element& parent, DocxContext& cx,
                 std::optional<std::string_view> list_style, std::size_t skip_first) {
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const std::size_t skip = i == 0 ? skip_first : 0;
    // Lists, quotes and Divs can nest as deeply as the input likes, so each level runs through
    // maybe_grow to get more stack when little is left.
    velto_core::stack::maybe_grow(kRedZone, kSegmentSize,
                                  [&] { item_block(blocks[i], item, parent, cx, list_style, skip); });
  }
}

}  // namespace

Checkbox checkbox_state(const ast::Blocks& item) {
  if (item.empty()) return Checkbox::None;
  const ast::Inlines* text = nullptr;
  if (const auto* p = std::get_if<ast::Plain>(&item[0])) text = &p->content;
  else if (const auto* q = std::get_if<ast::Para>(&item[0])) text = &q->content;
  // The box must be a separate string followed by a Space. These are exactly the two inlines that
  // render_bullet_list skips, so loosening this test means changing that count too.
  if (!text || text->size() < 2 || !std::holds_alternative<ast::Space>((*text)[1])) return Checkbox::None;
  const auto* box = std::get_if<ast::Str>(&(*text)[0]);
  if (!box) return Checkbox::None;
  if (box->text == "\u2610") return Checkbox::NotDone;
  if (box->text == "\u2612") return Checkbox::Done;
  return Checkbox::None;
}

void render_bullet_list(const std::vector<ast::Blocks>& items, Element& parent, DocxContext& cx,
                        std::uint32_t level, std::optional<std::string_view> list_style) {
  // An empty list is not a task list, and a single item without a box makes the whole list an
  // ordinary one, in which any boxes stay in the text.
  bool task = !items.empty();
  for (const ast::Blocks& item : items) {
    if (checkbox_state(item) == Checkbox::None) {
      task = false;
      break;
    }
  }
  if (task) {
    // Every task item has an instance of its own; its box and the space
    // after it are left out of the text.
    for (const ast::Blocks& item : items) {
      // Checked and unchecked items need different definitions, since the box is the marker
      // itself.
      const std::uint32_t instance = cx.list_plan.task(checkbox_state(item) == Checkbox::Done);
      render_item(item, Item{instance, level, false}, parent, cx, list_style, 2);
    }
    return;
  }
  // All items share one instance, as they share one marker.
  const std::uint32_t instance = cx.list_plan.bullet();
  for (const ast::Blocks& item : items) render_item(item, Item{instance, level, false}, parent, cx, list_style, 0);
}

void render_ordered_list(const ast::OrderedList& list, Element& parent, DocxContext& cx,
                         std::uint32_t level, std::optional<std::string_view> list_style) {
  // One instance for the whole list lets the numbers run on from item to item; asking for a new
  // one per item would restart the count each time.
  const std::uint32_t instance = cx.list_plan.ordered(list.list_attributes);
  for (const ast::Blocks& item : list.items)
    render_item(item, Item{instance, level, false}, parent, cx, list_style, 0);
}

// Renders a block nested inside an item. The item comes by reference, so a marker used up here is
// also used up for the caller's remaining blocks.
void render_item_block(const ast::Block& block, Item& item, Element& parent, DocxContext& cx,
                       std::optional<std::string_view> list_style) {
  velto_core::stack::maybe_grow(kRedZone, kSegmentSize,
                                [&] { item_block(block, item, parent, cx, list_style, 0); });
}

}  // namespace velto_writers::docx::document::lists
