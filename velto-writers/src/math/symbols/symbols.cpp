/*
 * Answers questions about TeX command names and letters from constant tables. The name lookups
 * scan their table from the top and return the first exact match, or an empty result for an
 * unknown name. command_negatable combines the exclusion list, the Greek table and the larger
 * symbol table, while styled_letter works out code points by offset, after checking for
 * exceptions. Returned views point into static storage, so callers may keep them.
 */
#include "velto-writers/src/math/symbols/symbols.hpp"

#include <algorithm>
#include <span>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

namespace velto_writers::math::symbols {

namespace {

// The plain and var forms are easy to swap by mistake: epsilon is U+03F5 and varepsilon U+03B5,
// while phi is U+03D5 and varphi U+03C6. The up names repeat the plain glyph except upepsilon,
// which has the glyph of varepsilon.
constexpr GreekRow kGreek[] = {
    {"alpha", "\u03B1"}, {"beta", "\u03B2"}, {"gamma", "\u03B3"}, {"delta", "\u03B4"},
    {"epsilon", "\u03F5"}, {"varepsilon", "\u03B5"}, {"zeta", "\u03B6"}, {"eta", "\u03B7"},
    {"theta", "\u03B8"}, {"vartheta", "\u03D1"}, {"iota", "\u03B9"}, {"kappa", "\u03BA"},
    {"lambda", "\u03BB"}, {"mu", "\u03BC"}, {"nu", "\u03BD"}, {"xi", "\u03BE"},
    {"omicron", "\u03BF"}, {"pi", "\u03C0"}, {"varpi", "\u03D6"}, {"rho", "\u03C1"},
    {"varrho", "\U0001D71A"}, {"sigma", "\u03C3"}, {"varsigma", "\U0001D70D"}, {"tau", "\u03C4"},
    {"upsilon", "\u03C5"}, {"phi", "\u03D5"}, {"varphi", "\u03C6"}, {"chi", "\u03C7"},
    {"psi", "\u03C8"}, {"omega", "\u03C9"},
    {"Alpha", "\u0391"}, {"Beta", "\u0392"}, {"Gamma", "\u0393"}, {"Delta", "\u0394"},
    {"Epsilon", "\u0395"}, {"Zeta", "\u0396"}, {"Eta", "\u0397"}, {"Theta", "\u0398"},
    {"Iota", "\u0399"}, {"Kappa", "\u039A"}, {"Lambda", "\u039B"}, {"Mu", "\u039C"},
    {"Nu", "\u039D"}, {"Xi", "\u039E"}, {"Omicron", "\u039F"}, {"Pi", "\u03A0"},
    {"Rho", "\u03A1"}, {"Sigma", "\u03A3"}, {"Tau", "\u03A4"}, {"Upsilon", "\u03A5"},
    {"Phi", "\u03A6"}, {"Chi", "\u03A7"}, {"Psi", "\u03A8"}, {"Omega", "\u03A9"},
    {"upalpha", "\u03B1"}, {"upbeta", "\u03B2"}, {"upgamma", "\u03B3"}, {"updelta", "\u03B4"},
    {"upepsilon", "\u03B5"}, {"upzeta", "\u03B6"}, {"upeta", "\u03B7"}, {"uptheta", "\u03B8"},
    {"upiota", "\u03B9"}, {"upkappa", "\u03BA"}, {"uplambda", "\u03BB"}, {"upmu", "\u03BC"},
    {"upnu", "\u03BD"}, {"upxi", "\u03BE"}, {"upomicron", "\u03BF"}, {"uppi", "\u03C0"},
    {"uprho", "\u03C1"}, {"upsigma", "\u03C3"}, {"uptau", "\u03C4"}, {"upupsilon", "\u03C5"},
    {"upphi", "\u03D5"}, {"upchi", "\u03C7"}, {"uppsi", "\u03C8"}, {"upomega", "\u03C9"},
};

// The text doubles as the lookup key. The flag says whether the function takes limits: true for
// "max", false for "sin".
constexpr NamedFunction kFunctions[] = {
    {"ln", false},     {"lg", false},     {"Pr", true},      {"sin", false},
    {"cos", false},    {"tan", false},    {"cot", false},    {"sec", false},
    {"csc", false},    {"log", false},    {"exp", false},    {"deg", false},
    {"dim", false},    {"hom", false},    {"ker", false},    {"arg", false},
    {"lim", true},     {"max", true},     {"min", true},     {"sup", true},
    {"inf", true},     {"det", true},     {"gcd", true},     {"sinh", false},
    {"cosh", false},   {"tanh", false},   {"coth", false},   {"arcsin", false},
    {"arccos", false}, {"arctan", false}, {"limsup", true},  {"liminf", true},
};

// Functions such as "lim" aren't listed here, so is_limit_operator("lim") is false; their limits
// flag is in kFunctions.
constexpr std::string_view kLimitOperators[] = {
    "sum", "prod", "coprod", "bigcap", "bigcup", "bigvee", "bigwedge", "bigsqcup", "bigsqcap",
};

constexpr std::string_view kUnnegatable[] = {
    "mid", "cup", "cap", "lhd", "rhd", "exists", "triangleleft", "triangleright",
};

// Keys are the source spelling, not the glyph, so each alias needs its own row: le, leq and
// leqslant all lead to U+2270. A new alias must repeat both the glyph and the Typst name.
constexpr NegationRow kNegations[] = {
    {"<", "\u226E", "lt.not"},
    {"=", "\u2260", "eq.not"},
    {">", "\u226F", "gt.not"},
    {"in", "\u2209", "in.not"},
    {"ni", "\u220C", "in.rev.not"},
    {"le", "\u2270", "lt.eq.not"},
    {"ge", "\u2271", "gt.eq.not"},
    {"leq", "\u2270", "lt.eq.not"},
    {"geq", "\u2271", "gt.eq.not"},
    {"owns", "\u220C", "in.rev.not"},
    {"cong", "\u2246", "tilde.nequiv"},
    {"prec", "\u2280", "prec.not"},
    {"succ", "\u2281", "succ.not"},
    {"equiv", "\u2262", "equiv.not"},
    {"simeq", "\u2244", "tilde.eq.not"},
    {"subset", "\u2284", "subset.not"},
    {"supset", "\u2285", "supset.not"},
    {"approx", "\u2249", "approx.not"},
    {"preceq", "\u22E0", "prec.curly.eq.not"},
    {"succeq", "\u22E1", "succ.curly.eq.not"},
    {"gtrsim", "\u2275", "gt.tilde.not"},
    {"lesssim", "\u2274", "lt.tilde.not"},
    {"subseteq", "\u2288", "subset.eq.not"},
    {"supseteq", "\u2289", "supset.eq.not"},
    {"leqslant", "\u2270", "lt.eq.not"},
    {"geqslant", "\u2271", "gt.eq.not"},
    {"parallel", "\u2226", "parallel.not"},
    {"sqsubseteq", "\u22E2", "subset.eq.sq.not"},
    {"sqsupseteq", "\u22E3", "supset.eq.sq.not"},
    {"preccurlyeq", "\u22E0", "prec.curly.eq.not"},
    {"succcurlyeq", "\u22E1", "succ.curly.eq.not"},
};

struct AccentRow {
  std::string_view name;
  char32_t mark;
};

// Wide and narrow forms share a mark, as hat and widehat do with U+0302, so a caller that needs
// the width must look at the name.
constexpr AccentRow kAccents[] = {
    {"bar", 0x0304},       {"hat", 0x0302},       {"widehat", 0x0302},
    {"tilde", 0x0303},     {"widetilde", 0x0303}, {"vec", 0x20D7},
    {"overrightarrow", 0x20D7}, {"overleftarrow", 0x20D6}, {"dot", 0x0307},
    {"check", 0x030C},     {"breve", 0x0306},     {"acute", 0x0301},
    {"grave", 0x0300},     {"mathring", 0x030A},
};

struct SpacingRow {
  std::string_view name;
  std::string_view text;
};

// A value can be more than one character, which is why it is text and not a code point: quad is
// U+200A then U+2001, and qquad adds a second U+2001.
constexpr SpacingRow kSpacing[] = {
    {" ", "\u00A0"},       {":", "\u00A0"},       {">", "\u00A0"},
    {",", "\u2006"},       {";", "\u2005"},       {"!", "\u200A"},
    {"enspace", "\u2000"}, {"medspace", "\u205F"}, {"quad", "\u200A\u2001"},
    {"qquad", "\u200A\u2001\u2001"},
};

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Capital A and small a of each alphabet, then the letters Unicode keeps in
// the Letterlike Symbols block.
struct AlphabetStart {
  char32_t capital;
  char32_t small;
};

// Indexed by the Alphabet value, so the rows must keep the order of that enum: row 2 is Fraktur,
// row 4 BoldFraktur.
constexpr AlphabetStart kAlphabetStarts[] = {
    {0x1D538, 0x1D552}, {0x1D49C, 0x1D4B6}, {0x1D504, 0x1D51E}, {0x1D4D0, 0x1D4EA}, {0x1D56C, 0x1D586},
};

struct Exception {
  std::uint8_t alphabet;
  char letter;
  char32_t glyph;
};

// Letters whose computed position is an unassigned code point. Double-struck C would come out as
// 0x1D538 + 2 = 0x1D53A, but Unicode has it at U+2102. The two bold alphabets have no such gaps
// and so no rows.
constexpr Exception kExceptions[] = {
    {0, 'C', 0x2102}, {0, 'H', 0x210D}, {0, 'N', 0x2115}, {0, 'P', 0x2119}, {0, 'Q', 0x211A},
    {0, 'R', 0x211D}, {0, 'Z', 0x2124}, {1, 'B', 0x212C}, {1, 'E', 0x2130}, {1, 'F', 0x2131},
    {1, 'H', 0x210B}, {1, 'I', 0x2110}, {1, 'L', 0x2112}, {1, 'M', 0x2133}, {1, 'R', 0x211B},
    {1, 'e', 0x212F}, {1, 'g', 0x210A}, {1, 'o', 0x2134}, {2, 'C', 0x212D}, {2, 'H', 0x210C},
    {2, 'I', 0x2111}, {2, 'R', 0x211C}, {2, 'Z', 0x2128},
};

}  // namespace

std::optional<Greek> greek(std::string_view name) {
  for (const auto& row : kGreek) {
    if (row.name == name) return Greek{row.glyph, true};
  }
  return std::nullopt;
}

std::optional<NamedFunction> named_function(std::string_view name) {
  for (const auto& row : kFunctions) {
    if (row.text == name) return row;
  }
  return std::nullopt;
}

bool is_limit_operator(std::string_view name) { return listed(kLimitOperators, name); }

bool is_unnegatable(std::string_view name) { return listed(kUnnegatable, name); }

// The exclusion list is asked first and wins over the symbol table, so "mid" is refused whatever
// its class. Greek names pass without a table lookup. Other names need a row that is a relation or
// letter-like; an unknown name gives false.
bool command_negatable(std::string_view name) {
  if (is_unnegatable(name)) return false;
  if (greek(name)) return true;
  auto sym = table::symbol(name);
  return sym && (sym->cls == Class::Rel || sym->italic);
}

// Empty means the table has no ready-made negated glyph for the text, not that it can't be
// negated.
std::optional<std::string_view> negated_relation(std::string_view text) {
  for (const auto& row : kNegations) {
    if (row.text == text) return row.glyph;
  }
  return std::nullopt;
}

// Reads another column of the same rows, so it has an answer for exactly the inputs
// negated_relation knows.
std::optional<std::string_view> negated_relation_typst(std::string_view text) {
  for (const auto& row : kNegations) {
    if (row.text == text) return row.typst;
  }
  return std::nullopt;
}

std::optional<char32_t> accent(std::string_view name) {
  for (const auto& row : kAccents) {
    if (row.name == name) return row.mark;
  }
  return std::nullopt;
}

std::optional<std::string_view> spacing(std::string_view name) {
  for (const auto& row : kSpacing) {
    if (row.name == name) return row.text;
  }
  return std::nullopt;
}

std::optional<std::string> styled_letter(std::uint8_t alphabet, char32_t c) {
  // Digits are settled before the alphabet is range-checked, so with an out-of-range alphabet a
  // digit stays plain while a letter turns double-struck. Double-struck 7 is 0x1D7D8 + 7 =
  // 0x1D7DF.
  if (c >= '0' && c <= '9') {
    if (alphabet == DoubleStruck) return velto_ast::unicode::encode(0x1D7D8 + (c - '0'));
    return velto_ast::unicode::encode(c);
  }
  bool capital = c >= 'A' && c <= 'Z';
  bool small = c >= 'a' && c <= 'z';
  if (!capital && !small) return std::nullopt;
  // Keeps the index inside the five rows of kAlphabetStarts. It has to come before the exception
  // search so that the fallback finds its exceptions too: alphabet 9 with 'R' gives U+211D.
  if (alphabet > BoldFraktur) alphabet = DoubleStruck;
  for (const auto& e : kExceptions) {
    if (e.alphabet == alphabet && static_cast<char32_t>(e.letter) == c) {
      return velto_ast::unicode::encode(e.glyph);
    }
  }
  // Past the exceptions the letters are contiguous: Fraktur 'b' is 0x1D51E + 1 = 0x1D51F.
  const auto& start = kAlphabetStarts[alphabet];
  return velto_ast::unicode::encode(capital ? start.capital + (c - 'A') : start.small + (c - 'a'));
}

const std::map<char32_t, std::string_view>& bare_base() {
  static const std::map<char32_t, std::string_view> map = [] {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::map<char32_t, std::string_view> m;
    for (std::size_t i = 0; i < kLetters.size(); ++i) {
      // The value is a view into the literal behind kLetters, which has static storage, so it
      // stays valid after the lambda returns.
      m.emplace(static_cast<char32_t>(kLetters[i]), kLetters.substr(i, 1));
    }
    return m;
  }();
  return map;
}

std::span<const GreekRow> greek_rows() { return kGreek; }
std::span<const NamedFunction> named_function_rows() { return kFunctions; }
std::span<const NegationRow> negation_rows() { return kNegations; }

}  // namespace velto_writers::math::symbols
