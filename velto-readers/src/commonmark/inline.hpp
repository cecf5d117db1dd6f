// Inline nodes: the list one inline parse builds before it becomes model
// inlines, with text merging, line breaks and delimiter flanking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::commonmark::inline_ {

struct Delim {
  std::size_t count = 0;
  char32_t ch = 0;
  bool image = false;
  bool can_open = false;
  bool can_close = false;
  std::size_t end = 0;         // position just after the run or the opener
  std::int32_t note_mark = 0;  // citation counter when a bracket opened
  bool active = false;         // a bracket opener no link has closed over yet
};

// A run of literal text.  A run cut from the parser's input is held as a
// view of it, which stays valid until the nodes are collapsed; it is copied
// only when text that does not continue it in the input joins it.
class TextNode {
 public:
  TextNode() = default;
  TextNode(std::string text) : own_(std::move(text)), owned_(true) {}  // NOLINT: implicit on purpose
  // A view of a part of the input, as `slice` makes it; a list builds the
  // node in place from it (`emplace_back(std::in_place_type<TextNode>,
  // TextNode::Slice{part})`), without a node made aside and moved in.
  struct Slice {
    std::string_view part;
  };
  explicit TextNode(Slice s) : view_(s.part), owned_(false) {}
  static TextNode slice(std::string_view input_part) { return TextNode(Slice{input_part}); }
  // Characters a backslash escaped, as a run of their own (see
  // `push_escaped`).
  static TextNode escapes(char c) {
    TextNode t{std::string(1, c)};
    t.kind_ = Kind::Escapes;
    return t;
  }
  // A character reference's text, as a node of its own (see
  // `push_reference`).
  static TextNode reference(std::string_view text) {
    TextNode t{std::string(text)};
    t.kind_ = Kind::Reference;
    return t;
  }

  std::string_view text() const { return owned_ ? std::string_view(own_) : view_; }
  // Text no other text joins in the node list: escapes, a reference, or
  // text read inside brackets that stayed text.
  bool apart() const { return kind_ != Kind::Plain; }
  bool escaped() const { return kind_ == Kind::Escapes; }
  bool reference() const { return kind_ == Kind::Reference; }
  bool bracketed() const { return kind_ == Kind::Bracketed; }
  // Marks plain text read while a "[" stood open, when it holds "://" or
  // "www.": no bare URL starts inside brackets that stay text.  `collapse`
  // cuts such text right inside each "://" and "www.", and the bare-URL
  // pass takes a prefix with a cut in it for text, as one holding an
  // escape.  Answers whether the node was marked.
  bool mark_bracketed();
  // Appends a copy of `more`.
  void append(std::string_view more);
  // Appends `more`, a slice of the same input as this run's view.
  void append_slice(std::string_view more);
  void drop_suffix(std::size_t n);

 private:
  std::string own_;
  std::string_view view_;
  bool owned_ = true;
  enum class Kind : std::uint8_t { Plain, Escapes, Reference, Bracketed };
  Kind kind_ = Kind::Plain;
};
// `depth` counts the wrappers the inline parser built around this element,
// so that nesting can be bounded without walking the tree.
struct InlineNode {
  velto_ast::ast::Inline inline_;
  std::uint32_t depth = 0;
};
struct SoftBreakNode {};
struct LineBreakNode {};
struct EmptySlot {};

using Node = std::variant<TextNode, InlineNode, SoftBreakNode, LineBreakNode, Delim, EmptySlot>;
using Nodes = std::vector<Node>;

void push_str(Nodes& nodes, std::string_view text);
// Like push_str for a slice of the parser's input, which must outlive the
// nodes.
void push_slice(Nodes& nodes, std::string_view input_part);
void push_text(Nodes& nodes, char32_t c);
// An escaped character, kept out of the text before it: `collapse` starts
// a `Str` at each run of them (the text after the run joins it), so that
// the bare-URL pass can tell where escaped characters stand; that pass
// joins the pieces again.
void push_escaped(Nodes& nodes, char c);
// The text of a character reference, kept apart for the same pass:
// `collapse` makes it a `Str` of its own, and the text after it starts
// another, so that the pass can tell where the reference starts and ends.
// Never white space, which `collapse` would make a `Space` of.
void push_reference(Nodes& nodes, std::string_view text);

// The line-ending rule at a line feed: trailing spaces of the text before it
// go, and so do the last `written_blanks` bytes of that text (the spaces and
// tabs written before the line feed); two spaces at its end (or a preceding
// hard break) make the break hard.
void push_line_ending(Nodes& nodes, bool hard_line_breaks, std::size_t written_blanks = 0);

std::optional<char32_t> char_before(std::string_view text, std::size_t pos);
bool is_punctuation(std::optional<char32_t> c);

struct Flags {
  bool can_open = false;
  bool can_close = false;
  bool operator==(const Flags&) const = default;
};
Flags flanking(char32_t flavour, std::optional<char32_t> prev, std::optional<char32_t> next);
Flags quote_flanking(std::optional<char32_t> prev, std::optional<char32_t> next);

// The inlines of `nodes`, text runs split into words and spaces (a run of
// escaped characters starting a word, see `push_escaped`, and a reference
// kept apart making one, see `push_reference`), or with
// `text_runs` each kept as one `Str` whose single spaces stand for `Space`
// elements (runs of spaces become one; a run of only spaces is a `Space`).
// The elements are moved out, so the caller drops or clears the nodes after.
velto_ast::ast::Inlines collapse(std::span<Node> nodes, bool text_runs = false);
inline velto_ast::ast::Inlines collapse(Nodes&& nodes) {
  return collapse(std::span<Node>(nodes));
}
// What `collapse` makes of one text node holding `text`.
velto_ast::ast::Inlines collapse_text(std::string_view text, bool text_runs);
void push_text_inlines(velto_ast::ast::Inlines& inlines, std::string_view text);

// The inline list an element holds: the content of the styled, quoted,
// cited, link, image and span elements; none for the others (notes hold
// blocks).
velto_ast::ast::Inlines* inline_content(velto_ast::ast::Inline& in);

}  // namespace velto_readers::commonmark::inline_
