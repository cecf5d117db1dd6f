#include "velto-core/src/stack.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <boost/context/detail/fcontext.hpp>
#include <cstdint>
#include <exception>
#include <new>

// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__, clang only
// through __has_feature.  Without the fiber announcements below, ASan's fake
// stack frames made on a segment are never reclaimed, and a long fuzzing
// run slows to a crawl.
#if defined(__SANITIZE_ADDRESS__)
#define VELTO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELTO_ASAN 1
#endif
#endif
#ifdef VELTO_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace velto_core::stack {

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

namespace {

namespace fc = boost::context::detail;

// The lowest usable address of the stack the thread runs on now.  Per-thread
// platform state: it changes only while a segment is entered and is put
// back when the segment returns.  Zero means not yet looked up.
thread_local std::uintptr_t t_limit = 0;
thread_local bool t_unknown = false;

// The caller's frame on the real stack.  (The address of a local would do
// without sanitizers, but AddressSanitizer may move such a local to its
// heap-allocated fake stack, far from the stack being measured.)
__attribute__((noinline)) std::uintptr_t here() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

void look_up_thread_stack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) {
    t_unknown = true;
    return;
  }
  void* addr = nullptr;
  std::size_t size = 0;

  if (pthread_attr_getstack(&attr, &addr, &size) != 0 || addr == nullptr) {
    t_unknown = true;
  } else {
    std::size_t guard_size = 0;
    pthread_attr_getguardsize(&attr, &guard_size);
    t_limit = reinterpret_cast<std::uintptr_t>(addr) + guard_size;
  }
  pthread_attr_destroy(&attr);

}

// A stack mapping with an inaccessible lowest page, so running off the end
// faults instead of overwriting the heap.
class Segment {
 public:
  explicit Segment(std::size_t usable) {
    const std::size_t page = page_size();
    usable_ = (usable + page - 1) / page * page;
    size_ = usable_ + page;
    void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    base_ = static_cast<char*>(p);
    mprotect(base_, page, PROT_NONE);
  }
  Segment(const Segment&) = delete;
  Segment& operator=(const Segment&) = delete;
  ~Segment() { munmap(base_, size_); }

  char* bottom() const { return base_ + (size_ - usable_); }
  char* top() const { return base_ + size_; }
  std::size_t usable() const { return usable_; }

 private:
  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t usable_ = 0;
};

struct Switch {
  void (*fn)(void*);
  void* ctx;
  std::uintptr_t limit;
  std::exception_ptr failure;
#ifdef VELTO_ASAN
  const void* caller_bottom = nullptr;
  std::size_t caller_size = 0;
#endif
};

[[noreturn]] void entry(fc::transfer_t from) {
  auto* sw = static_cast<Switch*>(from.data);
#ifdef VELTO_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &sw->caller_bottom, &sw->caller_size);
#endif
  t_limit = sw->limit;
  try {
    sw->fn(sw->ctx);
  } catch (...) {
    sw->failure = std::current_exception();
  }
#ifdef VELTO_ASAN
  // The segment is never resumed, so ASan may drop its fake stack.
  __sanitizer_start_switch_fiber(nullptr, sw->caller_bottom, sw->caller_size);
#endif
  fc::jump_fcontext(from.fctx, nullptr);
  __builtin_unreachable();
}

}  // namespace

std::optional<std::size_t> remaining() {
  if (t_limit == 0 && !t_unknown) look_up_thread_stack();
  if (t_unknown && t_limit == 0) return std::nullopt;
  const std::uintptr_t sp = here();
  return sp > t_limit ? sp - t_limit : 0;
}

void run_on_segment(std::size_t segment_size, void (*fn)(void*), void* ctx) {
  if (t_limit == 0 && !t_unknown) look_up_thread_stack();
  Segment segment(segment_size);
  // Keep a margin at the bottom for the context switch and signal frames.
  Switch sw{fn, ctx, reinterpret_cast<std::uintptr_t>(segment.bottom()) + 4096, nullptr};
  const std::uintptr_t saved_limit = t_limit;
  fc::fcontext_t fiber = fc::make_fcontext(segment.top(), segment.usable(), &entry);
#ifdef VELTO_ASAN
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, segment.bottom(), segment.usable());
#endif
  fc::jump_fcontext(fiber, &sw);
#ifdef VELTO_ASAN
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
  t_limit = saved_limit;
  if (sw.failure) std::rethrow_exception(sw.failure);
}

}  // namespace velto_core::stack
