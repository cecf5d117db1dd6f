#include "velto-ast/src/ast.hpp"

#include <memory>
#include <new>
#include <ostream>
#include <type_traits>
#include <utility>

namespace velto_ast::ast {

static_assert(sizeof(Inline) == 40, "an inline is five words");

std::ostream& operator<<(std::ostream& out, const CompactText& text) { return out << text.view(); }

Linked::Linked(Box<Attr> attr) : Linked(std::move(attr), {}, {}) {}
Linked::Linked(Box<Attr> attr, Inlines content) : Linked(std::move(attr), std::move(content), {}) {}
Linked::Linked(Box<Attr> attr, Inlines content, Target target)
    : content(std::move(content)), record(std::in_place, std::move(attr), std::move(target)) {}

// Structural equality.  Declared in the header and defaulted here, where
// Block and Inline are complete.
bool Citation::operator==(const Citation&) const = default;
bool Caption::operator==(const Caption&) const = default;
bool Cell::operator==(const Cell&) const = default;
bool Emph::operator==(const Emph&) const = default;
bool Underline::operator==(const Underline&) const = default;
bool Strong::operator==(const Strong&) const = default;
bool Strikeout::operator==(const Strikeout&) const = default;
bool Superscript::operator==(const Superscript&) const = default;
bool Subscript::operator==(const Subscript&) const = default;
bool SmallCaps::operator==(const SmallCaps&) const = default;
bool Quoted::operator==(const Quoted&) const = default;
bool Cite::operator==(const Cite&) const = default;
bool Linked::operator==(const Linked&) const = default;
bool Link::operator==(const Link&) const = default;
bool Image::operator==(const Image&) const = default;
bool Note::operator==(const Note&) const = default;
bool Span::operator==(const Span&) const = default;
bool Plain::operator==(const Plain&) const = default;
bool Para::operator==(const Para&) const = default;
bool LineBlock::operator==(const LineBlock&) const = default;
bool BlockQuote::operator==(const BlockQuote&) const = default;
bool OrderedList::operator==(const OrderedList&) const = default;
bool BulletList::operator==(const BulletList&) const = default;
bool DefinitionItem::operator==(const DefinitionItem&) const = default;
bool DefinitionList::operator==(const DefinitionList&) const = default;
bool Header::operator==(const Header&) const = default;
bool Figure::operator==(const Figure&) const = default;
bool Div::operator==(const Div&) const = default;
bool MetaMap::operator==(const MetaMap&) const = default;
bool MetaList::operator==(const MetaList&) const = default;
bool MetaInlines::operator==(const MetaInlines&) const = default;
bool MetaBlocks::operator==(const MetaBlocks&) const = default;
bool Document::operator==(const Document&) const = default;

Inline Inline::Emph(Inlines content) { return ast::Emph{std::move(content)}; }
Inline Inline::Underline(Inlines content) { return ast::Underline{std::move(content)}; }
Inline Inline::Strong(Inlines content) { return ast::Strong{std::move(content)}; }
Inline Inline::Strikeout(Inlines content) { return ast::Strikeout{std::move(content)}; }
Inline Inline::Superscript(Inlines content) { return ast::Superscript{std::move(content)}; }
Inline Inline::Subscript(Inlines content) { return ast::Subscript{std::move(content)}; }
Inline Inline::SmallCaps(Inlines content) { return ast::SmallCaps{std::move(content)}; }

namespace {

using MetaValues = std::vector<MetaValue>;

// Calls `f` on every list of child nodes that a node holds directly.  The
// lists are Blocks, Inlines, MetaValues or Meta; `f` is generic over them.
template <class F>
void each_table_list(Table& t, F&& f) {
  if (t.caption.short_caption) f(*t.caption.short_caption);
  f(t.caption.blocks);
  auto rows = [&](std::vector<Row>& rs) {
    for (Row& r : rs)
      for (Cell& c : r.cells) f(c.blocks);
  };
  rows(t.head.rows);
  for (TableBody& b : t.bodies) {
    rows(b.head);
    rows(b.body);
  }
  rows(t.foot.rows);
}

template <class F>
void each_list(Block& block, F&& f) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Plain> || std::is_same_v<T, Para> ||
                      std::is_same_v<T, BlockQuote> || std::is_same_v<T, Header> ||
                      std::is_same_v<T, Div>) {
          f(x.content);
        } else if constexpr (std::is_same_v<T, LineBlock>) {
          for (Inlines& line : x.lines) f(line);
        } else if constexpr (std::is_same_v<T, OrderedList> || std::is_same_v<T, BulletList>) {
          for (Blocks& item : x.items) f(item);
        } else if constexpr (std::is_same_v<T, DefinitionList>) {
          for (DefinitionItem& item : x.items) {
            f(item.term);
            for (Blocks& d : item.definitions) f(d);
          }
        } else if constexpr (std::is_same_v<T, TableBlock>) {
          if (x.table) each_table_list(*x.table, f);
        } else if constexpr (std::is_same_v<T, Figure>) {
          if (x.caption) {
            if (x.caption->short_caption) f(*x.caption->short_caption);
            f(x.caption->blocks);
          }
          f(x.content);
        }
      },
      block.variant());
}

template <class T>
constexpr bool kInlineLeaf = Inline::is_leaf_payload<T>;

// The most common inlines (words and spaces) are found childless without a
// visit of their variant.
bool is_leaf(const Inline& inl) { return inl.holds_leaf(); }

template <class F>
void each_list(Inline& inl, F&& f) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (kInlineLeaf<T>) {
          // leaves
        } else if constexpr (std::is_same_v<T, Cite>) {
          if (x.citations) {  // an absent list is not made to walk it
            for (Citation& c : *x.citations) {
              f(c.citationPrefix);
              f(c.citationSuffix);
            }
          }
          f(x.content);
        } else {
          f(x.content);
        }
      },
      inl.variant());
}

template <class F>
void each_list(MetaValue& meta, F&& f) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, MetaMap>) {
          f(x.entries);
        } else if constexpr (std::is_same_v<T, MetaList>) {
          f(x.items);
        } else if constexpr (std::is_same_v<T, MetaInlines> || std::is_same_v<T, MetaBlocks>) {
          f(x.content);
        }
      },
      meta.variant());
}

template <class Node>
bool has_children(Node& node) {
  if constexpr (std::is_same_v<Node, Inline>) {
    if (is_leaf(node)) return false;
  }
  bool found = false;
  each_list(node, [&](auto& list) { found = found || !list.empty(); });
  return found;
}

bool has_children(std::pair<const Text, MetaValue>& entry) { return has_children(entry.second); }

// Whether destroying the node the ordinary way would go more than one level
// deep.  Shallow nodes (a paragraph of words) skip the work list.
template <class Node>
bool has_grandchildren(Node& node) {
  bool found = false;
  each_list(node, [&](auto& list) {
    for (auto& child : list) {
      if (found) return;
      found = has_children(child);
    }
  });
  return found;
}

// Destroys a tree with bounded recursion.  The nodes of the first
// `kRecursion` levels below the one destroyed are emptied depth first, each
// list cleared once its nodes are childless; lists below that are moved onto
// explicit stacks, and each node on them is freed only after its own child
// lists were moved out, so no destructor ever descends more than one level
// and no document, however deep, overflows the stack.  Ordinary documents
// never reach the stacks, which then never allocate.
class Teardown {
 public:
  static constexpr int kRecursion = 24;

  template <class Node>
  void dismantle(Node& node, int depth) {
    each_list(node, [&](auto& list) {
      if (list.empty()) return;
      if (depth == 0) {
        push(list);
        return;
      }
      for (auto& child : list) {
        if (has_children(child)) dismantle(child, depth - 1);
      }
      list.clear();
    });
  }
  void dismantle(std::pair<const Text, MetaValue>& entry, int depth) {
    dismantle(entry.second, depth);
  }

  template <class Node>
  void take(Node& node) {
    each_list(node, [&](auto& list) { push(list); });
  }

  void run() {
    for (;;) {
      if (!blocks_.empty()) {
        Blocks list = std::move(blocks_.back());
        blocks_.pop_back();
        for (Block& b : list) take(b);
      } else if (!inlines_.empty()) {
        Inlines list = std::move(inlines_.back());
        inlines_.pop_back();
        for (Inline& i : list) take(i);
      } else if (!metas_.empty()) {
        MetaValues list = std::move(metas_.back());
        metas_.pop_back();
        for (MetaValue& m : list) take(m);
      } else {
        return;
      }
    }
  }

 private:
  void push(Blocks& list) {
    if (list.empty()) return;
    blocks_.push_back(std::move(list));
    list.clear();
  }
  void push(Inlines& list) {
    if (list.empty()) return;
    inlines_.push_back(std::move(list));
    list.clear();
  }
  void push(MetaValues& list) {
    if (list.empty()) return;
    metas_.push_back(std::move(list));
    list.clear();
  }
  void push(Meta& map) {
    if (map.empty()) return;
    MetaValues values;
    values.reserve(map.size());
    for (auto& entry : map) values.push_back(std::move(entry.second));
    map.clear();
    metas_.push_back(std::move(values));
  }

  std::vector<Blocks> blocks_;
  std::vector<Inlines> inlines_;
  std::vector<MetaValues> metas_;
};

// A node with no grandchildren (a paragraph of words) is destroyed the
// ordinary way, each child finding nothing below it.
template <class Node>
void tear_down(Node& node) {
  if (!has_grandchildren(node)) return;
  Teardown t;
  t.dismantle(node, Teardown::kRecursion);
  t.run();
}


// ---------------------------------------------------------------------------
// Copy and comparison without recursion.  A node is first copied as a
// skeleton: every field but its child nodes, with each list of lists sized
// like the original and every child list empty, so that `each_list` visits
// the same lists in the same order on the original and on the skeleton.
// The child lists are then filled from an explicit work list.  `each_list`
// only reads, so it is applied to the const original through a const_cast.

std::vector<Row> row_skeleton(const std::vector<Row>& rows) {
  std::vector<Row> out;
  out.reserve(rows.size());
  for (const Row& r : rows) {
    Row row{r.attr, {}};
    row.cells.reserve(r.cells.size());
    for (const Cell& c : r.cells)
      row.cells.push_back(Cell{c.attr, c.alignment, c.row_span, c.col_span, {}});
    out.push_back(std::move(row));
  }
  return out;
}

Caption caption_skeleton(const Caption& c) {
  Caption out;
  if (c.short_caption) out.short_caption.emplace();
  return out;
}

template <class T>
std::vector<T> sized_like(const std::vector<T>& v) {
  return std::vector<T>(v.size());
}

Block skeleton(const Block& block) {
  return std::visit(
      [](const auto& x) -> Block {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Plain> || std::is_same_v<T, Para> ||
                      std::is_same_v<T, BlockQuote>) {
          return T{};
        } else if constexpr (std::is_same_v<T, LineBlock>) {
          return LineBlock{sized_like(x.lines)};
        } else if constexpr (std::is_same_v<T, OrderedList>) {
          return OrderedList{x.list_attributes, sized_like(x.items)};
        } else if constexpr (std::is_same_v<T, BulletList>) {
          return BulletList{sized_like(x.items)};
        } else if constexpr (std::is_same_v<T, DefinitionList>) {
          DefinitionList out;
          for (const DefinitionItem& item : x.items)
            out.items.push_back(DefinitionItem{{}, sized_like(item.definitions)});
          return out;
        } else if constexpr (std::is_same_v<T, Header>) {
          return Header{x.level, x.attr, {}};
        } else if constexpr (std::is_same_v<T, TableBlock>) {
          const Table& t = *x.table;
          Table out;
          out.attr = t.attr;
          out.caption = caption_skeleton(t.caption);
          out.col_specs = t.col_specs;
          out.head = TableHead{t.head.attr, row_skeleton(t.head.rows)};
          for (const TableBody& b : t.bodies)
            out.bodies.push_back(
                TableBody{b.attr, b.row_head_columns, row_skeleton(b.head), row_skeleton(b.body)});
          out.foot = TableFoot{t.foot.attr, row_skeleton(t.foot.rows)};
          return TableBlock{std::move(out)};
        } else if constexpr (std::is_same_v<T, Figure>) {
          return Figure{x.attr, caption_skeleton(*x.caption), {}};
        } else if constexpr (std::is_same_v<T, Div>) {
          return Div{x.attr, {}};
        } else {
          return x;  // no children
        }
      },
      block.variant());
}

Inline skeleton(const Inline& inl) {
  return std::visit(
      [](const auto& x) -> Inline {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Quoted>) {
          return Quoted{x.quote_type, {}};
        } else if constexpr (std::is_same_v<T, Cite>) {
          Cite out;
          for (const Citation& c : *x.citations)
            out.citations->push_back(
                Citation{c.citationId, {}, {}, c.citationMode, c.citationNoteNum, c.citationHash});
          return out;
        } else if constexpr (std::is_same_v<T, Link> || std::is_same_v<T, Image>) {
          return T{x.attr(), {}, *x.target()};
        } else if constexpr (std::is_same_v<T, Span>) {
          return Span{x.attr, {}};
        } else if constexpr (requires { x.content; }) {
          return T{};  // the styled wrappers and Note
        } else {
          return x;
        }
      },
      inl.variant());
}

MetaValue skeleton(const MetaValue& meta) {
  return std::visit(
      [](const auto& x) -> MetaValue {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, MetaBool> || std::is_same_v<T, MetaString>)
          return x;
        else
          return T{};
      },
      meta.variant());
}

// One child list of a node, of any of the four kinds.
using ListRef = std::variant<Blocks*, Inlines*, MetaValues*, Meta*>;

template <class Node>
std::vector<ListRef> lists_of(const Node& node) {
  std::vector<ListRef> out;
  each_list(const_cast<Node&>(node), [&](auto& list) { out.push_back(&list); });
  return out;
}

class DeepCopy {
 public:
  template <class Node>
  Node run(const Node& src) {
    Node dst = skeleton(src);
    pair_up(src, dst);
    while (!work_.empty()) {
      auto [from, to] = work_.back();
      work_.pop_back();
      std::visit([&](auto* f) { fill(*f, *std::get<decltype(f)>(to)); }, from);
    }
    return dst;
  }

 private:
  template <class Node>
  void pair_up(const Node& src, Node& dst) {
    std::vector<ListRef> a = lists_of(src), b = lists_of(dst);
    for (std::size_t i = 0; i < a.size(); ++i) work_.emplace_back(a[i], b[i]);
  }

  template <class List>
  void fill(const List& from, List& to) {
    to.reserve(from.size());
    for (const auto& node : from) to.push_back(skeleton(node));
    for (std::size_t i = 0; i < from.size(); ++i) pair_up(from[i], to[i]);
  }
  void fill(const Meta& from, Meta& to) {
    for (const auto& [key, value] : from) {
      auto it = to.emplace_hint(to.end(), key, skeleton(value));
      pair_up(value, it->second);
    }
  }

  std::vector<std::pair<ListRef, ListRef>> work_;
};

class DeepEqual {
 public:
  template <class Node>
  bool run(const Node& a, const Node& b) {
    if (!same_shell(a, b)) return false;
    while (!work_.empty()) {
      auto [x, y] = work_.back();
      work_.pop_back();
      if (x.index() != y.index()) return false;
      const bool ok = std::visit([&](auto* l) { return equal(*l, *std::get<decltype(l)>(y)); }, x);
      if (!ok) return false;
    }
    return true;
  }

 private:
  // The nodes agree in everything but their child nodes, and those lists
  // are queued.
  template <class Node>
  bool same_shell(const Node& a, const Node& b) {
    if (a.index() != b.index()) return false;
    if (!(skeleton(a).variant() == skeleton(b).variant())) return false;
    std::vector<ListRef> la = lists_of(a), lb = lists_of(b);
    if (la.size() != lb.size()) return false;
    for (std::size_t i = 0; i < la.size(); ++i) work_.emplace_back(la[i], lb[i]);
    return true;
  }

  template <class List>
  bool equal(const List& a, const List& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_shell(a[i], b[i])) return false;
    return true;
  }
  bool equal(const Meta& a, const Meta& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (i->first != j->first || !same_shell(i->second, j->second)) return false;
    return true;
  }

  std::vector<std::pair<ListRef, ListRef>> work_;
};

template <class Node>
bool shallow(const Node& node) {
  return !has_grandchildren(const_cast<Node&>(node));
}

// The variant of a copy of `node`; a deep copy is moved out of its holder.
template <class Node>
auto copy_variant(const Node& node) -> std::decay_t<decltype(node.variant())> {
  if (shallow(node)) return node.variant();
  Node copy = DeepCopy().run(node);
  return std::move(copy.variant());
}

}  // namespace

Block::~Block() { tear_down(*this); }
void Inline::tear_down() { velto_ast::ast::tear_down(*this); }
MetaValue::~MetaValue() { tear_down(*this); }

// Allocators that keep freed small blocks aside and merge them only when a
// larger request comes (glibc does) make freeing a whole document slow: the
// millions of small blocks of its nodes pile up and are merged at the end,
// long out of cache.  A request of a few KiB after every few top-level
// blocks has them merged while they are still in cache, which saves about
// 6% of a 10 MB Markdown to HTML5 conversion; elsewhere it costs one
// allocation per batch.
void drop_blocks(Blocks& blocks) {
  constexpr std::size_t kBatch = 16;
  constexpr std::size_t kRequest = 2048;  // above the per-thread caches' largest size
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Freed where it lies, not moved out first: an empty plain block takes
    // its place, which the list's clear below has nothing to free in.
    Block* dropped = &blocks[i];
    std::destroy_at(dropped);
    std::construct_at(dropped, Plain{});
    if (i % kBatch == kBatch - 1) ::operator delete(::operator new(kRequest));
  }
  blocks.clear();
  blocks.shrink_to_fit();
}

// Shallow nodes (the common case) take the ordinary structural copy and
// comparison, which then recurse at most two levels.
Block::Block(const Block& other) : BlockVariant(copy_variant(other)) {}
Inline::Inline(const Inline& other) : InlineVariant(copy_variant(other)) {}
MetaValue::MetaValue(const MetaValue& other) : MetaVariant(copy_variant(other)) {}

bool operator==(const Block& a, const Block& b) {
  if (shallow(a) && shallow(b)) return a.variant() == b.variant();
  return DeepEqual().run(a, b);
}
bool operator==(const Inline& a, const Inline& b) {
  if (shallow(a) && shallow(b)) return a.variant() == b.variant();
  return DeepEqual().run(a, b);
}
bool operator==(const MetaValue& a, const MetaValue& b) {
  if (shallow(a) && shallow(b)) return a.variant() == b.variant();
  return DeepEqual().run(a, b);
}

}  // namespace velto_ast::ast
