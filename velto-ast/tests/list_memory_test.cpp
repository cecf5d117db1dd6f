#include "velto-ast/src/list_memory.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/mman.h>

#include "velto-ast/src/ast.hpp"
#include "velto-ast/src/huge_mapping.hpp"
#include "velto-ast/tests/smaps.hpp"

namespace velto_ast::list_memory {
namespace {

namespace ast = velto_ast::ast;

TEST(ListMemory, SizeClassesCoverEveryRequestWithBoundedRounding) {
  struct Case {
    std::size_t bytes;
    std::size_t size;
  };
  // Fine steps up to 1 KiB, then eighths of each doubling up to the largest.
  for (Case c : {Case{1, 8}, {8, 8}, {9, 16}, {40, 40}, {1024, 1024}, {1025, 1152}, {1152, 1152},
                 {1153, 1280}, {2048, 2048}, {2049, 2304}, {Arena::kLargest - 1, Arena::kLargest},
                 {Arena::kLargest, Arena::kLargest}}) {
    std::size_t cls = Arena::class_of(c.bytes);
    EXPECT_LT(cls, Arena::kClasses) << c.bytes;
    EXPECT_EQ(Arena::class_size(cls), c.size) << c.bytes;
  }
  // Every size maps to the smallest class that holds it.
  for (std::size_t bytes = 1; bytes <= Arena::kLargest; bytes += bytes < 4096 ? 1 : 61) {
    std::size_t cls = Arena::class_of(bytes);
    ASSERT_GE(Arena::class_size(cls), bytes) << bytes;
    ASSERT_LT(Arena::class_size(cls - 1), bytes) << bytes;
  }
}

TEST(ListMemory, FreedBlocksServeTheNextRequestOfTheirClass) {
  Arena arena(1 << 20);
  void* a = arena.allocate(40);
  void* b = arena.allocate(48);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(arena.owns(a));
  EXPECT_TRUE(arena.owns(b));
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 8, 0u);
  arena.release(a, 40);
  EXPECT_NE(arena.allocate(48), a);  // another class
  EXPECT_EQ(arena.allocate(33), a);  // 33 rounds to 40, a's class
  EXPECT_NE(arena.allocate(40), a);
  int local = 0;
  EXPECT_FALSE(arena.owns(&local));
  EXPECT_EQ(arena.allocate(Arena::kLargest + 8), nullptr);
}

TEST(ListMemory, AnArenaGrowsPastItsFirstMapping) {
  Arena arena(1);  // the smallest first mapping
  std::size_t total = 0;
  void* first = arena.allocate(Arena::kLargest);
  for (; total < (std::size_t{16} << 20); total += Arena::kLargest) {
    void* p = arena.allocate(Arena::kLargest);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(arena.owns(p));
    static_cast<char*>(p)[Arena::kLargest - 1] = 1;  // the whole block is usable
  }
  EXPECT_TRUE(arena.owns(first));
}

TEST(ListMemory, SmallPagesOnceAskedForCoverTheRoomNotYetTouched) {
  using huge_mapping::kHugePage;
  using smaps::Range;
  // The first mapping of an arena expecting a megabyte: 16 MiB, the first
  // block at its start.
  constexpr std::size_t kFirst = std::size_t{16} << 20;
  {
    Arena probe(1 << 20);
    const auto base = reinterpret_cast<std::uintptr_t>(probe.allocate(40));
    if (smaps::flagged_within("hg", base, base + kFirst).empty())
      GTEST_SKIP() << "no transparent huge pages";
  }
  struct Case {
    bool touched_first;               // a block taken before small pages are asked for
    std::vector<std::pair<std::size_t, std::size_t>> huge, small;  // offsets from the start
  };
  const Case cases[] = {
      // Asked for before the first mapping: it is made without huge pages.
      {false, {}, {}},
      // Asked for later: the huge page in use keeps its advice, the rest is refused it.
      {true, {{0, kHugePage}}, {{kHugePage, kFirst}}},
  };
  for (const Case& c : cases) {
    Arena arena(1 << 20);
    void* first = nullptr;
    if (c.touched_first) first = arena.allocate(40);
    arena.use_small_pages();
    if (!c.touched_first) first = arena.allocate(40);
    const auto base = reinterpret_cast<std::uintptr_t>(first);
    static_cast<char*>(first)[0] = 1;
    std::vector<Range> huge, small;
    for (auto [from, to] : c.huge) huge.push_back({base + from, base + to});
    for (auto [from, to] : c.small) small.push_back({base + from, base + to});
    EXPECT_EQ(smaps::flagged_within("hg", base, base + kFirst), huge) << c.touched_first;
    EXPECT_EQ(smaps::flagged_within("nh", base, base + kFirst), small) << c.touched_first;
    // The arena serves lists as before, and maps more without huge pages.
    arena.release(first, 40);
    EXPECT_EQ(arena.allocate(40), first);
    void* later = nullptr;
    for (std::size_t total = 0; total <= kFirst; total += Arena::kLargest)
      later = arena.allocate(Arena::kLargest);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(arena.owns(later));
    const auto l = reinterpret_cast<std::uintptr_t>(later);
    EXPECT_TRUE(smaps::flagged_within("hg", l, l + Arena::kLargest).empty());
  }
}

ast::Inlines words(int n) {
  ast::Inlines out;
  for (int i = 0; i < n; ++i) {
    out.emplace_back(ast::Str{"word" + std::to_string(i)});
    out.emplace_back(ast::Space{});
  }
  return out;
}

TEST(ListMemory, ListsMadeInAScopeComeFromItsArenaAndGoBackToIt) {
  ast::Inlines outside = words(3);  // from the heap
  Arena arena(1 << 20);
  {
    Scope scope(arena);
    ast::Inlines inside = words(50);
    EXPECT_TRUE(arena.owns(inside.data()));
    EXPECT_FALSE(arena.owns(outside.data()));
    ast::Blocks blocks;
    blocks.emplace_back(ast::Para{inside});
    blocks.emplace_back(ast::Plain{std::move(outside)});
    EXPECT_TRUE(arena.owns(blocks.data()));
    EXPECT_EQ(std::get<ast::Para>(blocks[0]).content, words(50));
    // A heap list freed while the scope is open goes back to the heap (the
    // sanitizers would report a mismatch otherwise).
    blocks.clear();
    inside.clear();
    inside.shrink_to_fit();
  }
  // Out of the scope, lists come from the heap again.
  ast::Inlines after = words(2);
  EXPECT_FALSE(arena.owns(after.data()));
}

TEST(ListMemory, NestedScopesFreeIntoTheArenaThatMadeTheList) {
  Arena outer(1 << 20);
  Scope outer_scope(outer);
  ast::Inlines from_outer = words(10);
  from_outer.shrink_to_fit();  // 20 inlines, one block of their size
  ASSERT_TRUE(outer.owns(from_outer.data()));
  {
    Arena inner(1 << 20);
    Scope inner_scope(inner);
    ast::Inlines from_inner = words(10);
    EXPECT_TRUE(inner.owns(from_inner.data()));
    // Growing the outer arena's list takes a block of the inner arena and
    // gives the old one back to the outer arena, found through the chain.
    void* old = from_outer.data();
    from_outer.push_back(ast::Inline(ast::Space{}));
    EXPECT_TRUE(inner.owns(from_outer.data()));
    void* again = outer.allocate(20 * sizeof(ast::Inline));
    EXPECT_EQ(again, old);
    outer.release(again, 20 * sizeof(ast::Inline));
    // Nothing made in the inner arena outlives it.
    from_outer = ast::Inlines{};
  }
  from_outer = words(4);
  EXPECT_TRUE(outer.owns(from_outer.data()));
}

}  // namespace
}  // namespace velto_ast::list_memory
