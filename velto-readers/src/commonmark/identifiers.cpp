/*
 * Gives the headings of a block tree their identifiers in place, in one depth-first pass. The
 * style is settled once from the extensions; when it is None the tree is left untouched. Otherwise
 * one numbering object, with its single registry, goes by reference through the whole recursion,
 * so the order in which headings are reached can decide what a repeated title receives.
 */
#include "velto-readers/src/commonmark/identifiers.hpp"

#include "velto-ast/src/plain.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_readers::commonmark::identifiers {
namespace {

namespace ast = velto_ast::ast;
using velto_core::Extension;

// Calls back into `walk` for each cell, so headings in nested tables share the same registry.
void walk_rows(std::vector<ast::Row>& rows, HeaderNumbering& numbering) {
  for (ast::Row& row : rows) {
    for (ast::Cell& cell : row.cells) walk(cell.blocks, numbering);
  }
}

}  // namespace

IdStyle style_for(velto_core::Extensions ext, bool greedy) {
  bool autos = ext.contains(Extension::AutoIdentifiers);
  bool gfm = ext.contains(Extension::GfmAutoIdentifiers);
  // Under the Markdown-mode names the GitHub style only refines generation
  // that `auto_identifiers` turned on.
  if (greedy && !autos) return IdStyle::None;
  // Tested before the plain style, so GitHub wins when both extensions are on. With only the
  // GitHub one on, the result is Github without `greedy` and None with it.
  if (gfm) return IdStyle::Github;
  return autos ? IdStyle::Plain : IdStyle::None;
}

std::string HeaderNumbering::id_for(const std::string& id, const ast::Inlines& inlines) {
  if (style_ == IdStyle::None) return id;
  if (!id.empty()) {
    // A written identifier is returned as it stands. It is entered in the registry in each case
    // but one: the GitHub style without `greedy_`.
    if (greedy_ || style_ == IdStyle::Plain) registry_.reserve_native(id);
    return id;
  }
  std::string text = ast::to_plain_text(inlines);
  // Here the slug is made first and the registry only joins on with '-'; in the other branch the
  // registry gets the raw text and the slug style.
  if (greedy_) {
    std::string base = style_ == IdStyle::Github ? ast::slug_gfm(text) : ast::slug(text);
    return registry_.assign_with_separator(std::move(base), '-');
  }
  return registry_.assign(style_ == IdStyle::Github ? heading_ids::SlugStyle::Gfm
                                                    : heading_ids::SlugStyle::Plain,
                          text);
}

// Table and figure captions, definition terms and blocks held inside inlines are not entered, so
// headings there keep what they have.
void walk(ast::Blocks& blocks, HeaderNumbering& numbering) {
  // Nesting follows the source, so deep input grows the stack on demand.
  velto_core::stack::maybe_grow(64 * 1024, 1024 * 1024, [&] {
    for (ast::Block& b : blocks) {
      std::visit(
          [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, ast::Header>) {
              x.attr->identifier = numbering.id_for(x.attr->identifier, x.content);
            } else if constexpr (std::is_same_v<T, ast::BlockQuote> || std::is_same_v<T, ast::Div> ||
                                 std::is_same_v<T, ast::Figure>) {
              walk(x.content, numbering);
            } else if constexpr (std::is_same_v<T, ast::OrderedList> ||
                                 std::is_same_v<T, ast::BulletList>) {
              for (ast::Blocks& item : x.items) walk(item, numbering);
            } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
              for (auto& item : x.items) {
                for (ast::Blocks& def : item.definitions) walk(def, numbering);
              }
            } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
              ast::Table& t = *x.table;
              // Head, bodies, then foot: this order is also the numbering order.
              walk_rows(t.head.rows, numbering);
              for (ast::TableBody& body : t.bodies) {
                walk_rows(body.head, numbering);
                walk_rows(body.body, numbering);
              }
              walk_rows(t.foot.rows, numbering);
            }
          },
          b.variant());
    }
  });
}

void assign_header_identifiers(ast::Blocks& blocks, velto_core::Extensions extensions,
                               bool greedy_paragraphs) {
  HeaderNumbering numbering(style_for(extensions, greedy_paragraphs), greedy_paragraphs);
  if (numbering.style() == IdStyle::None) return;
  walk(blocks, numbering);
}

}  // namespace velto_readers::commonmark::identifiers
