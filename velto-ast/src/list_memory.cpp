#include "velto-ast/src/list_memory.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include <sys/mman.h>

#include "velto-ast/src/huge_mapping.hpp"

namespace velto_ast::list_memory {

namespace {

using huge_mapping::kHugePage;

// The first mapping is this many times the expected size: about what the
// lists of a Markdown document take, with room to spare.  Untouched room
// costs address space only.
constexpr std::size_t kFirstPerByte = 16;

using huge_mapping::round_up;

}  // namespace

Arena::Arena(std::size_t expected)
    : next_size_(round_up(std::max(expected, std::size_t{1}) * kFirstPerByte, kHugePage)) {
  if (next_size_ / kFirstPerByte < expected) next_size_ = 0;  // overflowed: map on demand
}

Arena::~Arena() {
  for (const Mapping& m : mappings_) munmap(m.base, m.size);
}

std::size_t Arena::class_of(std::size_t bytes) noexcept {
  if (bytes <= kFineLimit) return bytes <= 8 ? 1 : (bytes + 7) >> 3;
  // 2^e < bytes <= 2^(e+1), rounded up to the next eighth of 2^e.
  const unsigned e = static_cast<unsigned>(std::bit_width(bytes - 1)) - 1;
  const unsigned shift = e - 3;
  const std::size_t sub = (bytes - (std::size_t{1} << e) + (std::size_t{1} << shift) - 1) >> shift;
  return kFineLimit / 8 + (e - 10) * 8 + sub;
}

std::size_t Arena::class_size(std::size_t cls) noexcept {
  if (cls <= kFineLimit / 8) return cls * 8;
  const std::size_t k = cls - kFineLimit / 8 - 1;
  const unsigned e = 10 + static_cast<unsigned>(k / 8);
  return (std::size_t{1} << e) + ((k % 8 + 1) << (e - 3));
}

bool Arena::map_more(std::size_t at_least) {
  const std::size_t least = round_up(at_least, kHugePage);
  std::size_t want = std::max(next_size_, least);
  // Room for the record first, so that no mapping is lost to a failed push.
  mappings_.reserve(mappings_.size() + 1);
  for (;;) {
    if (char* p = huge_mapping::map(want, huge_ ? want : 0)) {
      mappings_.push_back({p, want});
      cursor_ = p;
      end_ = p + want;
      next_size_ = want * 2;
      return true;
    }
    if (want == least) return false;
    want = std::max(least, round_up(want / 2, kHugePage));
  }
}

void* Arena::allocate(std::size_t bytes) {
  if (bytes > kLargest) return nullptr;
  const std::size_t cls = class_of(bytes);
  if (FreeBlock* b = free_[cls]) {
    free_[cls] = b->next;
    return b;
  }
  const std::size_t size = class_size(cls);
  if (static_cast<std::size_t>(end_ - cursor_) < size && !map_more(size)) return nullptr;
  void* p = cursor_;
  cursor_ += size;
  return p;
}

void Arena::release(void* p, std::size_t bytes) noexcept {
  const std::size_t cls = class_of(bytes);
  auto* b = static_cast<FreeBlock*>(p);
  b->next = free_[cls];
  free_[cls] = b;
}

void Arena::use_small_pages() noexcept {
  huge_ = false;
#ifdef MADV_NOHUGEPAGE
  // The current mapping's huge pages from the first one not yet touched on.
  const std::uintptr_t from = round_up(reinterpret_cast<std::uintptr_t>(cursor_), kHugePage);
  const auto end = reinterpret_cast<std::uintptr_t>(end_);
  if (from < end) madvise(reinterpret_cast<void*>(from), end - from, MADV_NOHUGEPAGE);
#endif
}

bool Arena::owns(const void* p) const noexcept {
  auto* c = static_cast<const char*>(p);
  for (const Mapping& m : mappings_)
    if (c >= m.base && c < m.base + m.size) return true;
  return false;
}

}  // namespace velto_ast::list_memory
