/*
 * Answers lookups by name, prefix and glyph over constant arrays, and builds a few short strings
 * for callers. Each symbol lookup makes a sorted index on its first call and bisects it from then
 * on, so the symbol array may stand in any order. The emoji lookup bisects its array directly and
 * therefore depends on that array already being sorted. The indexes hold pointers and views into
 * the arrays, which last as long as the program, so results can be kept without copying.
 */
#include "velto-readers/src/typst/math/tables.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::typst::math {

namespace {

#include "velto-readers/src/typst/math/tables.inc"

constexpr std::string_view kPlaceholder =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
    "et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
    "aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse "
    "cillum dolore eu fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in "
    "culpa qui officia deserunt mollit anim id est laborum.";

}  // namespace

std::span<const SymbolRow> symbol_rows() { return kSymbols; }
std::span<const EmojiRow> emoji_rows() { return kEmoji; }

const SymbolRow* symbol(std::string_view name) {
  // The names are unique, so the row found by bisection is the first one.
  static const std::vector<const SymbolRow*> sorted = [] {
    std::vector<const SymbolRow*> rows;
    for (const SymbolRow& row : kSymbols) rows.push_back(&row);
    // This sort is not stable, so were two rows to share a name, either could be the one returned;
    // adding a duplicate name would break the promise of the first row.
    std::sort(rows.begin(), rows.end(), [](const SymbolRow* a, const SymbolRow* b) { return a->name < b->name; });
    return rows;
  }();
  auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                             [](const SymbolRow* row, std::string_view n) { return row->name < n; });
  // The bisection stops at the first name not less than the one asked for, which may be a
  // different name or the end, so both are checked.
  return it != sorted.end() && (*it)->name == name ? *it : nullptr;
}

bool starts_symbol(std::string_view prefix) {
  static const std::vector<std::string_view> sorted = [] {
    std::vector<std::string_view> names;
    for (const SymbolRow& row : kSymbols) names.push_back(row.name);
    std::sort(names.begin(), names.end());
    return names;
  }();
  // Names that share a prefix form one unbroken run in sorted order, and the prefix itself sorts
  // at or before the start of that run. Testing the single entry found here is therefore enough.
  // An empty prefix matches the first name.
  auto it = std::lower_bound(sorted.begin(), sorted.end(), prefix);
  return it != sorted.end() && it->starts_with(prefix);
}

std::optional<std::string_view> symbol_for_glyph(char32_t c) {
  // (glyph, row) of the operator rows, sorted by glyph; a stable sort keeps
  // the first row of a glyph first.
  static const std::vector<std::pair<std::string_view, const SymbolRow*>> sorted = [] {
    std::vector<std::pair<std::string_view, const SymbolRow*>> rows;
    for (const SymbolRow& row : kSymbols) {
      if (row.op) rows.emplace_back(row.glyph, &row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return rows;
  }();
  std::string glyph = velto_ast::unicode::encode(c);
  auto it = std::lower_bound(sorted.begin(), sorted.end(), glyph,
                             [](const auto& row, const std::string& g) { return row.first < g; });
  // A glyph that occurs only in rows without the operator flag is absent from this index and gives
  // no result.
  if (it == sorted.end() || it->first != glyph) return std::nullopt;
  return it->second->tex;
}

std::optional<std::string> double_struck(std::string_view name) {
  if (name.size() != 2 || name[0] != name[1] || name[0] < 'A' || name[0] > 'Z') return std::nullopt;
  return "\\mathbb{" + std::string(1, name[0]) + "}";
}

std::optional<std::string> double_struck_glyph(std::string_view name) {
  if (!double_struck(name)) return std::nullopt;
  // Seven of the capitals were encoded in the letterlike symbols before the
  // mathematical alphabets, which leave their places empty.
  constexpr std::pair<char, char32_t> kLetterlike[] = {
      {'C', 0x2102}, {'H', 0x210D}, {'N', 0x2115}, {'P', 0x2119}, {'Q', 0x211A}, {'R', 0x211D}, {'Z', 0x2124},
  };
  char letter = name[0];
  // Offsets from the double-struck A: "DD" gives 0x1D538 + 3 = U+1D53B. For "NN" the sum U+1D545
  // is one of the empty places, so the loop below replaces it with U+2115.
  char32_t glyph = 0x1D538 + static_cast<char32_t>(letter - 'A');
  for (const auto& [l, g] : kLetterlike) {
    if (l == letter) glyph = g;
  }
  return velto_ast::unicode::encode(glyph);
}

std::string column_letters(std::size_t columns) {
  std::string out;
  // Three columns give "rlr", and zero gives an empty string.
  for (std::size_t i = 0; i < columns; ++i) out += i % 2 == 0 ? 'r' : 'l';
  return out;
}

std::string_view placeholder() { return kPlaceholder; }

std::string placeholder_words(std::size_t count) {
  std::string out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // After the last word `at` is one past the size, and substr would throw there, so the wrap to
    // the start has to come before the word is cut.
    if (at >= kPlaceholder.size()) at = 0;
    // The last word has no space after it, so find returns npos; the minimum turns that into the
    // end of the text.
    std::size_t space = std::min(kPlaceholder.find(' ', at), kPlaceholder.size());
    if (i > 0) out += ' ';
    out += kPlaceholder.substr(at, space - at);
    at = space + 1;
  }
  return out;
}

namespace emoji {

std::optional<std::string_view> glyph(std::string_view name) {
  // An emoji row added out of byte order could make this search miss it or its neighbours.
  auto it = std::lower_bound(std::begin(kEmoji), std::end(kEmoji), name,
                             [](const EmojiRow& row, std::string_view n) { return row.name < n; });
  if (it == std::end(kEmoji) || it->name != name) return std::nullopt;
  return it->glyph;
}

}  // namespace emoji

}  // namespace velto_readers::typst::math
