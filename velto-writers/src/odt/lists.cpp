// Bullet, ordered and definition lists, with the custom list styles that
// letters, roman numerals and parentheses need.
#include <string>
#include <utility>

#include "velto-core/src/container/xml/element.hpp"
#include "velto-writers/src/odt/builder.hpp"

namespace velto_writers::odt {

namespace ast = velto_ast::ast;
using velto_core::container::xml::escape_attribute;

namespace {

// Loose when the first block of the first item (or definition) is not a Plain.
bool loose(const std::vector<ast::Blocks>& items) {
  // The emptiness tests guard the two index accesses, so a list that is empty or begins with an
  // empty item counts as tight.
  return !items.empty() && !items[0].empty() && !std::holds_alternative<ast::Plain>(items[0][0]);
}

// The items of a list whose start tag, written up to its attributes, ends
// at `id_at`, and the list's end tag.
void list_items(Builder& b, const std::vector<ast::Blocks>& items, std::string list_style, std::size_t id_at,
                std::string_view style, std::optional<std::int64_t> start) {
  // Completes the start tag the caller left open.
  b.body += '>';
  b.first_paragraph = true;
  b.open_lists.push_back(Builder::OpenList{std::move(list_style), id_at});
  // Kept as an index, not a reference: nested lists, notes and tables change or replace the vector
  // while the items are rendered.
  const std::size_t level = b.open_lists.size() - 1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    b.body += "<text:list-item";
    // The start number goes where the format defines it: on the first item.
    if (i == 0 && start) b.body += " text:start-value=\"" + std::to_string(*start) + "\"";
    b.body += '>';
    // The offset just after the item's start tag; if the body still ends here after rendering, the
    // item wrote nothing.
    std::size_t open = b.body.size();
    for (const ast::Block& block : items[i]) b.render_block(block, style);
    // Set when a table interrupted the item and it went on in a list header, which is then the
    // element to close. The exchange resets the flag, so the next item is closed as an ordinary
    // one.
    if (std::exchange(b.open_lists[level].header, false)) {
      b.body += "</text:list-header>";
    } else if (b.body.size() == open) {
      // Turns "<text:list-item>" into "<text:list-item/>" by replacing the last character and
      // adding one, so offsets recorded earlier stay valid.
      b.body.back() = '/';
      b.body += '>';
    } else {
      b.body += "</text:list-item>";
    }
  }
  b.open_lists.pop_back();
  b.body += "</text:list>";
}

}  // namespace

void Builder::bullet_list(const std::vector<ast::Blocks>& items) {
  body += "<text:list";
  // The offset right after the element name, where an xml:id attribute can be inserted later if a
  // table splits the list.
  std::size_t id_at = body.size();
  body += R"( text:style-name="List_20_1")";
  list_items(*this, items, "List_20_1", id_at, loose(items) ? "List_20_Bullet" : "List_20_Bullet_20_Tight",
             std::nullopt);
}

void Builder::ordered_list(const ast::ListAttributes& attrs, const std::vector<ast::Blocks>& items) {
  using S = ast::ListNumberStyle;
  using D = ast::ListNumberDelim;
  std::string name = "Numbering_20_1";
  // Plain decimal numbers use the shared "Numbering_20_1"; these cases need a list style of their
  // own. Example lists are among them although their number format stays "1".
  bool custom = attrs.style == S::Example || attrs.style == S::LowerRoman || attrs.style == S::UpperRoman ||
                attrs.style == S::LowerAlpha || attrs.style == S::UpperAlpha || attrs.delim == D::OneParen ||
                attrs.delim == D::TwoParens;
  if (custom) {
    // Each such list gets a new style, even if an equal one exists: the first is "L1", the next
    // "L2".
    name = "L" + std::to_string(++list_count);
    std::string_view format = "1";
    switch (attrs.style) {
      case S::LowerRoman: format = "i"; break;
      case S::UpperRoman: format = "I"; break;
      case S::LowerAlpha: format = "a"; break;
      case S::UpperAlpha: format = "A"; break;
      default: break;
    }
    std::string_view prefix = attrs.delim == D::TwoParens ? "(" : "";
    // LowerAlpha with OneParen shows "a)", UpperRoman with TwoParens "(I)", and the other
    // delimiters end in a period.
    std::string_view suffix = attrs.delim == D::TwoParens || attrs.delim == D::OneParen ? ")" : ".";
    list_styles += "<text:list-style style:name=\"" + name + "\">";
    // All ten levels get the same format, so the numbering looks the same at whatever depth the
    // list stands. Only the indent grows: "0.0000in" at level 1, "0.3944in" at level 3.
    for (int n = 1; n <= 10; ++n) {
      list_styles += "<text:list-level-style-number text:level=\"" + std::to_string(n) +
                     "\" text:style-name=\"Numbering_20_Symbols\" style:num-format=\"";
      list_styles += format;
      list_styles += '"';
      if (!prefix.empty()) {
        list_styles += " style:num-prefix=\"";
        list_styles += prefix;
        list_styles += '"';
      }
      list_styles += " style:num-suffix=\"";
      list_styles += suffix;
      list_styles += "\"><style:list-level-properties text:space-before=\"" + helpers::inches4((n - 1) * 0.1972) +
                     "\" text:min-label-width=\"0.1965in\" text:min-label-distance=\"0.1in\" /></text:list-level-style-number>";
    }
    list_styles += "</text:list-style>";
  }
  body += "<text:list";
  std::size_t id_at = body.size();
  body += " text:style-name=\"";
  escape_attribute(body, name);
  body += '"';
  std::optional<std::int64_t> start;
  // A start of 1 is left out; other values, 0 included, are written on the first item.
  if (attrs.start != 1) start = attrs.start;
  // `name` is moved away here, so it must already be written to the body. It is kept with the open
  // list so that the list can be reopened in the same style after a table.
  list_items(*this, items, std::move(name), id_at, loose(items) ? "List_20_Number" : "List_20_Number_20_Tight",
             start);
}

void Builder::definition_list(const std::vector<ast::DefinitionItem>& items) {
  // Also protects the access to the first item below.
  if (items.empty()) return;
  // The first definition of the first item decides the spacing for the terms and definitions of
  // the whole list.
  bool is_loose = loose(items[0].definitions);
  std::string_view term = is_loose ? "Definition_20_Term" : "Definition_20_Term_20_Tight";
  std::string_view definition = is_loose ? "Definition_20_Definition" : "Definition_20_Definition_20_Tight";
  // One object serves all terms, as walk returns it unchanged.
  Decos none;
  for (const ast::DefinitionItem& item : items) {
    body += "<text:p text:style-name=\"";
    escape_attribute(body, term);
    body += "\">";
    walk(item.term, none);
    body += "</text:p>";
    for (const ast::Blocks& blocks : item.definitions) {
      std::size_t start = body.size();
      for (const ast::Block& block : blocks) render_block(block, definition);
      // A definition that wrote nothing still gets an empty paragraph, so its term is not left
      // without one.
      if (body.size() == start) {
        body += "<text:p text:style-name=\"";
        body += definition;
        body += "\"></text:p>";
      }
    }
  }
}

}  // namespace velto_writers::odt
