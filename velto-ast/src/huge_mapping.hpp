// Anonymous mappings that start on a huge-page boundary, for the few large
// blocks of memory a conversion keeps to itself, and huge pages for the
// large buffers it takes from the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace velto_ast::huge_mapping {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// `n` rounded up to a multiple of `to`.
constexpr std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

// `size` bytes (a multiple of the system's page size), reserved and not
// committed, with huge pages asked for the first `huge` bytes; null when no
// mapping can be made.  Given back with munmap.
char* map(std::size_t size, std::size_t huge);

// The C library maps a block of this size or more on its own and unmaps it
// when it is freed, so a buffer that large is faulted in afresh by every
// conversion, a small page at a time.
inline constexpr std::size_t kOwnMapping = std::size_t{32} << 20;

// Asks for huge pages for the whole huge pages inside the `size` bytes at
// `p`, when `size` is `kOwnMapping` or more: a hint for a large buffer just
// taken from the heap and not yet written.  Smaller buffers live in memory
// the heap reuses, which is left as it is.  Called once per buffer, and
// kept out of line so that the loops around its callers stay as they are.
[[gnu::noinline]] inline void advise(const void* p, std::size_t size) {
#ifdef MADV_HUGEPAGE
  if (size < kOwnMapping) return;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  const std::uintptr_t last = (start + size) & ~(std::uintptr_t{kHugePage} - 1);
  // A hint: refused, the buffer works the same.
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}

// The allocator of a list that lives through one step of a conversion and
// is long in a long document.  From a megabyte on, the list is mapped on its
// own in whole huge pages, asked for as such, so that it is faulted in a
// huge page at a time and, once freed, leaves no free room resident in the
// heap; a shorter list comes from the heap.  Throws std::bad_alloc.
template <class T>
struct StepAllocator {
  using value_type = T;
  static constexpr std::size_t kOwnFrom = std::size_t{1} << 20;

  StepAllocator() = default;
  template <class U>
  StepAllocator(const StepAllocator<U>&) {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kOwnFrom) return static_cast<T*>(::operator new(bytes));
    const std::size_t size = round_up(bytes, kHugePage);
    char* p = map(size, size);
    if (!p) throw std::bad_alloc();
    return reinterpret_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kOwnFrom) {
      ::operator delete(p);
      return;
    }
    munmap(p, round_up(bytes, kHugePage));
  }

  friend bool operator==(const StepAllocator&, const StepAllocator&) { return true; }
};

}  // namespace velto_ast::huge_mapping
