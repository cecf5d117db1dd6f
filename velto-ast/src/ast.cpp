#include "velto-ast/src/ast.hpp"

#include <type_traits>

namespace velto_ast::ast {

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

template <class F>
void each_list(Inline& inl, F&& f) {
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, Str> || std::is_same_v<T, Code> ||
                      std::is_same_v<T, Space> || std::is_same_v<T, SoftBreak> ||
                      std::is_same_v<T, LineBreak> || std::is_same_v<T, Math> ||
                      std::is_same_v<T, RawInline>) {
          // leaves
        } else if constexpr (std::is_same_v<T, Cite>) {
          for (Citation& c : x.citations) {
            f(c.citationPrefix);
            f(c.citationSuffix);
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

// Destroys a tree without recursion: child lists are moved onto explicit
// stacks, and each node is freed only after its own children were moved
// out, so no destructor ever descends more than one level.
class Teardown {
 public:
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

template <class Node>
void tear_down(Node& node) {
  if (!has_grandchildren(node)) return;
  Teardown t;
  t.take(node);
  t.run();
}

}  // namespace

Block::~Block() { tear_down(*this); }
Inline::~Inline() { tear_down(*this); }
MetaValue::~MetaValue() { tear_down(*this); }

}  // namespace velto_ast::ast
