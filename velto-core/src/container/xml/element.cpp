#include "velto-core/src/container/xml/element.hpp"

#include "velto-core/src/budget.hpp"

namespace velto_core::container::xml {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Indentation is the one part of the output that grows faster than the tree
// (a ladder of nested elements costs depth squared bytes), so it is charged
// to the output budget of the write it serves.
void indent(std::string& out, std::size_t depth) {
  out.append(depth * 2, ' ');
  budget::charge(depth * 2);
}

void close_tag(std::string& out, const std::string& name) {
  out += "</";
  out += name;
  out += '>';
}

// The start tag of `e`, closed as " />" when it has no children; tells
// whether its children and end tag follow.
bool start(std::string& out, const Element& e) {
  e.render_open_tag(out);
  if (e.children.empty()) {
    out += " />";
    return false;
  }
  out += '>';
  return true;
}

// An element being rendered: the next child to write, and its depth in the
// indented form.
struct Frame {
  const Element* element;
  std::size_t next;
  std::size_t depth;
};

// The element's name and attributes without its children.
Element shell(const Element& e) {
  Element out(e.name);
  out.attributes = e.attributes;
  return out;
}

}  // namespace

// Child lists of a subtree are moved onto a work list and freed one level at
// a time, so a destructor never runs more than one element below another.
Element::~Element() {
  std::vector<std::vector<Node>> pending;
  auto take_grandchildren = [&](std::vector<Node>& list) {
    for (Node& n : list) {
      auto* e = std::get_if<Element>(&n);
      if (e != nullptr && !e->children.empty()) pending.push_back(std::move(e->children));
    }
  };
  take_grandchildren(children);
  while (!pending.empty()) {
    std::vector<Node> list = std::move(pending.back());
    pending.pop_back();
    take_grandchildren(list);
  }
}

Element::Element(const Element& other) : name(other.name), attributes(other.attributes) {
  std::vector<std::pair<Element*, const Element*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [to, from] = pending.back();
    pending.pop_back();
    to->children.reserve(from->children.size());
    for (const Node& n : from->children) {
      if (const auto* e = std::get_if<Element>(&n)) {
        to->children.emplace_back(shell(*e));
      } else {
        to->children.push_back(n);
      }
    }
    // The list is complete, so pointers into it stay valid.
    for (std::size_t i = 0; i < from->children.size(); ++i) {
      if (const auto* e = std::get_if<Element>(&from->children[i]); e && !e->children.empty()) {
        pending.emplace_back(&std::get<Element>(to->children[i]), e);
      }
    }
  }
}

Element& Element::operator=(const Element& other) {
  if (this != &other) *this = Element(other);
  return *this;
}

bool Element::operator==(const Element& other) const {
  std::vector<std::pair<const Element*, const Element*>> pending{{this, &other}};
  while (!pending.empty()) {
    auto [a, b] = pending.back();
    pending.pop_back();
    if (a->name != b->name || a->attributes != b->attributes ||
        a->children.size() != b->children.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a->children.size(); ++i) {
      const Node& x = a->children[i];
      const Node& y = b->children[i];
      if (x.index() != y.index()) return false;
      if (const auto* e = std::get_if<Element>(&x)) {
        pending.emplace_back(e, &std::get<Element>(y));
      } else if (const auto* t = std::get_if<Text>(&x)) {
        if (*t != std::get<Text>(y)) return false;
      } else if (std::get<Raw>(x) != std::get<Raw>(y)) {
        return false;
      }
    }
  }
  return true;
}

Element Element::attr(std::string attr_name, std::string value) && {
  attributes.emplace_back(std::move(attr_name), std::move(value));
  return std::move(*this);
}

Element Element::text(std::string content) && {
  children.emplace_back(Text{std::move(content)});
  return std::move(*this);
}

Element Element::child(Node node) && {
  children.push_back(std::move(node));
  return std::move(*this);
}

void Element::push(Node node) { children.push_back(std::move(node)); }

void Element::push_raw(std::string markup) { children.emplace_back(Raw{std::move(markup)}); }

std::optional<std::string_view> Element::last_child_element_name() const {
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (const auto* e = std::get_if<Element>(&*it)) return e->name;
  }
  return std::nullopt;
}

std::string Element::render_document() const {
  std::string out(kDeclaration);
  render_into(out);
  return out;
}

std::string Element::render_document_start() const {
  std::string out(kDeclaration);
  render_open_tag(out);
  out += '>';
  return out;
}

std::string Element::render_document_pretty() const {
  std::string out(kDeclaration);
  render_pretty(out, 0);
  out += '\n';
  return out;
}

void Element::render_open_tag(std::string& out) const {
  out += '<';
  out += name;
  for (const auto& [key, value] : attributes) {
    out += ' ';
    out += key;
    out += "=\"";
    escape_attribute(out, value);
    out += '"';
  }
}

void Element::render_into(std::string& out) const {
  if (!start(out, *this)) return;
  std::vector<Frame> open_elements{{this, 0, 0}};
  while (!open_elements.empty()) {
    Frame& top = open_elements.back();
    const std::vector<Node>& children = top.element->children;
    const Element* descend = nullptr;
    while (descend == nullptr && top.next < children.size()) {
      const Node& n = children[top.next++];
      if (const auto* e = std::get_if<Element>(&n)) {
        if (start(out, *e)) descend = e;
      } else if (const auto* t = std::get_if<Text>(&n)) {
        escape_text(out, t->text);
      } else {
        out += std::get<Raw>(n).markup;
      }
    }
    if (descend != nullptr) {
      open_elements.push_back({descend, 0, 0});
    } else {
      close_tag(out, top.element->name);
      open_elements.pop_back();
    }
  }
}

// Indentation grows with depth, so a deep ladder's text is quadratic in its
// depth; that is the format's, and the walk's time stays linear in it.
void Element::render_pretty(std::string& out, std::size_t depth) const {
  // Writes `e` up to where its own lines of children begin, and tells whether
  // they and its end tag follow.
  auto open = [&out](const Element& e, std::size_t level) {
    indent(out, level);
    if (!start(out, e)) return false;
    bool only_text = true;
    for (const Node& n : e.children) only_text = only_text && std::holds_alternative<Text>(n);
    if (only_text) {
      for (const Node& n : e.children) escape_text(out, std::get<Text>(n).text);
      close_tag(out, e.name);
      return false;
    }
    out += '\n';
    return true;
  };
  if (!open(*this, depth)) return;
  std::vector<Frame> open_elements{{this, 0, depth}};
  while (!open_elements.empty()) {
    // Past the budget the write fails anyway; stop producing text for it.
    if (budget::exhausted()) return;
    Frame& top = open_elements.back();
    const std::vector<Node>& children = top.element->children;
    const std::size_t inner = top.depth + 1;
    const Element* descend = nullptr;
    while (descend == nullptr && top.next < children.size()) {
      const Node& n = children[top.next++];
      if (const auto* e = std::get_if<Element>(&n)) {
        // An element with lines of its own ends its line once it is closed.
        if (open(*e, inner)) {
          descend = e;
          continue;
        }
      } else if (const auto* t = std::get_if<Text>(&n)) {
        indent(out, inner);
        escape_text(out, t->text);
      } else {
        indent(out, inner);
        out += std::get<Raw>(n).markup;
      }
      out += '\n';
    }
    if (descend != nullptr) {
      open_elements.push_back({descend, 0, inner});
    } else {
      indent(out, top.depth);
      close_tag(out, top.element->name);
      open_elements.pop_back();
      if (!open_elements.empty()) out += '\n';
    }
  }
}

}  // namespace velto_core::container::xml
