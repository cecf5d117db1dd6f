// The element tree of the HTML reader: built once from the token list with a
// fixed, forgiving set of rules, then only read.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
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

// The tree's names, attributes and texts are views: into the page where a
// text needs no decoding, else into the memory of the tree that holds them.
using Attribute = std::pair<std::string_view, std::string_view>;

struct Element {
  std::string_view name;  // lower case; never empty in a built tree
  std::pmr::vector<Attribute> attrs;
  std::pmr::vector<Node> children;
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
  std::string_view text;
  bool operator==(const Text&) const = default;
};
struct Comment {
  std::string_view text;  // the whole source, delimiters included
  bool operator==(const Comment&) const = default;
};

// An element is held out of line, in the tree's memory, so that the many
// small text nodes of a page cost no more than a view of their text.  Nodes
// own nothing: the tree's memory is given back as a whole.
class Node : public std::variant<const Element*, Text, Comment> {
 public:
  Node(const Element* e) : variant(e) {}  // NOLINT: implicit on purpose
  Node(Text t) : variant(t) {}            // NOLINT
  Node(Comment c) : variant(c) {}         // NOLINT
  const Element* element() const {
    auto* e = std::get_if<const Element*>(this);
    return e ? *e : nullptr;
  }
};

// A built tree: its top-level nodes and the memory that every element,
// list and decoded text in it comes from, all freed at once.  It may also
// view the page it was built from, which must outlive it.
class Tree {
 public:
  Tree(Tree&&) noexcept = default;
  // Not assignable: the nodes of one tree cannot move into another's memory.
  Tree& operator=(Tree&&) = delete;
  ~Tree() = default;

  std::span<const Node> nodes() const { return top_; }
  operator std::span<const Node>() const { return top_; }  // NOLINT: implicit on purpose
  std::size_t size() const { return top_.size(); }
  const Node& operator[](std::size_t i) const { return top_[i]; }
  auto begin() const { return top_.begin(); }
  auto end() const { return top_.end(); }

 private:
  friend class Builder;
  // Memory sized from the `expected` bytes the tree will take at first.
  explicit Tree(std::size_t expected);

  std::unique_ptr<std::pmr::monotonic_buffer_resource> memory_;
  std::pmr::vector<Node> top_;
};

Tree build_tree(std::vector<tokenize::Token> tokens);
// The same tree built while the text is tokenized, without a token list.
// Texts that hold no character reference are views of `text`.
Tree build_tree(std::string_view text);

bool is_void(std::string_view name);

struct Located {
  const Element* head = nullptr;
  std::vector<const Node*> body;
};
Located locate(std::span<const Node> top);

std::optional<std::string> attr_value(const Element& element, std::string_view name);
// The value of the element's first attribute `name`, without a copy; null
// when it has none.
const std::string_view* find_attr(const Element& element, std::string_view name);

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
