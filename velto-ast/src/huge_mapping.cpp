#include "velto-ast/src/huge_mapping.hpp"

#include <cstdint>

#include <sys/mman.h>

namespace velto_ast::huge_mapping {

char* map(std::size_t size, std::size_t huge) {
  // Mapped with a huge page of slack, the start moved to a huge-page
  // boundary and the slack on both sides given back.  Only the pages that
  // are touched are backed.
  void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  std::uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  auto* p = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
  // A hint: with small pages the memory works the same.
  if (huge > 0) madvise(p, huge < size ? huge : size, MADV_HUGEPAGE);
#endif
  return p;
}

}  // namespace velto_ast::huge_mapping
