/*
 * Builds, takes apart and writes the element tree. The builder calls chain on temporaries, and
 * both the destructor and render walk the tree with a list of their own.
 */
#include "velto-writers/src/math/mathml/element.hpp"

#include "velto-core/src/container/xml/element.hpp"

namespace velto_writers::math::mathml {

namespace xml = velto_core::container::xml;

// Callable on an rvalue only: a named element needs std::move and must take back the result.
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
  // The first match wins; the pointer lasts until the attributes change.
  for (const auto& [k, v] : attributes) {
    if (k == key) return &v;
  }
  return nullptr;
}

Element::~Element() {
  bool deep = false;
  for (const Node& child : children) {
    const Element* e = child.element();
    if (e && !e->children.empty()) {
      deep = true;
      break;
    }
  }
  // Children without children of their own are destroyed directly, which saves the work list.
  if (!deep) return;
  Nodes work = std::move(children);
  while (!work.empty()) {
    Node last = std::move(work.back());
    work.pop_back();
    if (Element* e = last.element()) {
      // Moving the children out leaves `last` childless, so its own destructor returns early.
      for (Node& child : e->children) work.push_back(std::move(child));
      e->children.clear();
    }
  }
}

namespace {

void open_tag(std::string& out, const Element& e) {
  out += '<';
  out += e.name;
  for (const auto& [k, v] : e.attributes) {
    out += ' ';
    out += k;
    out += "=\"";
    xml::escape_attribute(out, v);
    out += '"';
  }
  out += '>';
}

void close_tag(std::string& out, const Element& e) {
  out += "</";
  out += e.name;
  out += '>';
}

}  // namespace

void Element::render(std::string& out) const {
  // Each frame: an element whose start tag is written and the index of its
  // next child.
  std::vector<std::pair<const Element*, std::size_t>> stack;
  open_tag(out, *this);
  stack.emplace_back(this, 0);
  while (!stack.empty()) {
    // These references point into the stack, so `next` is advanced before a push that may
    // reallocate it.
    auto& [e, next] = stack.back();
    if (next == e->children.size()) {
      close_tag(out, *e);
      stack.pop_back();
      continue;
    }
    const Node& child = e->children[next++];
    if (const Element* c = child.element()) {
      open_tag(out, *c);
      stack.emplace_back(c, 0);
    } else {
      xml::escape_text(out, std::get<std::string>(child.value));
    }
  }
}

}  // namespace velto_writers::math::mathml
