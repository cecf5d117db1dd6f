// The deep-stack service: runs a reader's whole conversion on a worker
// thread with a 256 MiB stack, for readers whose recursion follows the
// nesting of their input.  It is the only place the library starts a thread.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace velto_core::stack {

inline constexpr std::size_t kDeepStackSize = std::size_t{1} << 28;

template <class T>
struct DeepStackOutcome {
  enum class Kind { Done, WorkerFailed, SpawnFailed };
  Kind kind;
  std::optional<T> value;  // set when kind is Done

  bool done() const { return kind == Kind::Done; }
};

namespace detail {

enum class RunStatus { Finished, Failed, SpawnFailed };

// Runs `body(context)` on a new thread with a stack of `stack_size` bytes
// and joins it.  Failed means an exception escaped `body`.
RunStatus run_on_worker(void (*body)(void*), void* context, std::size_t stack_size);

}  // namespace detail

// Runs `work` on the worker and hands its value back.  The call returns only
// after the worker has ended, so `work` may borrow the caller's data.
template <class F>
auto on_deep_stack(F&& work) -> DeepStackOutcome<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  struct Context {
    F* work;
    std::optional<T> value;
  } context{&work, std::nullopt};
  auto body = [](void* p) {
    auto* ctx = static_cast<Context*>(p);
    ctx->value.emplace((*ctx->work)());
  };
  using Kind = typename DeepStackOutcome<T>::Kind;
  switch (detail::run_on_worker(body, &context, kDeepStackSize)) {
    case detail::RunStatus::Finished:
      return {Kind::Done, std::move(context.value)};
    case detail::RunStatus::Failed:
      return {Kind::WorkerFailed, std::nullopt};
    case detail::RunStatus::SpawnFailed:
      break;
  }
  return {Kind::SpawnFailed, std::nullopt};
}

}  // namespace velto_core::stack
