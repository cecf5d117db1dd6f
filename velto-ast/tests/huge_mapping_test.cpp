#include "velto-ast/src/huge_mapping.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "velto-ast/tests/smaps.hpp"

namespace velto_ast::huge_mapping {
namespace {

using smaps::Range;

// The ranges of this process's mappings that ask for huge pages and lie
// within [lo, hi).
std::vector<Range> huge_ranges_within(std::uintptr_t lo, std::uintptr_t hi) {
  return smaps::flagged_within("hg", lo, hi);
}

TEST(HugeMapping, AdviceCoversTheWholeHugePagesInsideALargeBufferAndNothingElse) {
  constexpr std::size_t kSpan = 48u << 20;
  char* base = map(kSpan, 0);
  ASSERT_NE(base, nullptr);
  const auto b = reinterpret_cast<std::uintptr_t>(base);
  if (madvise(base, kHugePage, MADV_HUGEPAGE) != 0) {
    munmap(base, kSpan);
    GTEST_SKIP() << "no transparent huge pages";
  }
  madvise(base, kHugePage, MADV_NOHUGEPAGE);
  if (huge_ranges_within(b, b + kSpan).size() != 0) {
    munmap(base, kSpan);
    GTEST_SKIP() << "mappings ask for huge pages by default";
  }

  struct Case {
    std::size_t offset, size;
    std::vector<std::pair<std::size_t, std::size_t>> huge;  // offsets from `base`
  };
  const Case cases[] = {
      // Aligned at both ends: all of it.
      {2 * kHugePage, kOwnMapping, {{2 * kHugePage, 2 * kHugePage + kOwnMapping}}},
      // A malloc'd block starts a little past a page: rounded inward at both ends.
      {16, kOwnMapping + 4096, {{kHugePage, kOwnMapping}}},
      {kHugePage - 1, kOwnMapping + 2, {{kHugePage, kHugePage + kOwnMapping}}},
      // Below the size the C library maps on its own: left alone.
      {0, kOwnMapping - 1, {}},
      {kHugePage, kOwnMapping - kHugePage, {}},
  };
  for (const Case& c : cases) {
    advise(base + c.offset, c.size);
    std::vector<Range> want;
    for (auto [from, to] : c.huge) want.push_back({b + from, b + to});
    EXPECT_EQ(huge_ranges_within(b, b + kSpan), want) << c.offset << " + " << c.size;
    madvise(base, kSpan, MADV_NOHUGEPAGE);
  }
  munmap(base, kSpan);
}

// A list of a megabyte or more lies in whole huge pages of its own, asked
// for as such and unmapped when freed; a shorter one comes from the heap.
TEST(HugeMapping, StepListsOfAMegabyteOrMoreHaveHugePagesOfTheirOwn) {
  using Allocator = StepAllocator<std::uint64_t>;
  constexpr std::size_t kFrom = Allocator::kOwnFrom / sizeof(std::uint64_t);
  struct Case {
    std::size_t count;
    std::size_t mapped;  // bytes mapped on its own, 0 for the heap
  };
  const Case cases[] = {
      {kFrom - 1, 0},
      {kFrom, kHugePage},
      {kHugePage / sizeof(std::uint64_t) + 1, 2 * kHugePage},
  };
  for (const Case& c : cases) {
    Allocator allocator;
    std::uint64_t* p = allocator.allocate(c.count);
    p[0] = 1;
    p[c.count - 1] = 2;
    const auto b = reinterpret_cast<std::uintptr_t>(p);
    if (c.mapped != 0) {
      EXPECT_EQ(b % kHugePage, 0u) << c.count;
      const std::vector<Range> want{{b, b + c.mapped}};
      EXPECT_EQ(smaps::flagged_within("hg", b, b + c.mapped), want) << c.count;
    } else {
      EXPECT_TRUE(smaps::flagged_within("hg", b, b + c.count * sizeof(std::uint64_t)).empty())
          << c.count;
    }
    allocator.deallocate(p, c.count);
    if (c.mapped != 0) {
      // Gone: its pages are no longer mapped.
      unsigned char vec = 0;
      EXPECT_NE(mincore(p, 4096, &vec), 0) << c.count;
    }
  }
}

}  // namespace
}  // namespace velto_ast::huge_mapping
