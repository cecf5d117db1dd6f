// Memory of the intermediate tree (ir.hpp) while a large document is read.
//
// The block pass builds the whole intermediate tree, and the resolve drops
// it block by block as the document's own lists are made.  Taken from the
// heap, the tree would leave its room there as holes between the
// document's strings, which no later list fills.  A region instead carves
// the tree's lists and texts from one reserved range in the order they are
// made and gives each 2 MiB of it back to the system once everything carved
// from it is gone; the blocks are dropped in the order they were built, so
// the range empties from its front as the resolve goes.
//
// Outside a region's scope, the tree takes from the heap.  Everything made
// in a region must be gone before the region ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "velto-ast/src/list_memory.hpp"

namespace velto_readers::commonmark::ir_memory {

class Region {
 public:
  // Reserves address space for about `expected` bytes of tree.
  explicit Region(std::size_t expected);
  ~Region();
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;

  // Room for `bytes`, or null when the range is used up or the request is
  // larger than `kLargest`: the caller then takes it from the heap.
  void* allocate(std::size_t bytes);
  void release(void* p, std::size_t bytes) noexcept;
  // Ends the carving once the tree is built: later requests go to the heap,
  // and the block carved last is given back as soon as it is empty, as the
  // others are, rather than when the region ends.
  void seal() noexcept;
  bool owns(const void* p) const noexcept {
    auto* c = static_cast<const char*>(p);
    return c >= base_ && c < base_ + size_;
  }

  // Requests are carved within one block, so a block given back holds
  // nothing alive; larger ones come from the heap.
  static constexpr std::size_t kBlock = std::size_t{2} << 20;
  static constexpr std::size_t kLargest = std::size_t{64} << 10;

 private:
  void give_back(std::size_t block) noexcept;

  char* base_ = nullptr;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  bool sealed_ = false;
  // Per block: the requests carved from it and not yet released.
  std::vector<std::uint32_t> live_;
};

// Makes a region the one this thread's intermediate tree comes from while
// the scope lasts.
using Scope = velto_ast::list_memory::Scope<Region>;

template <class T>
using Allocator = velto_ast::list_memory::PoolAllocator<T, Region>;

// Text of the intermediate tree.
using Text = std::basic_string<char, std::char_traits<char>, Allocator<char>>;

}  // namespace velto_readers::commonmark::ir_memory
