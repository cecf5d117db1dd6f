// The block parser's state and open-block tree, shared by the files of the
// block pass (line loop, block starts, fence look-ahead, building).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/extensions.hpp"
#include "velto-readers/src/commonmark/cursor.hpp"
#include "velto-readers/src/commonmark/html_element.hpp"
#include "velto-readers/src/commonmark/ir.hpp"

namespace velto_readers::commonmark::block {

using NodeId = std::size_t;
using Lines = std::span<const std::string_view>;

namespace table_memory {
// At least `bytes` of memory, aligned for any node; throws std::bad_alloc.
void* allocate(std::size_t bytes);
void deallocate(void* p, std::size_t bytes);
}  // namespace table_memory

enum class Kind : std::uint8_t {
  Document, BlockQuote, List, ListItem, FootnoteDefinition, FencedDiv, Paragraph, LineBlock,
  DefinitionList, DefinitionItem, Definition, Heading, IndentedCode, FencedCode, HtmlBlock,
  HtmlLeaf, HtmlContainer, RawTex, ThematicBreak, TextTable,
};

// The per-kind fields live side by side; a kind reads only its own.  Every
// block of the document is one node, so the fields are ordered by size and
// those of the rarer kinds kept out of line: a node of ordinary text is less
// memory to touch.
// The fields of the rarer kinds, in one record out of line.
struct RareFields {
  std::string label;  // FootnoteDefinition; DefinitionItem term; FencedCode info
  std::optional<std::string> example_label;  // ListItem
  velto_ast::ast::Attr attr;                 // FencedDiv
  std::string tag;        // HtmlLeaf, HtmlContainer: tag name; RawTex: environment
  std::string open_tag;   // HtmlContainer (attributes in `attr`)
  std::string close_tag;  // HtmlContainer
  bool operator==(const RareFields&) const = default;
};

// A node's place in the table.  The table never reaches 2^32 nodes (it
// would need hundreds of gigabytes), so four bytes hold it; `append_child`
// still checks.
using Link = std::uint32_t;

struct Node {
  ir_memory::Text text;
  // FencedCode, HtmlBlock at the top level: while the block's lines lie side
  // by side in the document, each with its line feed, its text is this view
  // of them and `text` stays empty; `data()` is null once the text is copied
  // out (or for a block that never had a view).  IndentedCode at the top
  // level: the same, its lines as the document holds them, each still to
  // lose its indentation (up to four spaces).  Heading: its text, when it
  // lies in the document, `text` then empty.
  std::string_view span;
  OutOfLine<RareFields> rare;
  std::size_t fence_length = 0;              // FencedDiv, FencedCode
  std::size_t probe_work = 0;                // Paragraph: setext probes in Markdown mode
  Link parent = 0;
  // The children, linked through the table rather than listed: a node takes
  // no allocation of its own for them.  The root is nobody's child, so 0
  // stands for none.
  Link first_child = 0;
  Link last_child = 0;
  Link next_sibling = 0;
  Link prev_sibling = 0;
  unsigned first_indent = 0;
  unsigned depth = 0;
  // ListItem, Definition: content indent; FencedDiv, FencedCode: fence indent
  unsigned indent = 0;
  unsigned element_depth = 0;                // HtmlLeaf: open elements; RawTex: nesting
  std::int32_t start = 1;                    // List
  std::int32_t level = 0;                    // Heading
  Kind kind = Kind::Document;
  bool open = true;
  bool plain = false;
  bool blank_after = false;
  bool is_table = false;

  // List
  char marker_char = 0;
  std::uint8_t style = 0;
  std::uint8_t delimiter = 0;
  bool is_bullet = false;
  bool compact = false;                      // DefinitionItem
  char fence_char = 0;                       // FencedCode
  // Paragraph: whether its first line is a grid border, and whether its first
  // two lines open a pipe table, each asked once since those lines stay put.
  std::optional<bool> grid_top;
  std::optional<bool> pipe_head;
  // TextTable: whether its first and its last non-blank line are dash lines.
  bool first_dash = false;
  bool last_dash = false;
  std::uint8_t html_kind = 0;                // HtmlBlock: 1 to 7
  bool as_div = false;                       // HtmlContainer
  bool ends_in_paragraph = false;            // HtmlContainer
};

// The allocator of the node table.  A large table is mapped on its own and
// asked for huge pages where the system has them, so that filling it takes
// a page fault per 2 MiB rather than per 4 KiB; small ones come from the heap.
template <class T>
struct TableAllocator {
  using value_type = T;

  TableAllocator() = default;
  template <class U>
  TableAllocator(const TableAllocator<U>&) {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) { return static_cast<T*>(table_memory::allocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) { table_memory::deallocate(p, n * sizeof(T)); }

  friend bool operator==(const TableAllocator&, const TableAllocator&) { return true; }
};

using NodeTable = std::vector<Node, TableAllocator<Node>>;

// The children of one node, first to last.  Each step reads the table again,
// so adding nodes while they are walked moves nothing under the walk.
class Children {
 public:
  class Iterator {
   public:
    Iterator(const NodeTable* nodes, NodeId id) : nodes_(nodes), id_(id) {}
    NodeId operator*() const { return id_; }
    Iterator& operator++() {
      id_ = (*nodes_)[id_].next_sibling;
      return *this;
    }
    bool operator==(const Iterator& other) const { return id_ == other.id_; }

   private:
    const NodeTable* nodes_;
    NodeId id_;
  };

  Children(const NodeTable& nodes, NodeId parent)
      : nodes_(&nodes), first_(nodes[parent].first_child) {}
  Iterator begin() const { return {nodes_, first_}; }
  Iterator end() const { return {nodes_, 0}; }
  std::size_t count() const {
    std::size_t n = 0;
    for (auto it = begin(); it != end(); ++it) ++n;
    return n;
  }

 private:
  const NodeTable* nodes_;
  NodeId first_;
};

bool is_container(Kind k);
bool is_block_holder(Kind k);
bool is_line_taking_leaf(Kind k);

// Lines that could close a fence, per fence character, with the running
// maximum of run lengths from each candidate to the end, so one binary search
// answers whether any later candidate is long enough.
struct FenceCloseCandidates {
  struct Candidate {
    std::size_t line;
    std::size_t length;
    std::size_t suffix_max;
  };
  std::vector<Candidate> backtick;
  std::vector<Candidate> tilde;

  void build(Lines lines);
  static bool reaches_close(const std::vector<Candidate>& candidates, std::size_t line,
                            std::size_t length);
};

// The closing lines found by one forward pass through the lines a container
// path holds, answering every fence of that path from `first` to `end`.
struct ContainerScan {
  std::size_t first = 0;  // index of the first line scanned
  std::size_t end = 0;    // index of the first line that left the path
  FenceCloseCandidates closes;
};

struct SuppressedFence {
  std::string info;
  std::size_t length = 0;
  unsigned indent = 0;
  char ch = 0;
};

enum class Continue { Matched, Taken, NotMatched };

// Room for the text of a block that takes lines: `first` bytes and the
// lines after it up to the first blank one, as far as 1 KiB or 16 lines.
// Only a hint, so that the text is seldom moved as it grows; the look-ahead
// reads a bounded number of lines, since a block may open on every line.
std::size_t block_room(std::size_t first, Lines following);
// Whether a paragraph's text is nothing but link reference definitions, in
// Markdown mode (`spaces` as for `scan::parse_link_reference_definition`).
// The probes of one paragraph share the allowance of its setext probes.
bool only_reference_definitions(std::string_view text, std::size_t& probe_work, bool spaces);

// Lines of simple and multiline tables that a settled table feeds back.  A
// failed table hands on all but its first line, and the table those lines
// open at the top level takes them again; kept here, that table is a range of
// lines rather than a copy, and what it would take is looked up, not walked.
struct TableLines {
  std::deque<std::string> store;         // stable addresses for `views`
  std::vector<std::string_view> views;
  std::vector<bool> dash;                // per line: `texttable::is_dash_line`
  std::vector<bool> blank;               // per line: spaces and tabs only
  std::vector<std::size_t> dashes;       // indices of dash lines
  std::vector<std::size_t> nonblanks;    // indices of non-blank lines
  std::vector<std::size_t> blanks;       // indices of blank lines
  std::vector<std::size_t> dash_blanks;  // blank lines whose last non-blank line is a dash line
  bool last_dash = false;

  std::size_t size() const { return views.size(); }
  void push(std::string_view line);
  // The first index in `list` at or after `from`, or `to` when none is before `to`.
  static std::size_t first_at(const std::vector<std::size_t>& list, std::size_t from, std::size_t to);
};

// An open text table whose lines are `TableLines` [from, to).
struct TableSpan {
  std::size_t from = 0;
  std::size_t to = 0;
};

struct Parser {
  // The text being parsed, alive as long as the tree built from it: code and
  // HTML blocks keep views into it.
  std::string_view document;
  // Copies of the lines of `document` that hold tabs, expanded
  // (`scan::split_lines`): alive as long, and kept views of in the same way.
  std::string_view expanded;
  NodeTable nodes;
  FenceCloseCandidates fence_candidates;
  std::optional<SuppressedFence> suppressed_fence;
  std::map<std::string, LinkDef> link_defs;
  velto_core::Extensions extensions;
  bool greedy_paragraphs = false;
  // Per container node: the last look-ahead pass made for fences inside it.
  std::map<NodeId, ContainerScan> container_scans;
  // Set when a start has already placed every part of the line.
  bool line_done = false;
  // CommonMark mode: the line being read ended in a tab before it was
  // expanded, so its trailing blanks make no hard line break in a paragraph.
  bool line_ends_in_tab = false;
  // CommonMark mode: the line being read where it is an expanded copy, and
  // that line as the document holds it (both empty for a line read as
  // written): text and code keep the tabs past the indentation their blocks
  // take.
  std::string_view line_expanded;
  std::string_view line_written;
  // CommonMark mode: the pipe table the line being read stands after, closed
  // while the block starts are asked; the line is its row if none opens.
  std::optional<NodeId> table_row_after_starts;
  // A view into the line `run_line` is feeding: every tail is cut from it.
  std::optional<std::string_view> pending_tail;
  // The container a tail lies in, and the one the line being processed
  // lies in (0: the line is matched against the containers from the root).
  // A tail's containers were matched on the line it was cut from.
  NodeId pending_tail_in = 0;
  NodeId line_in = 0;
  // Text tables fed back, and the open ones that hold their lines there.
  TableLines table_lines;
  std::map<NodeId, TableSpan> table_spans;

  Parser(velto_core::Extensions ext, bool greedy);

  bool has(velto_core::Extension e) const { return extensions.contains(e); }

  // Line loop (parse.cpp).
  void process_line(std::string_view line, Lines following, bool from_document,
                    std::size_t line_index);
  Continue try_continue(NodeId id, cursor::Cursor& c);
  // `try_continue` for the open leaf that takes whole lines (code and HTML
  // blocks are continued here only).
  Continue continue_leaf(NodeId id, cursor::Cursor& c);
  void add_line(NodeId id, bool opened, bool blank, cursor::Cursor& c, Lines following);
  NodeId append_child(NodeId parent, Node&& node);
  // A default node of `kind`, made in place as the last child of `parent`.
  NodeId append_node(NodeId parent, Kind kind);
  template <class Make>
  NodeId add_child(NodeId parent, Make make);
  // Unlinks the last child of `parent`, which must have one.
  void drop_last_child(NodeId parent);
  Children children(NodeId id) const { return Children(nodes, id); }
  void append_line(NodeId id, const cursor::Cursor& c);
  // Appends `piece` and a line feed to the text of `n`, extending its view
  // while `piece` follows it in the document, and copying it out otherwise.
  void append_text_line(Node& n, std::string_view piece);
  // Whether `piece` follows the view of `n` in the document (or in the
  // expanded lines) with its line feed after it; the view then takes both.
  // Every line of a block kept as a view comes here, so it is defined where
  // it is called.
  bool extend_span(Node& n, std::string_view piece) const {
    // The first piece may start anywhere, the next ones where the view
    // ends; each must be followed there by its line feed.
    const std::size_t size = n.span.size();
    if (size != 0 && piece.data() != n.span.data() + size) return false;
    if (!ends_line(document, piece) && !ends_line(expanded, piece)) return false;
    n.span = std::string_view(size == 0 ? piece.data() : n.span.data(), size + piece.size() + 1);
    return true;
  }
  // Whether `piece` lies in `text` with a line feed after it there.
  static bool ends_line(std::string_view text, std::string_view piece) {
    const auto at = reinterpret_cast<std::uintptr_t>(piece.data());
    const auto from = reinterpret_cast<std::uintptr_t>(text.data());
    return at >= from && at + piece.size() < from + text.size() &&
           text[at - from + piece.size()] == '\n';
  }
  // Appends to an indented code block `line` past its indentation, its
  // first `cut` bytes: the view takes the whole line where it follows and
  // lost only spaces (four, or all of a blank line).
  void append_code_line(Node& n, std::string_view line, std::size_t cut);
  // The rest of the cursor's line as the document holds it, where the line
  // is an expanded copy (else nothing): its tabs past the cursor kept, and
  // the columns left of a tab the cursor stands inside as spaces.
  std::optional<std::string> written_rest(const cursor::Cursor& c) const;
  // The indentation of a fence the cursor stands at, `indent` columns, as
  // CommonMark counts it where the line holds tabs: in characters, from the
  // one the indentation starts in (a tab partly taken by the container
  // counting whole) to the fence.
  unsigned written_fence_indent(const cursor::Cursor& c, unsigned indent) const;
  // Appends the rest of a code line, `rest`, that is not the document's
  // text.
  void append_code_rest(Node& n, std::string_view rest);
  // An empty view at the start of the document, for a block opened in the
  // root that may keep its text in place; none when the document has no text.
  std::string_view empty_span() const { return document.substr(0, 0); }
  // Whether `piece` is a non-empty part of the document (or of the
  // expanded lines).
  bool in_document(std::string_view piece) const {
    return lies_in(document, piece) || lies_in(expanded, piece);
  }
  static bool lies_in(std::string_view text, std::string_view piece) {
    const auto at = reinterpret_cast<std::uintptr_t>(piece.data());
    const auto from = reinterpret_cast<std::uintptr_t>(text.data());
    return !piece.empty() && text.data() != nullptr && at >= from &&
           at + piece.size() <= from + text.size();
  }
  NodeId place(NodeId id, Kind kind);
  void convert_paragraph_to_heading(NodeId id, int level);
  NodeId tip(NodeId id) const;
  void close_chain(NodeId from, NodeId stop);
  void close_open_descendants(NodeId id);

  // Block starts (starts.cpp).
  std::optional<NodeId> try_open(NodeId container, cursor::Cursor& c, Lines following,
                                 bool from_document, std::size_t line_index);
  std::optional<NodeId> list_marker(NodeId container, unsigned indent, cursor::Cursor& c);
  std::optional<NodeId> open_definition(NodeId container, unsigned indent, cursor::Cursor& c);

  // HTML and raw TeX (html.cpp, raw_tex.cpp).
  // Processes text cut off a line as a line of its own, with no look-ahead,
  // lying in `container` (the containers around it were matched on the line
  // it was cut from).  The tail of a line is queued for `run_line`; text in
  // the middle of a line is processed at once.
  void refeed(std::string_view text, NodeId container, std::size_t line_index);
  void feed_now(std::string_view text, std::size_t line_index);
  void run_line(std::string_view line, Lines following, bool from_document, std::size_t line_index);
  std::optional<NodeId> open_raw_tex(NodeId container, cursor::Cursor& c, std::size_t line_index);
  NodeId emit_raw_html_leaf(NodeId container, std::string_view line, std::size_t split,
                            std::size_t line_index);
  bool raw_html_span_closes(NodeId id, unsigned depth, std::string_view tag, Lines following) const;
  void feed_raw_tex(NodeId id, std::string_view line, std::size_t line_index);
  std::optional<NodeId> open_html(NodeId container, cursor::Cursor& c, bool paragraph_open,
                                  Lines following, std::size_t line_index);
  // The closing tag of the innermost HTML container, when the line has one.
  bool close_html_container(const cursor::Cursor& c, std::size_t line_index);
  // Opens an element whose content is read as Markdown, its tag written
  // as `open_tag`, and feeds what follows the tag on the line.
  NodeId open_html_container(NodeId container, cursor::Cursor& c, std::string_view rest,
                             html_element::OpenTag tag, std::string open_tag, bool as_div,
                             std::size_t line_index);
  // Whether `id` is an element read as Markdown whose last line was not
  // blank, so that an indented tag continues its HTML.
  bool html_runs_on(NodeId id) const;

  // Closing-fence look-ahead (fence.cpp).
  std::vector<NodeId> container_path(NodeId id) const;
  bool strip_container_path(const std::vector<NodeId>& path, cursor::Cursor& c) const;
  bool closing_fence_follows(NodeId container, char ch, std::size_t length,
                             std::size_t line_index, Lines following, bool from_document);

  // Simple and multiline tables (tables.cpp).
  void finalize_text_table(NodeId id);
  // Feeds `table_lines` [from, to) through the line loop again.
  void refeed_lines(std::size_t from, std::size_t to);
  void append_table_line(NodeId id, std::string_view line);
  // Copies a table's range to the end of `table_lines` unless it is there.
  void own_table_end(TableSpan& span);
  // The table's range, its text moved into `table_lines` if it had none.
  TableSpan take_table_span(NodeId id);
  // The open TextTable that is the last child of the document, if any.
  std::optional<NodeId> open_top_table() const;
  // Gives a range to the top table when its lines are those just fed.
  void adopt_top_table(std::size_t line, std::size_t from);
  // Lets the top table take fed lines from `from` on, as the line loop would;
  // returns the first line it does not take.
  std::size_t absorb_lines(NodeId id, std::size_t from, std::size_t to);
  void finalize_open_text_tables();
  // Grid and pipe table lines for the open last child `last` of the deepest
  // matched container; true when the line was taken.
  bool table_line(NodeId last, bool has_last, bool blank, cursor::Cursor& c);
  bool caption_after_table(std::string_view line) const;
  bool text_table_line(NodeId last, bool blank, cursor::Cursor& c);

  // Building (build.cpp).
  IrBlocks build_children(NodeId id);
  std::optional<IrBlock> build_block(NodeId id);
  // Appends what one child gives to its parent's list (an HTML container
  // without `as_div` gives its tags and content).
  void append_built(NodeId child, IrBlocks& out);
  std::optional<IrBlock> build_alert(NodeId quote);
  // Takes the reference (and abbreviation) definitions off the front of a
  // paragraph's text.
  void extract_refs(ir_memory::Text& paragraph, bool abbreviations_allowed);
  void number_examples_in(NodeId id, std::int32_t& counter,
                          std::map<std::string, std::int32_t>& examples);
};

}  // namespace velto_readers::commonmark::block
