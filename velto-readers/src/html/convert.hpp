// The HTML converter: one record per conversion that turns nodes of the
// element tree into blocks and inlines of the model.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/heading_ids.hpp"
#include "velto-readers/src/html/classify.hpp"
#include "velto-readers/src/html/convert/helpers.hpp"
#include "velto-readers/src/html/notes.hpp"
#include "velto-readers/src/html/tree.hpp"

namespace velto_readers::html::convert {

namespace ast = velto_ast::ast;
using helpers::BlockMode;

class Converter {
 public:
  velto_core::Extensions extensions;
  heading_ids::IdRegistry ids;  // every heading identifier given so far
  // A converted note and its weight (`budget::weight_of_blocks`), which
  // every copy of it costs.
  struct StoredNote {
    ast::Blocks blocks;
    std::uint64_t weight = 0;
  };
  std::map<std::string, StoredNote, std::less<>> note_bodies;
  bool in_list_item = false;
  bool in_code = false;
  bool keep_raw = false;  // raw HTML survives without the raw_html extension
  bool in_note = false;   // converting a note body: references there are links
  // A reference to a note the page does not hold stays a link (for a
  // book's chapter) instead of becoming an empty note.
  bool unknown_refs_as_links = false;
  // What converting notes and copying them to their references may still
  // cost; one that finds too little left sets `copies_passed`, which fails
  // the read.
  std::uint64_t copies_left = 0;
  bool copies_passed = false;

  bool raw_mode() const;
  bool has(velto_core::Extension e) const { return extensions.contains(e); }

  // Converts the collected notes in identifier order, each charged its
  // weight to `copies_left`; stops at the first that finds too little left
  // (each conversion is bounded by the document, so the work is too).
  void index_notes(notes::NoteMap notes);

  // Block side.
  ast::Blocks blocks(std::span<const tree::Node* const> nodes, BlockMode mode);
  ast::Blocks child_blocks(std::span<const tree::Node> nodes, BlockMode mode);
  void emit_block(classify::BlockClass cls, const tree::Element& element, ast::Blocks& out);
  std::vector<ast::Blocks> list_items(std::span<const tree::Node> children);
  void collect_definitions(std::span<const tree::Node> children,
                           std::vector<ast::DefinitionItem>& entries,
                           std::optional<ast::DefinitionItem>& current);
  static std::vector<ast::Inlines> line_block_lines(ast::Inlines inlines);
  void emit_raw_block(const tree::Element& element, ast::Blocks& out);
  void emit_block_anchor(const tree::Element& element, ast::Blocks& out, ast::Inlines& pending);

  // Inline side.
  void append_inline(const tree::Node& node, ast::Inlines& out);
  ast::Inlines build_inlines(std::span<const tree::Node> children);
  void anchor(const tree::Element& element, ast::Inlines& out);
  ast::Inline anchor_link(const tree::Element& element, ast::Inlines content);
  void code_inline(const tree::Element& element, ast::Inlines& out, std::optional<std::string_view> cls);
  // The per-node chain that decides between block and inline conversion,
  // over a range of siblings, appending to the caller's lists.
  void process(std::span<const tree::Node> nodes, ast::Blocks& out, ast::Inlines& pending);
  void process_node(const tree::Node& node, ast::Blocks& out, ast::Inlines& pending);

 private:
  template <class Wrap>
  void push_spaced(const tree::Element& element, ast::Inlines& out, Wrap wrap);
  void inline_element(const tree::Element& element, ast::Inlines& out);
  void unknown_inline(const tree::Element& element, ast::Inlines& out);
  void foreign_text(const tree::Element& element, ast::Inlines& out, bool& apart);
  void math_element(const tree::Element& element, ast::Inlines& out);
  void heading_identifier(ast::Attr& attr, const ast::Inlines& content);
  void table_block(const tree::Element& table, ast::Blocks& out);
  std::optional<ast::Cell> cell(const tree::Node& node);
  ast::Row row(std::span<const tree::Node> cells);
};

// The metadata of a `head` element: `title` and named `meta` entries.
ast::Meta extract_meta(const tree::Element& head);

// Every node as inlines, raw HTML kept, trimmed.
ast::Inlines inlines_from_nodes(std::span<const tree::Node> nodes);

}  // namespace velto_readers::html::convert
