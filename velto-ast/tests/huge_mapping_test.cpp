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

}  // namespace
}  // namespace velto_ast::huge_mapping
