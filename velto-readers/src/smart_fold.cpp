/*
 * Decides whether a quote may open or close, and which dashes or ellipses replace a run of hyphens
 * or periods. The quote tests look only at the two neighbours of the quote, and a missing
 * neighbour counts as white space. The folds depend on the run length alone.
 */
#include "velto-readers/src/smart_fold.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::smart_fold {
namespace {

namespace uc = velto_ast::unicode;

constexpr std::string_view em_dash = "\u2014";
constexpr std::string_view en_dash = "\u2013";
constexpr std::string_view ellipsis = "\u2026";

bool is_alnum(char32_t c) { return uc::is_alphanumeric(c); }

std::optional<char32_t> before(std::u32string_view b, std::size_t length, std::size_t i) {
  // `b` may be shorter than `length`, so both bounds are checked; index 0 has no predecessor.
  if (i == 0 || i - 1 >= length || i - 1 >= b.size()) return std::nullopt;
  return b[i - 1];
}

std::optional<char32_t> after(std::u32string_view b, std::size_t length, std::size_t i) {
  if (i + 1 >= length || i + 1 >= b.size()) return std::nullopt;
  return b[i + 1];
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  out.reserve(piece.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace

bool is_ws_opt(std::optional<char32_t> c) { return !c || uc::is_white_space(*c); }

bool is_punct_opt(std::optional<char32_t> c) {
  return c && !is_alnum(*c) && !uc::is_white_space(*c);
}

bool left_flanking(std::u32string_view buffer, std::size_t length, std::size_t index) {
  auto p = before(buffer, length, index);
  auto n = after(buffer, length, index);
  return !is_ws_opt(n) && (!is_punct_opt(n) || is_ws_opt(p) || is_punct_opt(p));
}

bool can_close_quote(std::u32string_view buffer, std::size_t length, std::size_t index,
                     char32_t quote) {
  auto p = before(buffer, length, index);
  auto n = after(buffer, length, index);
  bool flanks = !is_ws_opt(p) && (!is_punct_opt(p) || is_ws_opt(n) || is_punct_opt(n));
  // An apostrophe inside a word, as in "don't", never closes a quotation; other quote characters
  // skip this test.
  if (quote == U'\'' && n && is_alnum(*n)) return false;
  return flanks;
}

std::string fold_ellipsis_run(std::size_t k) {
  return repeat(ellipsis, k / 3) + repeat(".", k % 3);
}

std::string fold_dash_run_greedy(std::size_t k) {
  std::string out = repeat(em_dash, k / 3);
  // Four hyphens give an em dash and a hyphen, five an em dash and an en dash.
  if (k % 3 == 1) out += '-';
  if (k % 3 == 2) out += en_dash;
  return out;
}

std::string fold_dash_run_thirds(std::size_t k) {
  if (k % 3 == 0) return repeat(em_dash, k / 3);
  if (k % 2 == 0) return repeat(en_dash, k / 2);
  // Only odd k gets here: 7 gives one em and two en dashes. k = 1 would wrap the unsigned k - 4.
  if (k % 3 == 1) return repeat(em_dash, (k - 4) / 3) + repeat(en_dash, 2);
  return repeat(em_dash, (k - 2) / 3) + std::string(en_dash);
}

}  // namespace velto_readers::smart_fold
