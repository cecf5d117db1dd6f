// Memory of the model's lists (`Blocks`, `Inlines`).
//
// The lists have an allocator of their own, so that where their memory
// comes from can change in one place without touching the code that makes
// and reads them.  Today it is the heap, as for any vector.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace velto_ast::list_memory {

inline void* allocate(std::size_t bytes) { return ::operator new(bytes); }
inline void release(void* p, std::size_t bytes) noexcept { ::operator delete(p, bytes); }

// Stateless, so lists move and swap as plain vectors do.
template <class T>
struct Allocator {
  using value_type = T;

  Allocator() noexcept = default;
  template <class U>
  Allocator(const Allocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(list_memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { list_memory::release(p, n * sizeof(T)); }

  friend bool operator==(Allocator, Allocator) noexcept { return true; }
};

template <class T>
using List = std::vector<T, Allocator<T>>;

}  // namespace velto_ast::list_memory
