/*
 * Builds a small owned XML tree and appends its text to a string. The chained calls consume an
 * element and hand it back, so a whole subtree can be written as one expression, while push
 * extends a named element in place. render then walks the finished tree depth first, copying names
 * as they stand and escaping attribute values and text.
 */
#include "velto-writers/src/math/omml/element.hpp"

#include "velto-core/src/container/xml/element.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_writers::math::omml {

namespace {

namespace xml = velto_core::container::xml;

constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

constexpr std::string_view kZeroWidthSpace = "\u200B";

}  // namespace

// The value is copied but the key is kept as a view, so the key's characters must outlive the
// tree.
Element Element::attr(std::string_view key, std::string_view value) && {
  attrs.emplace_back(key, std::string(value));
  return std::move(*this);
}

Element Element::child(Node node) && {
  children.push_back(std::move(node));
  return std::move(*this);
}

void Element::push(Node node) { children.push_back(std::move(node)); }

void Element::render(std::string& out) const {
  // The tree is as deep as the lowering's depth limit allows, a few
  // elements per level.
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    out += '<';
    out += name;
    for (const auto& [key, value] : attrs) {
      out += ' ';
      out += key;
      out += "=\"";
      xml::escape_attribute(out, value);
      out += '"';
    }
    if (children.empty()) {
      out += " />";
      // Leaves the lambda, which is the whole of render's body, so an element without children
      // gets no closing tag.
      return;
    }
    out += '>';
    for (const Node& c : children) {
      if (auto* e = std::get_if<Element>(&c.value)) {
        e->render(out);
      } else {
        xml::escape_text(out, std::get<std::string>(c.value));
      }
    }
    out += "</";
    out += name;
    out += '>';
  });
}

Element wrap(std::string_view name, Elements children) {
  Element e(name);
  e.children.reserve(children.size());
  // Each element is moved into a Node, so subtrees change owner without being copied.
  for (Element& c : children) e.children.emplace_back(std::move(c));
  return e;
}

Element val(std::string_view name, std::string_view value) {
  return Element(name).attr("m:val", value);
}

Element run(std::string_view text) {
  // The text is copied into the node, so the caller's view may end once this returns.
  return Element("m:r").child(Element("m:t").child(std::string(text)));
}

Element run(std::string_view text, Element props) {
  return Element("m:r").child(std::move(props)).child(Element("m:t").child(std::string(text)));
}

Element upright_props() { return Element("m:rPr").child(val("m:sty", "p")); }

Element upright_run(std::string_view text) { return run(text, upright_props()); }

Elements non_empty(Elements list) {
  if (list.empty()) list.push_back(run(kZeroWidthSpace));
  return list;
}

}  // namespace velto_writers::math::omml
