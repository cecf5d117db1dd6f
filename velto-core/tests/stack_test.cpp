#include <gtest/gtest.h>

#include <stdexcept>

#include "velto-core/src/stack.hpp"

namespace stack = velto_core::stack;

namespace {

// Recursion with a large frame that relies on segments alone: 20,000
// levels of 4 KiB frames are far more than the thread's 8 MiB stack.
std::size_t descend(std::size_t depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth == 0) return frame[0];
  return stack::maybe_grow(64 * 1024, 1024 * 1024, [&] { return descend(depth - 1); }) + 1;
}

}  // namespace

TEST(Stack, RemainingIsKnownOnTheThreadStack) {
  auto left = stack::remaining();
  ASSERT_TRUE(left);
  EXPECT_GT(*left, 64u * 1024);
}

TEST(Stack, RunsOnAFreshSegmentWhenTheRedZoneIsNotMet) {
  const std::size_t huge = std::size_t{1} << 40;
  std::optional<std::size_t> inside;
  const int value = stack::maybe_grow(huge, 1024 * 1024, [&] {
    inside = stack::remaining();
    return 42;
  });
  EXPECT_EQ(value, 42);
  ASSERT_TRUE(inside);
  EXPECT_LE(*inside, 1024u * 1024);
  // Back on the thread's stack, the measure is that of the thread again.
  EXPECT_GT(*stack::remaining(), 1024u * 1024);
  // Enough stack: in place.
  stack::maybe_grow(1024, 1024 * 1024, [&] { inside = stack::remaining(); });
  EXPECT_GT(*inside, 1024u * 1024);
}

TEST(Stack, ExceptionsReachTheCaller) {
  EXPECT_THROW(stack::maybe_grow(std::size_t{1} << 40, 256 * 1024,
                                 []() -> int { throw std::runtime_error("boom"); }),
               std::runtime_error);
}

TEST(Stack, DeepRecursionChainsSegments) { EXPECT_EQ(descend(20'000), 20'000u); }
