// XML documents built as a small tree and rendered compactly or indented.
// Names are written as given, never checked; text and attribute values are
// escaped, dropping the characters XML 1.0 does not allow.  Trees may nest as
// deep as the document they come from: destroying, copying, comparing and
// rendering walk them with explicit work lists, never by recursion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velto_core::container::xml {

struct Node;

struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in order added, repeats kept
  std::vector<Node> children;

  explicit Element(std::string name_);
  Element(const Element& other);
  Element(Element&& other) noexcept;
  Element& operator=(const Element& other);
  Element& operator=(Element&& other) noexcept;
  ~Element();

  // Chaining builders: take the element by value and return it.
  Element attr(std::string attr_name, std::string value) &&;
  Element text(std::string content) &&;
  Element child(Node node) &&;

  void push(Node node);
  void push_raw(std::string markup);

  // The name of the last element child, text and raw children skipped.
  std::optional<std::string_view> last_child_element_name() const;

  // The XML declaration, a line feed, the compact element, no final line feed.
  std::string render_document() const;
  // The XML declaration, a line feed, the indented element, a line feed.
  std::string render_document_pretty() const;
  // The XML declaration, a line feed and the start tag, for a caller that
  // writes the children and the end tag itself.
  std::string render_document_start() const;
  void render_into(std::string& out) const;
  void render_pretty(std::string& out, std::size_t depth) const;
  void render_open_tag(std::string& out) const;

  bool operator==(const Element&) const;
};

// Text escaped on rendering.
struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};

// Markup written as it stands.
struct Raw {
  std::string markup;
  bool operator==(const Raw&) const = default;
};

struct Node : std::variant<Element, Text, Raw> {
  using variant::variant;
  bool operator==(const Node&) const = default;
};

// Out of the class: they handle `children`, which needs Node complete.
inline Element::Element(std::string name_) : name(std::move(name_)) {}
inline Element::Element(Element&& other) noexcept = default;
inline Element& Element::operator=(Element&& other) noexcept = default;

// Appends `s` escaped for element content.
void escape_text(std::string& out, std::string_view s);
// Appends `s` escaped for a double-quoted attribute value.
void escape_attribute(std::string& out, std::string_view s);
// Whether XML 1.0 allows the character.
bool is_xml_char(char32_t c);

}  // namespace velto_core::container::xml
