// Flanking tests and run folding of typographic (smart) punctuation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velto_readers::smart_fold {

// Absent or Unicode White_Space.
bool is_ws_opt(std::optional<char32_t> c);
// Present, and neither alphanumeric nor white space.
bool is_punct_opt(std::optional<char32_t> c);

// Tests on the quote at `index` of the first `length` characters of `buffer`.
bool left_flanking(std::u32string_view buffer, std::size_t length, std::size_t index);
bool can_close_quote(std::u32string_view buffer, std::size_t length, std::size_t index,
                     char32_t quote);

// Replacement texts (UTF-8) of a run of `k` periods or hyphens.
std::string fold_ellipsis_run(std::size_t k);
std::string fold_dash_run_greedy(std::size_t k);
// For k >= 2; a single hyphen is kept by the caller.
std::string fold_dash_run_thirds(std::size_t k);

}  // namespace velto_readers::smart_fold
