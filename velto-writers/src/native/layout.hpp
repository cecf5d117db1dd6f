// Layout for the native form: a tree of nodes that each know the width of
// their one-line form, and the printer that keeps a node on one line when it
// fits within 72 columns and 60 beyond the line's indentation, and breaks it
// over indented lines otherwise.
//
// The tree lives in one arena (nodes, their child lists, their texts), so
// building it and dropping it never recurse, however deep the document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velto_writers::native {

enum class DocKind : std::uint8_t { Text, Cons, Bracketed, Parens };

using DocId = std::size_t;

// One layout node.  `width` is the character count of its one-line form.
// Text: the text; Cons: the name (text) and its arguments (children);
// Bracketed: `open`, `close` and the items; Parens: one child.
struct Doc {
  std::uint64_t width = 0;
  // A text that lives as long as the program (names, words), or null for
  // one held in the tree's pool at `text_begin`.
  const char* static_text = nullptr;
  std::size_t text_begin = 0;
  std::size_t text_size = 0;
  std::size_t first_child = 0;
  std::uint32_t child_count = 0;
  DocKind kind = DocKind::Text;
  char open = 0;
  char close = 0;
};

class DocTree {
 public:
  // A text written as it is; `word` must outlive the tree.
  DocId word(std::string_view word);
  // A text copied into the tree.
  DocId text(std::string_view text);
  DocId cons(std::string_view name, std::span<const DocId> args);
  DocId bracketed(char open, char close, std::span<const DocId> items);
  DocId parens(DocId inner);

  // Lists of any length without a temporary of their own: note the mark,
  // push the item nodes as they are built (building them may push and take
  // items of its own above the mark), then take them.
  std::size_t mark() const { return pending_.size(); }
  void push(DocId item) { pending_.push_back(item); }
  DocId take_bracketed(char open, char close, std::size_t mark);

  const Doc& node(DocId id) const { return nodes_[id]; }
  std::string_view text_of(const Doc& doc) const;
  std::span<const DocId> children(const Doc& doc) const {
    return {children_.data() + doc.first_child, doc.child_count};
  }

 private:
  DocId add(Doc doc);
  std::size_t store_children(std::span<const DocId> ids);

  std::vector<Doc> nodes_;
  std::vector<DocId> children_;
  std::vector<DocId> pending_;
  std::string pool_;
};

// The string literal of `text`: quoted, with the escapes the native reader
// reads back (ASCII only).
std::string text_atom(std::string_view text);
// `n` in decimal, in parentheses when negative.
std::string integer(std::int64_t n);
// The shortest decimal form that reads back to `x`: "1.0", "5.0e-2", "NaN".
std::string show_double(double x);

// Writes `root` from column 0.  Every line break charges its indentation to
// the output budget, and once the budget is exhausted nothing more is
// written (the caller's write then fails with the budget error).
std::string print(const DocTree& tree, DocId root);

}  // namespace velto_writers::native
