// The pieces of the method calls of the Typst evaluator that need no parser:
// field access, argument bounds, and the date and match-record helpers.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "velto-readers/src/typst/regex.hpp"
#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst {

struct Parser;

namespace methods {

// What building one value of a method's result costs in evaluation steps,
// beyond the bytes of its texts.
inline constexpr std::uint64_t kValueSteps = 4;

// A float truncated toward zero into 0 ... 2^64 - 1 (NaN and negatives: 0).
std::uint64_t saturate(double d);
// (start, end) of a "slice" over n items: start <= end <= n.
std::pair<std::size_t, std::size_t> slice_bounds(const std::vector<Arg>& args, std::size_t n);
// The `range` built-in: at most 1,048,576 ints.
Value range_values(Parser& p, const std::vector<Arg>& args);
std::optional<Value> field_value(const Value& value, const std::string& name);
bool is_text_method(std::string_view name);
// "display" of a date held as "year-month-day" text.
Value display(const Value& receiver, const std::vector<Arg>& args);

// A stable merge sort of indexes: bottom-up runs merged through one buffer,
// taking from the right run only when `less(right, left)`.  Every index
// stays inside the array and the result is a permutation whatever `less`
// answers, even when it is no strict weak order.
template <class Less>
void merge_sort(std::vector<std::size_t>& items, Less less) {
  std::size_t n = items.size();
  std::vector<std::size_t> buffer(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      std::size_t mid = std::min(n, lo + width);
      std::size_t hi = std::min(n, mid + width);
      std::size_t i = lo;
      std::size_t j = mid;
      std::size_t k = lo;
      while (i < mid && j < hi) buffer[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[k++] = items[i++];
      while (j < hi) buffer[k++] = items[j++];
    }
    items.swap(buffer);
    if (width > n / 2) break;
  }
}

}  // namespace methods
}  // namespace velto_readers::typst
