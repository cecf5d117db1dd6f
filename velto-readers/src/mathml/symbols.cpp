/*
 * Looks up how a character or a multi-character operator is written in TeX by binary search over
 * sorted constant tables. The character table is stored as runs and expanded on first use into one
 * entry per code point, which later lookups share. Returned symbols are views into that expanded
 * table or into string literals, so callers need not copy them while the program runs.
 */
#include "velto-readers/src/mathml/symbols.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::mathml::symbols {
namespace {

// Consecutive code points that share a class and a TeX pattern; `first` and `last` are both
// included.
struct Run {
  char32_t first;
  char32_t last;
  std::uint8_t cls;
  std::string_view tex;      // "" is the character itself
  std::string_view letters;  // what "X" in `tex` stands for, in turn
};

// Runs must ascend without overlap: `expand` keeps their order, and `symbol` searches the result
// by halves.
constexpr Run kRuns[] = {
#include "velto-readers/src/mathml/symbols_table.inc"
};

// The Greek capitals with U+03F4 for U+03A2, nabla, the small letters, then
// the partial sign and the variant letters: the order of the styled Greek runs.
constexpr std::string_view kGreek =
    "Α Β Γ Δ Ε Ζ Η Θ Ι Κ Λ Μ Ν Ξ Ο Π Ρ ϴ Σ Τ Υ Φ Χ Ψ Ω ∇ α β γ δ ε ζ η θ ι κ λ μ ν ξ ο π ρ ς σ τ υ φ χ ψ ω ∂ "
    "ϵ ϑ ϰ ϕ ϱ ϖ";

// The words of a letter list, an "A-Z" word standing for its ASCII range.
std::vector<std::string> expand_letters(std::string_view letters) {
  // Only a list that is exactly "G" is the Greek shorthand; a "G" among other words is a plain
  // letter.
  if (letters == "G") letters = kGreek;
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < letters.size()) {
    std::size_t end = letters.find(' ', pos);
    if (end == std::string_view::npos) end = letters.size();
    std::string_view word = letters.substr(pos, end - pos);
    // The size is in bytes, so only ASCII ends match: "A-C" gives "A", "B" and "C".
    if (word.size() == 3 && word[1] == '-') {
      for (char c = word[0]; c <= word[2]; ++c) out.emplace_back(1, c);
    } else {
      out.emplace_back(word);
    }
    pos = end + 1;
  }
  return out;
}

std::vector<Entry> expand() {
  std::vector<Entry> out;
  out.reserve(2005);
  for (const Run& run : kRuns) {
    std::vector<std::string> letters;
    if (!run.letters.empty()) letters = expand_letters(run.letters);
    for (char32_t c = run.first; c <= run.last; ++c) {
      std::string tex;
      if (!run.letters.empty()) {
        // Only the first "X" is replaced: "\mathbf{X}" with the letter "B" gives "\mathbf{B}".
        std::size_t x = run.tex.find('X');
        // The letters are indexed by the offset in the run, so a list shorter than its run throws
        // here.
        const std::string& letter = letters.at(c - run.first);
        tex = std::string(run.tex.substr(0, x)) + letter + std::string(run.tex.substr(x + 1));
      } else if (run.tex.empty()) {
        tex = velto_ast::unicode::encode(c);
      } else {
        tex = run.tex;
      }
      out.push_back({c, std::move(tex), run.cls});
    }
  }
  return out;
}

const std::vector<Entry>& table() {
  static const std::vector<Entry> t = expand();
  return t;
}

struct OperatorRow {
  std::string_view text;
  std::string_view tex;
  std::uint8_t cls;
};

// Sorted by byte order; written as themselves except "&&", and "||" is
// stretchy so that a row treats it like a bar.
constexpr OperatorRow kOperators[] = {
    {"!!", "!!", 0},   {"!=", "!=", 0},  {"&&", "\\&\\&", 0}, {"**", "**", 0}, {"*=", "*=", 0},
    {"++", "++", 0},   {"+=", "+=", 0},  {"--", "--", 0},     {"-=", "-=", 0}, {"->", "->", 0},
    {"..", "..", 0},   {"...", "...", 0}, {"//", "//", 0},    {"/=", "/=", 0}, {":=", ":=", 0},
    {"<=", "<=", 0},   {"<>", "<>", 0},  {"==", "==", 0},     {">=", ">=", 0}, {"||", "||", 4},
};

struct Range {
  char32_t first;
  char32_t last;
};

constexpr Range kStacks[] = {
#include "velto-readers/src/mathml/stacks_table.inc"
};

constexpr Range kLargeOperators[] = {
    {0x007C, 0x007C}, {0x2140, 0x2140}, {0x220F, 0x2211}, {0x222B, 0x2233}, {0x22C0, 0x22C3},
    {0x27D5, 0x27D9}, {0x29F8, 0x29F9}, {0x2A00, 0x2A09}, {0x2A0B, 0x2A21}, {0x2AFC, 0x2AFC},
    {0x2AFF, 0x2AFF},
};

// The candidate is the last range that starts at or before `c`. Among the large operators, U+2210
// falls to U+220F..U+2211 and is inside, while U+2A0A falls to U+2A00..U+2A09 and is past its end.
// The ranges must therefore be ascending and disjoint.
template <std::size_t N>
bool in_ranges(const Range (&ranges)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

}  // namespace

std::optional<Symbol> symbol(char32_t c) {
  const auto& t = table();
  auto it = std::lower_bound(t.begin(), t.end(), c,
                             [](const Entry& e, char32_t v) { return e.code_point < v; });
  if (it == t.end() || it->code_point != c) return std::nullopt;
  return Symbol{it->tex, it->cls};
}

std::optional<Symbol> operator_entry(std::string_view text) {
  auto it = std::lower_bound(std::begin(kOperators), std::end(kOperators), text,
                             [](const OperatorRow& r, std::string_view v) { return r.text < v; });
  // The search stops at the first row not less than the text, so equality must be checked: "<"
  // lands on "<=" and is no match.
  if (it == std::end(kOperators) || it->text != text) return std::nullopt;
  return Symbol{it->tex, it->cls};
}

bool stacks_over(char32_t c) { return in_ranges(kStacks, c); }

bool is_large_operator(char32_t c) { return in_ranges(kLargeOperators, c); }

std::span<const Entry> entries() { return table(); }

}  // namespace velto_readers::mathml::symbols
