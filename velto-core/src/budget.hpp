// The output budget: every write runs inside a per-thread scope whose limit
// grows with the size of the document, so writers whose output can explode
// (tables inside tables laid out again at each level) can charge what they
// produce, give up once the budget is exhausted, and the write then fails
// with one fixed error.
#pragma once

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/error.hpp"

namespace velto_core::budget {

inline constexpr std::uint64_t kSaturated = std::numeric_limits<std::uint64_t>::max();

// The base of every limit, which no weight lowers.
inline constexpr std::uint64_t kBaseLimit = 1'048'576;

// The thread's budget: idle, or active with a limit and the bytes used.
// Weighing a document walks all of it, so a scope starts with the base limit
// and `pending` pointing at its document; the full limit is computed only
// once the count passes the base, which most writes never do.
struct State {
  bool active = false;
  std::uint64_t limit = 0;
  std::uint64_t used = 0;
  const velto_ast::ast::Document* pending = nullptr;
};

// The calling thread's state.
State& thread_state();

// Puts the saved state back when dropped, on return and on unwinding alike.
class Active {
 public:
  explicit Active(State saved) : saved_(saved) {}
  Active(const Active&) = delete;
  Active& operator=(const Active&) = delete;
  ~Active() { thread_state() = saved_; }

 private:
  State saved_;
};

// One item of the weight walk.
using Node = std::variant<const velto_ast::ast::Block*, const velto_ast::ast::Inline*,
                          const velto_ast::ast::MetaValue*, std::uint64_t>;

// The byte limit of writing `doc`: weight x 1,024 + 1,048,576, saturating.
std::uint64_t limit_for(const velto_ast::ast::Document& doc);

// The weight of a block list, counted as a document's blocks are: one per
// node plus the bytes of its texts.  Readers bound copies with it.
std::uint64_t weight_of_blocks(const velto_ast::ast::Blocks& blocks);

// Pushes one counted leaf for the bytes of an attribute set.
void push_attr(std::vector<Node>& stack, const velto_ast::ast::Attr& attr);

// Adds `bytes` to the active scope's count (saturating); no effect when idle.
void charge(std::uint64_t bytes);

// Whether a scope is active and has used more than its limit.
bool exhausted();

// Runs `render` inside a budget scope for `doc`.  A nested scope runs
// `render` unchanged; the outermost one replaces the result with the budget
// error when the count ends over the limit.
template <class F>
auto scope(const velto_ast::ast::Document& doc, F&& render) -> std::invoke_result_t<F> {
  State& state = thread_state();
  if (state.active) return std::forward<F>(render)();
  Active guard(state);
  state = State{true, kBaseLimit, 0, &doc};
  auto result = std::forward<F>(render)();
  if (exhausted()) return fail(Error::output_too_large());
  return result;
}

// `scope` with the limit weighed before `render` runs, for a render that
// takes the document's blocks over (the lazy weighing would find them gone).
template <class F>
auto scope_weighed(const velto_ast::ast::Document& doc, F&& render) -> std::invoke_result_t<F> {
  State& state = thread_state();
  if (state.active) return std::forward<F>(render)();
  Active guard(state);
  state = State{true, limit_for(doc), 0, nullptr};
  auto result = std::forward<F>(render)();
  if (exhausted()) return fail(Error::output_too_large());
  return result;
}

// Runs `f` and puts the budget state back as it was: whatever `f` charged
// is refunded.
template <class F>
auto refunded(F&& f) -> std::invoke_result_t<F> {
  Active guard(thread_state());
  return std::forward<F>(f)();
}

}  // namespace velto_core::budget
