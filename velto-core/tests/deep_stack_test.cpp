#include "velto-core/src/deep_stack.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velto_core::stack {
namespace {

// Each level keeps a 1 KiB frame alive, so 100,000 levels need ~100 MiB of
// stack: far beyond an ordinary thread, well within the worker's 256 MiB.
[[gnu::noinline]] std::size_t deep(std::size_t n) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(n);
  if (n == 0) return frame[0];
  return deep(n - 1) + 1 + (frame[0] & 0);
}

TEST(DeepStack, DoneCarriesTheValueAndBorrowsWork) {
  const std::vector<int> input = {1, 2, 3};
  const std::vector<int>* seen = nullptr;
  auto outcome = on_deep_stack([&] {
    seen = &input;
    return std::string("done");
  });
  ASSERT_TRUE(outcome.done());
  EXPECT_EQ(*outcome.value, "done");
  EXPECT_EQ(seen, &input);
}

TEST(DeepStack, RecursionBeyondTheCallersStackCompletes) {
  auto outcome = on_deep_stack([] { return deep(100'000); });
  ASSERT_TRUE(outcome.done());
  EXPECT_EQ(*outcome.value, 100'000u);
}

TEST(DeepStack, AnEscapingFailureBecomesWorkerFailed) {
  auto outcome = on_deep_stack([]() -> int { throw std::runtime_error("boom"); });
  EXPECT_EQ(outcome.kind, DeepStackOutcome<int>::Kind::WorkerFailed);
  EXPECT_FALSE(outcome.value.has_value());
}

}  // namespace
}  // namespace velto_core::stack
