/*
 * Maps TeX command names, and single characters, to their Typst spelling. Two maps are built
 * straight from the command and Greek rows. The third joins those same rows with the glyphs of the
 * symbols tables, so that a character can be looked up without its command name. Each map is built
 * on the first call of its accessor and is constant from then on.
 */
#include "velto-writers/src/math/typst/lookup.hpp"

#include <optional>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

namespace velto_writers::math::typst::lookup {

namespace {

#include "velto-writers/src/math/typst/commands.inc"

// Must agree with the glyphs in symbols::greek, because build_glyph_typst joins the two by name:
// epsilon is U+03F5 there, hence epsilon.alt here. varrho and varsigma map to their own glyph.
constexpr CommandRow kGreekRows[] = {
    {"alpha", "alpha"},
    {"beta", "beta"},
    {"gamma", "gamma"},
    {"delta", "delta"},
    {"epsilon", "epsilon.alt"},
    {"varepsilon", "epsilon"},
    {"zeta", "zeta"},
    {"eta", "eta"},
    {"theta", "theta"},
    {"vartheta", "theta.alt"},
    {"iota", "iota"},
    {"kappa", "kappa"},
    {"lambda", "lambda"},
    {"mu", "mu"},
    {"nu", "nu"},
    {"xi", "xi"},
    {"omicron", "omicron"},
    {"pi", "pi"},
    {"varpi", "pi.alt"},
    {"rho", "rho"},
    {"varrho", "\U0001D71A"},
    {"sigma", "sigma"},
    {"varsigma", "\U0001D70D"},
    {"tau", "tau"},
    {"upsilon", "upsilon"},
    {"phi", "phi.alt"},
    {"varphi", "phi"},
    {"chi", "chi"},
    {"psi", "psi"},
    {"omega", "omega"},
    {"Gamma", "Gamma"},
    {"Delta", "Delta"},
    {"Theta", "Theta"},
    {"Lambda", "Lambda"},
    {"Xi", "Xi"},
    {"Pi", "Pi"},
    {"Sigma", "Sigma"},
    {"Upsilon", "Upsilon"},
    {"Phi", "Phi"},
    {"Psi", "Psi"},
    {"Omega", "Omega"},
    {"Alpha", "Alpha"},
    {"Beta", "Beta"},
    {"Epsilon", "Epsilon"},
    {"Zeta", "Zeta"},
    {"Eta", "Eta"},
    {"Iota", "Iota"},
    {"Kappa", "Kappa"},
    {"Mu", "Mu"},
    {"Nu", "Nu"},
    {"Omicron", "Omicron"},
    {"Rho", "Rho"},
    {"Tau", "Tau"},
    {"Chi", "Chi"},
    {"upalpha", "alpha"},
    {"upbeta", "beta"},
    {"upgamma", "gamma"},
    {"updelta", "delta"},
    {"upepsilon", "epsilon"},
    {"upzeta", "zeta"},
    {"upeta", "eta"},
    {"uptheta", "theta"},
    {"upiota", "iota"},
    {"upkappa", "kappa"},
    {"uplambda", "lambda"},
    {"upmu", "mu"},
    {"upnu", "nu"},
    {"upxi", "xi"},
    {"upomicron", "omicron"},
    {"uppi", "pi"},
    {"uprho", "rho"},
    {"upsigma", "sigma"},
    {"uptau", "tau"},
    {"upupsilon", "upsilon"},
    {"upphi", "phi.alt"},
    {"upchi", "chi"},
    {"uppsi", "psi"},
    {"upomega", "omega"},
};

// Indexed by letter - 'A', so it needs all 26 entries in order: 'C' takes index 2, "CC".
constexpr std::string_view kDoubleStruck[] = {"AA", "BB", "CC", "DD", "EE", "FF", "GG", "HH", "II",
                                              "JJ", "KK", "LL", "MM", "NN", "OO", "PP", "QQ", "RR",
                                              "SS", "TT", "UU", "VV", "WW", "XX", "YY", "ZZ"};

NameMap build(std::span<const CommandRow> rows) {
  NameMap out;
  for (const CommandRow& row : rows) out.emplace(row.name, row.typst);  // the first value stays
  return out;
}

// The one character of `glyph`, or nothing when it is empty or longer.
std::optional<char32_t> single_char(std::string_view glyph) {
  if (glyph.empty()) return std::nullopt;
  auto d = velto_ast::unicode::decode(glyph, 0);
  // A first character shorter than the whole text means more follows. U+2260 fills its 3 bytes and
  // passes; two such characters make 6 bytes and are refused.
  if (d.length != glyph.size()) return std::nullopt;
  return d.code_point;
}

// emplace keeps the first entry for a character, so the order of the loops sets the priority:
// commands, then Greek, then double-struck capitals.
std::map<char32_t, std::string_view> build_glyph_typst() {
  std::map<char32_t, std::string_view> out;
  auto add = [&](std::string_view glyph, std::string_view typst) {
    // A glyph that is its own spelling needs no entry; varrho is dropped here.
    if (glyph == typst) return;
    if (auto c = single_char(glyph)) out.emplace(*c, typst);
  };
  for (const CommandRow& row : kCommandRows) {
    // Rows whose name has no symbol are skipped, as there is no glyph to use as key.
    if (auto s = symbols::table::symbol(row.name)) add(s->glyph, row.typst);
  }
  for (const CommandRow& row : kGreekRows) {
    if (auto g = symbols::greek(row.name)) add(g->glyph, row.typst);
  }
  for (char32_t letter = 'A'; letter <= 'Z'; ++letter) {
    auto styled = symbols::styled_letter(symbols::DoubleStruck, letter);
    if (!styled) continue;
    // The key is the real code point, exceptions included: 'R' is stored under U+211D with "RR",
    // unless a command row has already claimed it.
    if (auto c = single_char(*styled)) out.emplace(*c, kDoubleStruck[letter - 'A']);
  }
  return out;
}

}  // namespace

const NameMap& symbol_typst_map() {
  static const NameMap map = build(kCommandRows);
  return map;
}

const NameMap& greek_typst_map() {
  static const NameMap map = build(kGreekRows);
  return map;
}

const std::map<char32_t, std::string_view>& glyph_typst() {
  static const std::map<char32_t, std::string_view> map = build_glyph_typst();
  return map;
}

std::span<const CommandRow> command_rows() { return kCommandRows; }
std::span<const CommandRow> greek_rows() { return kGreekRows; }

}  // namespace velto_writers::math::typst::lookup
