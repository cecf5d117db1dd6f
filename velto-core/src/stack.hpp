// On-demand stack growth: recursive walks over input-shaped trees ask how
// much stack is left and, when it runs low, continue on a freshly allocated
// segment on the same thread.  Depth then costs memory, not a crash.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

namespace velto_core::stack {

// The system's memory page size, in bytes: the grain of every mapping.
std::size_t page_size();

// Bytes of stack left below the caller's frame on the current stack (the
// thread's own stack or the segment it is running on); none when the
// platform cannot tell.
std::optional<std::size_t> remaining();

// Runs `fn(ctx)` to completion on a fresh stack of `segment_size` bytes
// (plus a guard page) on the current thread, then frees the segment.  An
// exception thrown by `fn` is rethrown in the caller.
void run_on_segment(std::size_t segment_size, void (*fn)(void*), void* ctx);

// `f()` in place when at least `red_zone` bytes of stack remain, otherwise on
// a fresh segment of `segment_size` bytes.
template <class F>
decltype(auto) maybe_grow(std::size_t red_zone, std::size_t segment_size, F&& f) {
  auto left = remaining();
  if (left && *left >= red_zone) return std::forward<F>(f)();
  using R = decltype(std::forward<F>(f)());
  if constexpr (std::is_void_v<R>) {
    run_on_segment(segment_size, [](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); },
                   &f);
  } else {
    struct Call {
      std::remove_reference_t<F>* f;
      std::optional<R> out;
    } call{&f, std::nullopt};
    run_on_segment(
        segment_size, [](void* p) { auto* c = static_cast<Call*>(p); c->out.emplace((*c->f)()); },
        &call);
    return R(std::move(*call.out));
  }
}

}  // namespace velto_core::stack
