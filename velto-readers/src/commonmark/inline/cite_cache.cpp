/*
 * Stores resolved citations under their place in one source text plus a counter, and measures how
 * large model trees are. A caller makes a key from a view into the source, then looks up or
 * inserts with it. The weight functions each seed a `Weigher`, queue or visit their nodes, and
 * drain it to a total that sticks at the maximum instead of wrapping.
 */
#include "velto-readers/src/commonmark/inline/cite_cache.hpp"

#include <functional>
#include <limits>
#include <variant>

namespace velto_readers::commonmark::inline_::cite_cache {
namespace {

namespace ast = velto_ast::ast;

// Weights walk with an explicit work list: affixes and notes can nest as
// deeply as the input does.
using Work = std::vector<std::variant<const ast::Inline*, const ast::Block*>>;

// Nodes are counted when visited, not when pushed. The work list holds bare pointers, so the tree
// must stay alive and unmoved until `drain` returns. Order does not matter, as the result is a
// sum.
struct Weigher {
  std::size_t total = 0;
  Work work;

  void add(std::size_t n) { total = saturating_add(total, n); }
  void push(const ast::Inlines& v) {
    for (const ast::Inline& i : v) work.emplace_back(&i);
  }
  void push(const ast::Blocks& v) {
    for (const ast::Block& b : v) work.emplace_back(&b);
  }
  void push_rows(const std::vector<ast::Row>& rows) {
    for (const ast::Row& r : rows) {
      for (const ast::Cell& c : r.cells) push(c.blocks);
    }
  }
  void citations(const std::vector<ast::Citation>& cs) {
    for (const ast::Citation& c : cs) {
      add(1);
      push(c.citationPrefix);
      push(c.citationSuffix);
    }
  }

  void visit(const ast::Inline& in) {
    add(1);
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::Cite>) {
            // The shown content counts by its top-level size and is not descended into; only the
            // affixes are. A cite showing three inlines, with one citation without affixes, weighs
            // 1 + 3 + 1 = 5.
            add(x.content.size());
            citations(*x.citations);
          } else if constexpr (requires { x.content; }) {
            push(x.content);
          }
        },
        in.variant());
  }

  // List items, rows and cells add nothing themselves, only the blocks in them. A bullet list of
  // two items, each a header of one word, weighs 1 + 2 × (1 + 1) = 5.
  void visit(const ast::Block& b) {
    add(1);
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, ast::LineBlock>) {
            for (const ast::Inlines& line : x.lines) push(line);
          } else if constexpr (std::is_same_v<T, ast::OrderedList> || std::is_same_v<T, ast::BulletList>) {
            for (const ast::Blocks& item : x.items) push(item);
          } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
            for (const ast::DefinitionItem& item : x.items) {
              push(item.term);
              for (const ast::Blocks& d : item.definitions) push(d);
            }
          } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
            const ast::Table& t = *x.table;
            push(t.caption.blocks);
            push_rows(t.head.rows);
            for (const ast::TableBody& body : t.bodies) {
              push_rows(body.head);
              push_rows(body.body);
            }
            push_rows(t.foot.rows);
          } else if constexpr (std::is_same_v<T, ast::Figure>) {
            // Figures need their own branch: the general one below would count the content and
            // miss the caption.
            push(x.caption->blocks);
            push(x.content);
          } else if constexpr (requires { x.content; }) {
            push(x.content);
          }
        },
        b.variant());
  }

  std::size_t drain() {
    while (!work.empty()) {
      // Copied before the pop, because the visit pushes onto the same vector and may reallocate
      // it.
      auto next = work.back();
      work.pop_back();
      std::visit([&](const auto* node) { visit(*node); }, next);
    }
    return total;
  }
};

// Compares through `std::less`, since the built-in `<` gives no specified order for pointers into
// unrelated buffers. Both ends are inclusive, so an empty view at the very end of `outer` counts
// as within.
bool within(std::string_view outer, std::string_view inner) {
  std::less<const char*> before;
  const char* o = outer.data();
  const char* i = inner.data();
  return !before(i, o) && !before(o + outer.size(), i + inner.size()) && !before(i + inner.size(), i);
}

}  // namespace

// Stays at the maximum, as signed overflow would be undefined.
std::int32_t next_counter(std::int32_t counter) {
  return counter < std::numeric_limits<std::int32_t>::max() ? counter + 1 : counter;
}

std::size_t saturating_add(std::size_t a, std::size_t b) {
  // Compares against the room left, so the test itself cannot overflow.
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Keys are offsets, not text: five bytes at offset 10 with counter 2 give {10, 15, 2}, and the
// same words elsewhere give another key. A copy of the text outside the source gets none.
std::optional<CiteKey> CiteCache::key_for(std::string_view content, std::int32_t counter) const {
  if (source_.data() == nullptr || content.data() == nullptr || !within(source_, content)) return std::nullopt;
  auto start = static_cast<std::size_t>(content.data() - source_.data());
  return CiteKey{start, start + content.size(), counter};
}

std::optional<ResolvedCitation> CiteCache::get(const CiteKey& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

// A second insert under the same key replaces the first value.
void CiteCache::insert(const CiteKey& key, ResolvedCitation value) { entries_.insert_or_assign(key, std::move(value)); }

// `shown` is added as a plain count: 4 shown and two citations without affixes weigh 6.
std::size_t replay_weight(const std::vector<ast::Citation>& citations, std::size_t shown) {
  Weigher w;
  w.add(shown);
  w.citations(citations);
  return w.drain();
}

// `acc` is the starting total, so a caller can feed each result into the next call to sum a list.
std::size_t inlines_weight(std::size_t acc, const ast::Inline& inline_) {
  Weigher w;
  w.total = acc;
  w.visit(inline_);
  return w.drain();
}

std::size_t blocks_weight(std::size_t acc, const ast::Block& block) {
  Weigher w;
  w.total = acc;
  w.visit(block);
  return w.drain();
}

}  // namespace velto_readers::commonmark::inline_::cite_cache
