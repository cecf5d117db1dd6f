// Memory of the model's lists (`Blocks`, `Inlines`).
//
// A large document holds hundreds of thousands of short lists, made and
// freed in a few passes.  Taken one by one from the process's heap, they
// cost a general-purpose allocation each and fill small fresh pages one
// fault at a time.  A conversion can instead give its lists an arena of its
// own for as long as it runs: lists are carved from a few large mappings
// (asked for huge pages), a freed list is kept for the next list of its
// size, and the whole arena is given back at once when the conversion ends.
//
// Outside an arena's scope, lists come from the heap as any vector's would.
// A list made inside one is freed into it, on the thread that made it; one
// made outside is freed to the heap, wherever it is freed.  Every list made
// in an arena must be gone before the arena ends: only a call that owns its
// documents from start to end (a whole conversion) opens one.
//
// `Scope` and `PoolAllocator` serve any pool of that shape; the Markdown
// reader gives its intermediate tree one of its own.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace velto_ast::list_memory {

// A pool of memory that scopes open on a thread.  `Pool` has
//   void* allocate(std::size_t bytes);        // null: take it from the heap
//   void release(void* p, std::size_t bytes) noexcept;
//   bool owns(const void* p) const noexcept;
template <class Pool>
class Scope {
 public:
  // Makes `pool` the one this thread's memory of its kind comes from while
  // the scope lasts.  Scopes nest; the pool must outlive the scope.
  explicit Scope(Pool& pool) noexcept : pool_(pool), outer_(current_) { current_ = this; }
  ~Scope() { current_ = outer_; }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // From the innermost open pool, or from the heap.
  static void* allocate(std::size_t bytes) {
    if (current_)
      if (void* p = current_->pool_.allocate(bytes)) return p;
    return ::operator new(bytes);
  }
  // Back to the open pool that owns `p` (found by address), or to the heap.
  static void release(void* p, std::size_t bytes) noexcept {
    for (Scope* s = current_; s; s = s->outer_)
      if (s->pool_.owns(p)) return s->pool_.release(p, bytes);
    ::operator delete(p, bytes);
  }

 private:
  // The innermost scope open on this thread, the others reached through it.
  // Per-thread and scoped: set by a scope and put back when it ends.
  static inline thread_local Scope* current_ = nullptr;

  Pool& pool_;
  Scope* outer_;
};

// An allocator that takes from the pools of `Pool` opened by scopes:
// stateless, so containers move and swap as with the standard allocator.
template <class T, class Pool>
struct PoolAllocator {
  using value_type = T;

  PoolAllocator() noexcept = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U, Pool>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 8, "pools align to 8 bytes");
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(Scope<Pool>::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { Scope<Pool>::release(p, n * sizeof(T)); }

  friend bool operator==(PoolAllocator, PoolAllocator) noexcept { return true; }
};

// The model's lists' pool.
class Arena {
 public:
  // `expected` is what the arena's first mapping is sized from: the input's
  // size in bytes, of which the lists take a small multiple.
  explicit Arena(std::size_t expected);
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Room for `bytes`, or null when the request is larger than `kLargest` or
  // no mapping could be made: the caller then takes it from the heap.
  void* allocate(std::size_t bytes);
  // Takes back what `allocate` gave for the same size.
  void release(void* p, std::size_t bytes) noexcept;
  bool owns(const void* p) const noexcept;
  // From now on the room not yet touched is taken in small pages: for a
  // caller that from here on holds only a few lists at a time, which a
  // huge page would back with far more memory than they take.
  void use_small_pages() noexcept;

  // Larger lists (a document's top-level list, say) come from the heap,
  // which maps blocks that size on their own.
  static constexpr std::size_t kLargest = std::size_t{256} << 10;
  // Sizes up to this come in steps of 8 bytes; above it, in eight steps
  // per doubling.
  static constexpr std::size_t kFineLimit = 1024;
  static constexpr std::size_t kClasses = 193;

  // The size class of a request, and the bytes every member of it gets.
  static std::size_t class_of(std::size_t bytes) noexcept;
  static std::size_t class_size(std::size_t cls) noexcept;

 private:
  struct Mapping {
    char* base;
    std::size_t size;
  };
  struct FreeBlock {
    FreeBlock* next;
  };

  bool map_more(std::size_t at_least);

  std::size_t next_size_;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  std::vector<Mapping> mappings_;
  bool huge_ = true;
  FreeBlock* free_[kClasses] = {};
};

template <class T>
using Allocator = PoolAllocator<T, Arena>;

template <class T>
using List = std::vector<T, Allocator<T>>;

}  // namespace velto_ast::list_memory
