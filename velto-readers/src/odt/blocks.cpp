// Block conversion: headings, paragraphs with their code and quote runs,
// figures, lists; tables and frames have their own files.
#include <algorithm>
#include <array>
#include <functional>
#include <span>
#include <utility>

#include "velto-readers/src/authors.hpp"
#include "velto-ast/src/plain.hpp"
#include "velto-readers/src/odt/converter.hpp"

namespace velto_readers::odt {

using support::attr;
using support::local_name;

namespace {

constexpr std::array<std::string_view, 13> kSkipped = {
    "note",         "forms",           "soft-page-break",    "sequence-decls", "tracked-changes",
    "table-of-content", "table-of-contents", "alphabetical-index", "illustration-index", "table-index",
    "object-index", "user-index",      "bibliography",
};

bool draw_prefixed(std::string_view name) {
  std::size_t colon = name.find(':');
  return colon != std::string_view::npos && name.substr(0, colon) == "draw";
}

// An indent past 0.2165 in (0.55 cm qualifies, 0.5 cm does not) marks a quote.
constexpr double kQuoteIndent = 0.2165;

// Spaces, padding cells and column specifications added beyond the elements
// present: at most this plus one per four bytes of content.xml.  Each is a
// node of the model of its own, so the bound is tighter than for text.
constexpr std::size_t kAllowanceBase = 262'144;

// The element child of `e` with this local name, to change in place.
xml::Element* mutable_child(xml::Element& e, std::string_view local) {
  for (xml::Node& n : e.children) {
    auto* c = std::get_if<xml::Element>(&n);
    if (c && local_name(c->name) == local) return c;
  }
  return nullptr;
}

// The first element child of `e` that holds content, or nullptr.
const xml::Element* first_content(const xml::Element& e) {
  for (const xml::Element& c : e.elements()) {
    if (draw_prefixed(c.name) || local_name(c.name) == "soft-page-break") continue;
    return &c;
  }
  return nullptr;
}

// Whether `l` continues a list (the one with xml:id or continued list
// `before_ids`, when named) and opens with a list header: the item before
// it goes on there.
bool continues_with_header(const xml::Element& l, std::span<const std::string_view> before_ids) {
  const xml::Element* first = first_content(l);
  if (!first || local_name(first->name) != "list-header") return false;
  if (auto id = attr(l, "continue-list")) {
    return before_ids.empty() || std::find(before_ids.begin(), before_ids.end(), *id) != before_ids.end();
  }
  return attr(l, "continue-numbering") == "true";
}

std::vector<ast::Blocks>* items_of(ast::Block& b) {
  if (auto* l = std::get_if<ast::BulletList>(&b)) return &l->items;
  if (auto* l = std::get_if<ast::OrderedList>(&b)) return &l->items;
  return nullptr;
}

// An item that goes on is no longer a single paragraph.
void uncompact(ast::Blocks& item) {
  if (item.size() == 1) {
    if (auto* p = std::get_if<ast::Plain>(&item.front())) {
      ast::Inlines content = std::move(p->content);
      item.clear();
      item.push_back(ast::Para{std::move(content)});
    }
  }
}

// `tables` into the last item of `before`, at the depth where the list
// headers of `after` (read as `after_xml`) go on, and the rest of `after`'s
// headers and items after them.  False, with nothing moved, when `before`
// has no item or `after` no header.
bool join_continued(ast::Block& before, ast::Blocks& tables, const xml::Element& after_xml, ast::Block& after) {
  std::vector<ast::Blocks>* to = items_of(before);
  std::vector<ast::Blocks>* from = items_of(after);
  if (!to || to->empty() || !from || from->empty()) return false;
  ast::Blocks& target = to->back();
  ast::Blocks& header = from->front();
  const xml::Element* header_xml = first_content(after_xml);
  const xml::Element* inner_xml = header_xml ? first_content(*header_xml) : nullptr;
  bool deeper = inner_xml && local_name(inner_xml->name) == "list" &&
                continues_with_header(*inner_xml, {}) && !target.empty() && !header.empty() &&
                join_continued(target.back(), tables, *inner_xml, header.front());
  if (deeper) {
    header.erase(header.begin());
  } else {
    uncompact(target);
    for (ast::Block& t : tables) target.push_back(std::move(t));
    tables.clear();
  }
  if (!header.empty()) uncompact(target);
  uncompact(header);
  for (ast::Block& b : header) target.push_back(std::move(b));
  for (std::size_t i = 1; i < from->size(); ++i) to->push_back(std::move((*from)[i]));
  return true;
}

}  // namespace

// The title block: the paragraphs at the very start of the text that carry
// the title, subtitle, author and date styles become metadata and leave the
// text.  Declarations before them are passed over; anything else ends it.
ast::Meta Converter::take_title_block(xml::Element& text) {
  static constexpr std::array<std::string_view, 5> kDeclarations = {
      "sequence-decls", "variable-decls", "user-field-decls", "forms", "tracked-changes"};
  ast::Meta meta;
  std::vector<ast::Inlines> authors;
  std::size_t end = 0;
  std::vector<std::size_t> taken;
  for (; end < text.children.size(); ++end) {
    const auto* e = std::get_if<xml::Element>(&text.children[end]);
    if (!e) continue;
    const std::string_view name = local_name(e->name);
    if (std::find(kDeclarations.begin(), kDeclarations.end(), name) != kDeclarations.end()) continue;
    if (name != "p") break;
    const std::string_view style = attr(*e, "style-name").value_or("");
    std::string key;
    if (style == "Title") key = "title";
    else if (style == "Subtitle") key = "subtitle";
    else if (style == "Date") key = "date";
    else if (style != "Author") break;
    if (!key.empty() && meta.contains(key)) break;
    ast::Inlines content = convert_inlines(e->children);
    if (key.empty()) authors.push_back(std::move(content));
    else meta.insert_or_assign(key, ast::MetaInlines{std::move(content)});
    taken.push_back(end);
  }
  authors::set_authors(meta, std::move(authors));
  for (auto it = taken.rbegin(); it != taken.rend(); ++it)
    text.children.erase(text.children.begin() + static_cast<std::ptrdiff_t>(*it));
  return meta;
}

velto_core::Result<std::pair<ast::Meta, ast::Blocks>> Converter::run() && {
  if (auto styles = entries_.find("styles.xml"); styles != entries_.end()) {
    if (auto root = xml::parse(styles->second, 3072)) index_styles(root->children);
  }
  auto content = entries_.find("content.xml");
  if (content == entries_.end()) return velto_core::fail(velto_core::Error::container("could not find content.xml"));
  allowance_ = kAllowanceBase + content->second.size() / 4;
  auto root = xml::parse(content->second, 3072);
  if (!root) return velto_core::fail(velto_core::Error::container("content.xml is not well-formed XML"));
  index_styles(root->children);
  xml::Element* body = mutable_child(*root, "body");
  xml::Element* text = body ? mutable_child(*body, "text") : nullptr;
  if (!text) return std::pair<ast::Meta, ast::Blocks>{};
  ast::Meta meta = take_title_block(*text);
  ast::Blocks blocks = convert_blocks(*text, 1, std::nullopt, false);
  if (allowance_passed_) {
    return velto_core::fail(velto_core::Error::limit_exceeded(
        "ODT spaces, table padding and columns past 262,144 plus one per 4 bytes of content.xml"));
  }
  return std::pair{std::move(meta), std::move(blocks)};
}

bool Converter::charge(std::size_t added) {
  if (allowance_passed_ || added > allowance_) {
    allowance_passed_ = true;
    return false;
  }
  allowance_ -= added;
  return true;
}

ast::Blocks Converter::convert_blocks(const xml::Element& container, std::uint32_t depth,
                                      std::optional<std::string> inherited_list_style, bool in_item) {
  ast::Blocks out;
  std::vector<std::string> code;
  ast::Blocks quote;
  auto flush_both = [&] {
    support::flush_code(out, code);
    support::flush_quote(out, quote);
  };
  // The paragraph before, when it is a table caption that went to `out`.
  bool after_caption = false;
  // The list last written to `out`, at `list_at`, while only tables (and
  // their captions) follow it: a list item holds no table or section, so
  // one in an item stands between the list and its continuation.
  const xml::Element* list_before = nullptr;
  std::size_t list_at = 0;
  // The xml:id of that list and of the lists it continues or that joined it.
  std::vector<std::string_view> chain_ids;
  // A section's blocks are read in its place, so that a list closed around
  // a section (which a list item cannot hold) goes on inside and after it.
  // Its paragraphs are not an item's own: an indent marks a quote there.
  bool item_paragraphs = in_item;
  // The text boxes read since `outer` was set aside, as Divs.
  auto place_text_boxes = [&](std::vector<ast::Blocks> outer) {
    std::vector<ast::Blocks> boxes = std::exchange(text_boxes_, std::move(outer));
    if (boxes.empty()) return;
    flush_both();
    for (ast::Blocks& box : boxes) out.push_back(ast::Div{ast::Attr{}, std::move(box)});
  };
  std::function<void(const xml::Element&)> blocks_of = [&](const xml::Element& parent) {
    for (const xml::Element& e : parent.elements()) {
      // Of the drawing shapes placed between blocks (anchored to the
      // page), the text boxes of frames are read.
      if (draw_prefixed(e.name)) {
        if (local_name(e.name) != "frame") continue;
        if (const xml::Element* box = support::child(e, "text-box")) {
          std::vector<ast::Blocks> outer = std::exchange(text_boxes_, {});
          read_text_box(*box);
          place_text_boxes(std::move(outer));
        }
        continue;
      }
      std::string_view name = local_name(e.name);
      const bool caption_before = std::exchange(after_caption, false);
      if (name != "table" && name != "list" && name != "section" &&
          !(name == "p" && attr(e, "style-name") == "TableCaption"))
        list_before = nullptr;
      if (name == "section") {
        flush_both();
        const bool outer = std::exchange(item_paragraphs, false);
        blocks_of(e);
        item_paragraphs = outer;
        flush_both();
        continue;
      }
      if (name == "h") {
        flush_both();
        std::vector<ast::Blocks> outer = std::exchange(text_boxes_, {});
        heading(e, out);
        place_text_boxes(std::move(outer));
      } else if (name == "p") {
        const std::size_t before = out.size();
        std::vector<ast::Blocks> outer = std::exchange(text_boxes_, {});
        paragraph(e, out, code, quote, item_paragraphs);
        after_caption = attr(e, "style-name") == "TableCaption" && out.size() > before &&
                        std::holds_alternative<ast::Para>(out.back()) && text_boxes_.empty();
        // A paragraph that only anchors text boxes gives way to them.
        if (!text_boxes_.empty() && out.size() > before) {
          if (const auto* para = std::get_if<ast::Para>(&out.back()); para && para->content.empty()) out.pop_back();
        }
        place_text_boxes(std::move(outer));
      } else if (name == "list") {
        flush_both();
        ast::Block block = list(e, depth, inherited_list_style);
        const bool tables_only = list_before && out.size() > list_at &&
                                 std::all_of(out.begin() + static_cast<std::ptrdiff_t>(list_at) + 1, out.end(),
                                             [](const ast::Block& b) { return std::holds_alternative<ast::TableBlock>(b); });
        if (tables_only && attr(e, "style-name") == attr(*list_before, "style-name") &&
            (!chain_ids.empty() || !attr(e, "continue-list")) && continues_with_header(e, chain_ids)) {
          ast::Blocks tables;
          for (std::size_t i = list_at + 1; i < out.size(); ++i) tables.push_back(std::move(out[i]));
          out.erase(out.begin() + static_cast<std::ptrdiff_t>(list_at) + 1, out.end());
          if (join_continued(out[list_at], tables, e, block)) {
            if (auto id = attr(e, "id")) chain_ids.push_back(*id);
            continue;
          }
          for (ast::Block& t : tables) out.push_back(std::move(t));
        }
        out.push_back(std::move(block));
        list_before = &e;
        list_at = out.size() - 1;
        chain_ids.clear();
        if (auto id = attr(e, "id")) chain_ids.push_back(*id);
        if (auto id = attr(e, "continue-list")) chain_ids.push_back(*id);
      } else if (name == "table") {
        flush_both();
        ast::Block block = table(e);
        // A caption is written just before its table.
        if (auto* t = std::get_if<ast::TableBlock>(&block); t && caption_before && t->table->caption.blocks.empty()) {
          t->table->caption.blocks.push_back(ast::Plain{std::move(std::get<ast::Para>(out.back()).content)});
          out.pop_back();
        }
        out.push_back(std::move(block));
      } else if (std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end()) {
        continue;
      } else {
        flush_both();
        for (ast::Block& b : convert_blocks(e, 1, std::nullopt, false)) out.push_back(std::move(b));
      }
    }
  };
  blocks_of(container);
  flush_both();
  return out;
}

void Converter::heading(const xml::Element& h, ast::Blocks& out) {
  std::int64_t level = 1;
  if (auto l = attr(h, "outline-level")) {
    if (auto n = support::parse_signed(*l, INT32_MIN, INT32_MAX)) level = *n;
  }
  heading_slug_ = ast::slug(h.text());
  ast::Inlines content = convert_inlines(h.children);
  heading_slug_.reset();
  std::string id = ids_.assign_with_separator(ast::slug(support::inlines_to_plain(content)), '-');
  out.push_back(ast::Header{level, ast::make_attr(std::move(id)), std::move(content)});
}

void Converter::paragraph(const xml::Element& p, ast::Blocks& out, std::vector<std::string>& code,
                          ast::Blocks& quote, bool in_item) {
  if (const xml::Element* box = support::figure_paragraph(p)) {
    if (auto figure = figure_image(*box)) {
      if (auto image = image_from_frame(*figure->first, figure->second, std::string())) {
        support::flush_code(out, code);
        support::flush_quote(out, quote);
        ast::Caption caption;
        caption.blocks.push_back(ast::Plain{std::move(figure->second)});
        ast::Blocks body;
        ast::Inlines img;
        img.push_back(std::move(*image));
        body.push_back(ast::Plain{std::move(img)});
        out.push_back(ast::Figure{ast::Attr{}, std::move(caption), std::move(body)});
        return;
      }
    }
  }
  bool preformatted = false;
  // The quotation style marks a quote in a list item too, whose margin is
  // the item's.
  bool quotation = false;
  std::optional<double> margin;
  if (auto name = attr(p, "style-name")) {
    std::string_view current = *name;
    for (int visited = 0; visited < 64; ++visited) {
      quotation |= current == "Quotations";
      auto it = para_styles_.find(current);
      if (it == para_styles_.end()) break;
      preformatted |= it->second.preformatted;
      if (!margin && it->second.margin_left) margin = it->second.margin_left;
      if (!it->second.parent) break;
      current = *it->second.parent;
    }
  }
  preformatted_ = preformatted;
  ast::Inlines content = convert_inlines(p.children);
  preformatted_ = false;
  if (!preformatted && !content.empty()) {
    if (auto name = attr(p, "style-name")) {
      if (auto it = para_styles_.find(*name); it != para_styles_.end() && it->second.text) {
        content = support::apply_wrappers(*it->second.text, std::move(content));
      }
    }
  }
  if (preformatted) {
    support::flush_quote(out, quote);
    code.push_back(support::inlines_to_plain(content));
  } else if (in_item ? quotation : margin && *margin > kQuoteIndent) {
    support::flush_code(out, code);
    quote.push_back(ast::Para{std::move(content)});
  } else {
    support::flush_code(out, code);
    support::flush_quote(out, quote);
    out.push_back(ast::Para{std::move(content)});
  }
}

ast::Block Converter::list(const xml::Element& l, std::uint32_t depth, const std::optional<std::string>& inherited) {
  std::optional<std::string> style_name = inherited;
  if (auto own = attr(l, "style-name")) style_name = std::string(*own);
  const LevelStyle* level = nullptr;
  if (style_name) {
    auto it = list_styles_.find(*style_name);
    if (it != list_styles_.end() && !it->second.levels.empty()) {
      const auto& levels = it->second.levels;
      std::int64_t d = depth;
      if (auto exact = levels.find(static_cast<std::int32_t>(std::min<std::int64_t>(d, INT32_MAX))); exact != levels.end()) {
        level = &exact->second;
      } else {
        auto below = levels.lower_bound(static_cast<std::int32_t>(std::min<std::int64_t>(d, INT32_MAX)));
        level = below != levels.begin() ? &std::prev(below)->second : &levels.begin()->second;
      }
    }
  }
  std::vector<ast::Blocks> items;
  // Office suites restart numbering on the first item rather than the level.
  std::optional<std::int64_t> item_start;
  for (const xml::Element& item : l.elements()) {
    std::string_view name = local_name(item.name);
    if (name != "list-item" && name != "list-header") continue;
    if (items.empty()) {
      if (auto start = attr(item, "start-value")) item_start = support::parse_signed(*start, INT32_MIN, INT32_MAX);
    }
    items.push_back(support::compact(convert_blocks(item, depth + 1, style_name, true)));
  }
  if (level && std::holds_alternative<BulletLevel>(*level)) return ast::BulletList{std::move(items)};
  ast::ListAttributes attrs;
  if (level) {
    const auto& n = std::get<NumberedLevel>(*level);
    attrs = ast::ListAttributes{n.start, n.style, n.delim};
  }
  if (item_start) attrs.start = *item_start;
  return ast::OrderedList{attrs, std::move(items)};
}

}  // namespace velto_readers::odt
