#include "velto-readers/src/commonmark/ir_memory.hpp"

#include <algorithm>

#include <sys/mman.h>

#include "velto-ast/src/huge_mapping.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_readers::commonmark::ir_memory {

namespace {

// The tree takes about three and a half times its input; room for eight.
// Untouched room costs address space only.
constexpr std::size_t kPerByte = 8;

using velto_ast::huge_mapping::round_up;

}  // namespace

Region::Region(std::size_t expected) {
  if (expected > (static_cast<std::size_t>(-1) - 2 * kBlock) / kPerByte) return;
  const std::size_t size = round_up(std::max<std::size_t>(expected, 1) * kPerByte, kBlock);
  // Blocks start on huge-page boundaries.
  static_assert(kBlock == velto_ast::huge_mapping::kHugePage);
  base_ = velto_ast::huge_mapping::map(size, size);
  if (!base_) return;
  size_ = size;
  live_.assign(size_ / kBlock, 0);
}

Region::~Region() {
  if (base_) munmap(base_, size_);
}

void Region::give_back(std::size_t block) noexcept {
  madvise(base_ + block * kBlock, kBlock, MADV_DONTNEED);
}

void* Region::allocate(std::size_t bytes) {
  if (bytes > kLargest || sealed_) return nullptr;
  bytes = round_up(std::max<std::size_t>(bytes, 1), 8);
  std::size_t block = used_ / kBlock;
  if ((used_ + bytes - 1) / kBlock != block) {
    // It would cross into the next block: start it there.  The block left
    // behind is given back now if nothing carved from it is alive.
    if (live_[block] == 0) give_back(block);
    ++block;
    used_ = block * kBlock;
  }
  if (used_ + bytes > size_) return nullptr;
  ++live_[block];
  void* p = base_ + used_;
  used_ += bytes;
  return p;
}

void Region::release(void* p, std::size_t /*bytes*/) noexcept {
  const std::size_t block = static_cast<std::size_t>(static_cast<char*>(p) - base_) / kBlock;
  // The block the next request is carved from stays, however empty, until
  // the region is sealed.
  if (--live_[block] == 0 && (sealed_ || block != used_ / kBlock)) give_back(block);
}

void Region::seal() noexcept {
  sealed_ = true;
  const std::size_t block = used_ / kBlock;
  if (block >= live_.size()) return;
  if (live_[block] == 0) {
    give_back(block);
    return;
  }
  // The rest of the block is never carved now: its pages (faulted in with
  // the block's huge page) go back at once.
  const std::size_t page = velto_core::stack::page_size();
  const std::size_t from = round_up(used_, page);
  const std::size_t end = (block + 1) * kBlock;
  if (from < end) madvise(base_ + from, end - from, MADV_DONTNEED);
}

}  // namespace velto_readers::commonmark::ir_memory
