/*
 * Weighs documents and keeps the byte count that writers charge their output to. A weight is found
 * with an explicit stack instead of recursion, so deep nesting costs heap and not call stack: the
 * entry points seed the stack, `drain` pops a node, and the `push_children` overloads push what
 * lies below it. Order is irrelevant, since the weight is a plain sum. The limit derived from it
 * is compared with the thread's count in `exhausted`.
 */
#include "velto-core/src/budget.hpp"

#include <type_traits>
#include <vector>

namespace velto_core::budget {

namespace ast = velto_ast::ast;

// Returned by reference, so scopes and charges change the one state of the thread in place, with
// no locking.
State& thread_state() {
  static thread_local State state;
  return state;
}

namespace {

// Saturation sticks: once a sum is `kSaturated`, adding anything more leaves it there, so an
// overflow cannot wrap to a small weight or count.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? kSaturated : sum;
}

// Stores the addresses of the items, so the list must stay alive and unchanged until the stack is
// drained.
template <class T, class A>
void push_all(std::vector<Node>& stack, const std::vector<T, A>& list) {
  // No exact reserve here: it would defeat geometric growth, and the stack
  // of a deep tree grows by a few entries per level.
  for (const T& item : list) stack.push_back(&item);
}

// A leaf counts one besides its bytes. A Str of three bytes thus weighs 5: one for the inline, one
// for the leaf and three for the text.
void push_leaf(std::vector<Node>& stack, std::uint64_t bytes) { stack.push_back(bytes); }

void push_caption(std::vector<Node>& stack, const ast::Caption& caption) {
  if (caption.short_caption) push_all(stack, *caption.short_caption);
  push_all(stack, caption.blocks);
}

// Rows and cells are not nodes of the walk. A cell still counts at least one, through the leaf of
// its attributes, so a large table of empty cells has weight.
void push_rows(std::vector<Node>& stack, const std::vector<ast::Row>& rows) {
  for (const ast::Row& row : rows)
    for (const ast::Cell& cell : row.cells) {
      push_attr(stack, *cell.attr);
      push_all(stack, cell.blocks);
    }
}

// A block type without a branch adds nothing beyond the one that `drain` counts for it. A new type
// with content compiles without a branch too, but its content would go uncounted.
void push_children(std::vector<Node>& stack, const ast::Block& block) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Plain> || std::is_same_v<T, ast::Para> ||
                      std::is_same_v<T, ast::BlockQuote>) {
          push_all(stack, x.content);
        } else if constexpr (std::is_same_v<T, ast::LineBlock>) {
          for (const auto& line : x.lines) push_all(stack, line);
        } else if constexpr (std::is_same_v<T, ast::CodeBlock>) {
          push_attr(stack, *x.attr);
          push_leaf(stack, x.text.size());
        } else if constexpr (std::is_same_v<T, ast::RawBlock>) {
          push_leaf(stack, add(x.format->name.size(), x.text.size()));
        } else if constexpr (std::is_same_v<T, ast::OrderedList> ||
                             std::is_same_v<T, ast::BulletList>) {
          for (const auto& item : x.items) push_all(stack, item);
        } else if constexpr (std::is_same_v<T, ast::DefinitionList>) {
          for (const auto& item : x.items) {
            push_all(stack, item.term);
            for (const auto& def : item.definitions) push_all(stack, def);
          }
        } else if constexpr (std::is_same_v<T, ast::Header> || std::is_same_v<T, ast::Div>) {
          push_attr(stack, *x.attr);
          push_all(stack, x.content);
        } else if constexpr (std::is_same_v<T, ast::TableBlock>) {
          const ast::Table& t = *x.table;
          push_attr(stack, t.attr);
          push_caption(stack, t.caption);
          push_rows(stack, t.head.rows);
          for (const ast::TableBody& body : t.bodies) {
            push_rows(stack, body.head);
            push_rows(stack, body.body);
          }
          push_rows(stack, t.foot.rows);
        } else if constexpr (std::is_same_v<T, ast::Figure>) {
          push_attr(stack, *x.attr);
          push_caption(stack, *x.caption);
          push_all(stack, x.content);
        }
      },
      block.variant());
}

// The last branch reads `content` from whatever type reaches it. The spaces and breaks therefore
// need their empty branch, and a new inline type without that member fails to compile until it
// gets its own.
void push_children(std::vector<Node>& stack, const ast::Inline& inl) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::Str> || std::is_same_v<T, ast::Math>) {
          push_leaf(stack, x.text.size());
        } else if constexpr (std::is_same_v<T, ast::Code>) {
          push_attr(stack, *x.attr);
          push_leaf(stack, x.text.size());
        } else if constexpr (std::is_same_v<T, ast::RawInline>) {
          push_leaf(stack, add(x.format->name.size(), x.text.size()));
        } else if constexpr (std::is_same_v<T, ast::Space> || std::is_same_v<T, ast::SoftBreak> ||
                             std::is_same_v<T, ast::LineBreak>) {
        } else if constexpr (std::is_same_v<T, ast::Cite>) {
          // Both the citations and the displayed content are weighed.
          for (const ast::Citation& c : *x.citations) {
            push_leaf(stack, c.citationId.size());
            push_all(stack, c.citationPrefix);
            push_all(stack, c.citationSuffix);
          }
          push_all(stack, x.content);
        } else if constexpr (std::is_same_v<T, ast::Link> || std::is_same_v<T, ast::Image>) {
          push_attr(stack, *x.attr());
          push_all(stack, x.content);
          push_leaf(stack, add(x.target()->url.size(), x.target()->title.size()));
        } else if constexpr (std::is_same_v<T, ast::Span>) {
          push_attr(stack, *x.attr);
          push_all(stack, x.content);
        } else {
          push_all(stack, x.content);
        }
      },
      inl.variant());
}

// Map keys are leaves of their own, next to their values. Kinds without a branch count only as one
// node.
void push_children(std::vector<Node>& stack, const ast::MetaValue& meta) {
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, ast::MetaMap>) {
          for (const auto& [key, value] : x.entries) {
            push_leaf(stack, key.size());
            stack.push_back(&value);
          }
        } else if constexpr (std::is_same_v<T, ast::MetaList>) {
          push_all(stack, x.items);
        } else if constexpr (std::is_same_v<T, ast::MetaString>) {
          push_leaf(stack, x.text.size());
        } else if constexpr (std::is_same_v<T, ast::MetaInlines> ||
                             std::is_same_v<T, ast::MetaBlocks>) {
          push_all(stack, x.content);
        }
      },
      meta.variant());
}

// Empties `stack`, adding one for every node and the bytes of every leaf.
std::uint64_t drain(std::vector<Node>& stack) {
  std::uint64_t weight = 0;
  while (!stack.empty()) {
    // Copied out before the pop, because `push_children` grows this same vector and may move its
    // storage.
    Node node = stack.back();
    stack.pop_back();
    weight = add(weight, 1);
    std::visit(
        [&](auto item) {
          // `item` is taken by value, so its type is exactly the integer or a pointer, with no
          // reference to strip.
          if constexpr (std::is_same_v<decltype(item), std::uint64_t>) {
            weight = add(weight, item);
          } else {
            push_children(stack, *item);
          }
        },
        node);
  }
  return weight;
}

// Metadata counts as well as the blocks, which sets this apart from `weight_of_blocks`.
std::uint64_t weight_of(const ast::Document& doc) {
  std::vector<Node> stack;
  push_all(stack, doc.blocks);
  for (const auto& [key, value] : doc.meta) {
    push_leaf(stack, key.size());
    stack.push_back(&value);
  }
  return drain(stack);
}

}  // namespace

std::uint64_t weight_of_blocks(const ast::Blocks& blocks) {
  std::vector<Node> stack;
  push_all(stack, blocks);
  return drain(stack);
}

// Everything goes into a single leaf, so an empty set still weighs one. Identifier "a", class "bc"
// and attribute k="v" make 5 bytes and a weight of 6.
void push_attr(std::vector<Node>& stack, const ast::Attr& attr) {
  std::uint64_t bytes = attr.identifier.size();
  for (const auto& c : attr.classes) bytes = add(bytes, c.size());
  for (const auto& [k, v] : attr.attributes) bytes = add(bytes, add(k.size(), v.size()));
  push_leaf(stack, bytes);
}

std::uint64_t limit_for(const ast::Document& doc) {
  std::uint64_t w = weight_of(doc);
  // From 2^54 on, the product with 1024 would reach 2^64 and wrap. Below that it fits, and `add`
  // covers the base. A weight of 5 gives 5,120 + 1,048,576 = 1,053,696.
  if (w >= (std::uint64_t{1} << 54)) return kSaturated;
  return add(w * 1024, kBaseLimit);
}

void charge(std::uint64_t bytes) {
  State& s = thread_state();
  // The limit is not looked at here; producers have to ask `exhausted` themselves to stop early.
  if (s.active) s.used = add(s.used, bytes);
}

bool exhausted() {
  State& s = thread_state();
  // The cheap answer for most calls. Using exactly the limit is still within it.
  if (!s.active || s.used <= s.limit) return false;
  if (s.pending) {
    // The first crossing of the base limit weighs the document, which must still be whole at this
    // point. With 1,050,000 bytes used and a weight of 5, the limit rises to 1,053,696 and the
    // write goes on.
    s.limit = limit_for(*s.pending);
    // Keeps later calls from weighing again. When `refunded` restores a state saved before this
    // point, the pointer and the base limit come back together, so the next crossing weighs anew.
    s.pending = nullptr;
  }
  return s.used > s.limit;
}

}  // namespace velto_core::budget
