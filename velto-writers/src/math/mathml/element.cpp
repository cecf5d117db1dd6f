#include "velto-writers/src/math/mathml/element.hpp"

#include "velto-core/src/container/xml/element.hpp"

namespace velto_writers::math::mathml {

namespace xml = velto_core::container::xml;

Element Element::attr(std::string_view key, std::string_view value) && {
  attributes.emplace_back(key, std::string(value));
  return std::move(*this);
}

Element Element::text(std::string_view value) && {
  children.emplace_back(std::string(value));
  return std::move(*this);
}

Element Element::node(Node child) && {
  children.push_back(std::move(child));
  return std::move(*this);
}

const std::string* Element::attribute(std::string_view key) const {
  for (const auto& [k, v] : attributes) {
    if (k == key) return &v;
  }
  return nullptr;
}

void Element::render(std::string& out) const {
  out += '<';
  out += name;
  for (const auto& [k, v] : attributes) {
    out += ' ';
    out += k;
    out += "=\"";
    xml::escape_attribute(out, v);
    out += '"';
  }
  out += '>';
  for (const Node& child : children) {
    if (const Element* e = child.element()) {
      e->render(out);
    } else {
      xml::escape_text(out, std::get<std::string>(child.value));
    }
  }
  out += "</";
  out += name;
  out += '>';
}

}  // namespace velto_writers::math::mathml
