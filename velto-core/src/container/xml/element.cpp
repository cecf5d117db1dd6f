#include "velto-core/src/container/xml/element.hpp"

namespace velto_core::container::xml {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

void indent(std::string& out, std::size_t depth) { out.append(depth * 2, ' '); }

void close_tag(std::string& out, const std::string& name) {
  out += "</";
  out += name;
  out += '>';
}

}  // namespace

bool Element::operator==(const Element&) const = default;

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
  render_open_tag(out);
  if (children.empty()) {
    out += " />";
    return;
  }
  out += '>';
  for (const Node& n : children) {
    if (const auto* e = std::get_if<Element>(&n)) {
      e->render_into(out);
    } else if (const auto* t = std::get_if<Text>(&n)) {
      escape_text(out, t->text);
    } else {
      out += std::get<Raw>(n).markup;
    }
  }
  close_tag(out, name);
}

void Element::render_pretty(std::string& out, std::size_t depth) const {
  indent(out, depth);
  render_open_tag(out);
  if (children.empty()) {
    out += " />";
    return;
  }
  out += '>';
  bool only_text = true;
  for (const Node& n : children) only_text = only_text && std::holds_alternative<Text>(n);
  if (only_text) {
    for (const Node& n : children) escape_text(out, std::get<Text>(n).text);
    close_tag(out, name);
    return;
  }
  out += '\n';
  for (const Node& n : children) {
    if (const auto* e = std::get_if<Element>(&n)) {
      e->render_pretty(out, depth + 1);
    } else if (const auto* t = std::get_if<Text>(&n)) {
      indent(out, depth + 1);
      escape_text(out, t->text);
    } else {
      indent(out, depth + 1);
      out += std::get<Raw>(n).markup;
    }
    out += '\n';
  }
  indent(out, depth);
  close_tag(out, name);
}

}  // namespace velto_core::container::xml
