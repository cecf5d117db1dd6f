// The element tree of the HTML reader: built once from the token list with a
// fixed, forgiving set of rules, then only read.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velto-readers/src/html/tokenize.hpp"

namespace velto_readers::html::tree {

class Node;

// Elements nest at most this deep (parts of tables and lists a few levels
// more); a start tag past it opens no element and its content joins the
// deepest open one, so every walk over the tree stays within a bounded stack.
inline constexpr std::size_t kMaxDepth = 256;

struct Element {
  std::string name;  // lower case; never empty in a built tree
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<Node> children;
  bool void_tag = false;  // a void element's start tag without "/>"
  bool closed = false;    // end tag seen, or a void, "/>" or lone end tag
  bool end_only = false;  // an end tag that matched no open element

  // The operations the MathML conversion walks a tree with.
  std::string_view element_name() const { return name; }
  std::optional<std::string> attribute(std::string_view key) const;
  std::string inner_text() const;
  std::vector<const Element*> element_children() const;
};

struct Text {
  std::string text;
  bool operator==(const Text&) const = default;
};
struct Comment {
  std::string text;  // the whole source, delimiters included
  bool operator==(const Comment&) const = default;
};

// An element is held out of line, so that the many small text nodes of a
// page cost no more than their text.
class Node : public std::variant<std::unique_ptr<Element>, Text, Comment> {
 public:
  Node(Element e) : variant(std::make_unique<Element>(std::move(e))) {}  // NOLINT: implicit on purpose
  Node(Text t) : variant(std::move(t)) {}                                // NOLINT
  Node(Comment c) : variant(std::move(c)) {}                             // NOLINT
  const Element* element() const {
    auto* e = std::get_if<std::unique_ptr<Element>>(this);
    return e ? e->get() : nullptr;
  }
};

std::vector<Node> build_tree(std::vector<tokenize::Token> tokens);
// The same tree built while the text is tokenized, without a token list.
std::vector<Node> build_tree(std::string_view text);

bool is_void(std::string_view name);

struct Located {
  const Element* head = nullptr;
  std::vector<const Node*> body;
};
Located locate(const std::vector<Node>& top);

std::optional<std::string> attr_value(const Element& element, std::string_view name);
// The value of the element's first attribute `name`, without a copy; null
// when it has none.
const std::string* find_attr(const Element& element, std::string_view name);

// Appends the text of every Text node, at any depth, in document order.
void gather_text(std::span<const Node> nodes, std::string& out);
std::string collect_text(const Element& element);

// The value of one declaration of a `style` attribute.
std::optional<std::string> style_property(std::string_view style, std::string_view property);

// The start tag, the children's text and the end tag.
std::string serialize_element(const Element& element);

// Without Unicode white space at either end.
std::string_view trim_white_space(std::string_view s);

// An attribute value escaped for double quotes: `"`, `&`, `<` and `>`.
void append_escaped_value(std::string& out, std::string_view value);

}  // namespace velto_readers::html::tree
