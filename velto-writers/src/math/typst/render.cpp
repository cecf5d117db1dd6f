/*
 * Writes the Typst text of fractions, tables, fenced bodies, braces, stacks, negations, modulo
 * forms, arrows and single characters. Inner lists go back through `lower_with`, which may call
 * these functions again for nested structures, and a part without a text normally leaves the whole
 * structure without one. Matrices and grids share `join_rows` and differ in their separators and
 * in the call around them. A fenced body first tries to become a matrix with that delimiter and is
 * otherwise lowered as a list between its fences.
 */
#include "velto-writers/src/math/typst/render.hpp"

#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/parse/parse.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/symbols/table.hpp"
#include "velto-writers/src/math/typst/lookup.hpp"
#include "velto-writers/src/math/typst/typst.hpp"

namespace velto_writers::math::typst::render {

namespace body = parse::body;
namespace uc = velto_ast::unicode;

namespace {

// The newline belongs to the break: a backslash directly before a symbol would escape that symbol
// instead.
constexpr std::string_view kLineBreak = "\\\n";

// The delimiter of a matrix between double bars: Typst takes one character
// there, so not "||" but U+2016.
constexpr std::string_view kDoubleBar = "\u2016";

std::optional<std::string> lowered(bool display, const Atoms& atoms) { return lower_with(display, atoms, false); }

// Each row's cells lowered by `cell` and joined by `cell_sep`, the rows
// joined by `row_sep`.
template <class Cell>
std::optional<std::string> join_rows(const std::vector<Row>& rows, std::string_view cell_sep,
                                     std::string_view row_sep, Cell cell) {
  // Rows a, b and c with the separators ", " and "; " give a, b; c. Short rows are not padded, no
  // rows give empty text, and the first cell without a result ends the join. `cell` also receives
  // the row and column, so it can treat leading cells differently.
  std::string out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += row_sep;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (c > 0) out += cell_sep;
      auto text = cell(rows[r][c], r, c);
      if (!text) return std::nullopt;
      out += *text;
    }
  }
  return out;
}

// Also true when there are no rows at all.
bool one_cell_each(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    if (row.size() != 1) return false;
  }
  return true;
}

bool unscripted(const Atom& atom) { return !atom.sub && !atom.sup && atom.siblings.empty(); }

// The rows of a plain matrix or of a grid that is neither cases nor a
// substack, found directly or as the only atom of a group.
const std::vector<Row>* shortcut_rows(const Atoms& atoms) {
  // A script on the matrix or on the group around it rules the shortcut out, since the caller
  // receives only the rows and would lose it. The returned pointer refers into `atoms` and is
  // valid only as long as that list.
  if (atoms.size() != 1 || !unscripted(atoms[0])) return nullptr;
  const Body* nucleus = &atoms[0].nucleus;
  if (const auto* g = std::get_if<body::Group>(nucleus)) {
    // Looks through one level of grouping, not more.
    if (g->atoms.size() != 1 || !unscripted(g->atoms[0])) return nullptr;
    nucleus = &g->atoms[0].nucleus;
  }
  // A matrix with a fence of its own keeps it inside the outer one, so only the plain form hands
  // out its rows.
  if (const auto* m = std::get_if<body::Matrix>(nucleus)) return m->form == 0 ? &m->rows : nullptr;
  if (const auto* g = std::get_if<body::Grid>(nucleus)) return g->form != 2 && g->form != 3 ? &g->rows : nullptr;
  return nullptr;
}

// The `same_` pair is for equal fences on both sides, the other pair for fences that differ or
// stand alone. Only parentheses and brackets differ between the two: matched ones are written
// plainly, so that Typst pairs them, as in (x), while a lone one is escaped, as in \(x.
struct DelimTexts {
  std::string_view same_open, same_close, open, close;
};

DelimTexts delim_texts(Delim d) {
  switch (d) {
    case Delim::Paren: return {"(", ")", "\\(", "\\)"};
    case Delim::Bracket: return {"[", "]", "\\[", "\\]"};
    case Delim::Curly: return {"{", "}", "{", "}"};
    case Delim::Bar: return {"\\|", "\\|", "\\|", "\\|"};
    case Delim::Parallel:
    case Delim::DoubleBar: return {"\u2225", "\u2225", "\u2225", "\u2225"};
    case Delim::Angle: return {"\u27E8", "\u27E9", "\u27E8", "\u27E9"};
    case Delim::Floor: return {"\u230A", "\u230B", "\u230A", "\u230B"};
    case Delim::Ceil: return {"\u2308", "\u2309", "\u2308", "\u2309"};
    case Delim::UpperLeftCorner: return {"\u231C", "\u231C", "\u231C", "\u231C"};
    case Delim::UpperRightCorner: return {"\u231D", "\u231D", "\u231D", "\u231D"};
  }
  return {};
}

// The one-character forms inside lr(): parentheses, brackets, braces and
// the bar.
std::optional<char> plain_open(Delim d) {
  // No result for the other delimiters, which sends `delimited_str` on to the texts of
  // `delim_texts`.
  switch (d) {
    case Delim::Paren: return '(';
    case Delim::Bracket: return '[';
    case Delim::Curly: return '{';
    case Delim::Bar: return '|';
    default: return std::nullopt;
  }
}

std::optional<char> plain_close(Delim d) {
  switch (d) {
    case Delim::Paren: return ')';
    case Delim::Bracket: return ']';
    case Delim::Curly: return '}';
    case Delim::Bar: return '|';
    default: return std::nullopt;
  }
}

// The stroke is a combining character that falls on the one before it, so both stand inside the
// same quoted text.
std::string quoted_negation(std::string_view glyph) { return "\"" + std::string(glyph) + "\u0338\""; }

}  // namespace

std::optional<std::string> frac_str(bool display, const Atoms& numerator, const Atoms& denominator) {
  auto n = lowered(display, numerator);
  if (!n) return std::nullopt;
  auto d = lowered(display, denominator);
  if (!d) return std::nullopt;
  // A side that shows nothing (a rule, a vertical phantom) is the empty
  // text, which Typst takes as an argument.
  if (n->empty() || d->empty()) {
    return "frac(" + (n->empty() ? std::string("\"\"") : *n) + ", " +
           (d->empty() ? std::string("\"\"") : *d) + ")";
  }
  // The slash takes only the terms next to it, so it is used when both sides are a single atom: a
  // / b. Otherwise frac() marks where each side ends, as in frac(a b, c).
  if (numerator.size() == 1 && denominator.size() == 1) return *n + " / " + *d;
  return "frac(" + *n + ", " + *d + ")";
}

std::optional<std::string> matrix_str(bool display, std::uint8_t fence, const std::vector<Row>& rows) {
  static constexpr std::string_view kDelimiters[] = {"", "(", "[", "{", "|", kDoubleBar};
  // Fence 0 has no delimiter, and a value beyond the table is treated the same way, which keeps
  // the index below in range. Both give plain lines with & between the cells.
  if (fence == 0 || fence >= std::size(kDelimiters)) {
    return join_rows(rows, " & ", kLineBreak,
                     [&](const Atoms& cell, std::size_t, std::size_t) { return lowered(display, cell); });
  }
  return delimited_matrix_str(display, kDelimiters[fence], rows);
}

std::optional<std::string> delimited_matrix_str(bool display, std::string_view delimiter,
                                                const std::vector<Row>& rows) {
  // A single column in parentheses becomes a vector, whose parentheses are Typst's default: a over
  // b gives vec(a, b). The same column in brackets gives mat(delim: "[", a; b).
  if (delimiter == "(" && one_cell_each(rows)) {
    // Each row is one argument of vec(), so only the first row counts as leading. In mat() below,
    // the first cell of each row does.
    auto cells = join_rows(rows, "", ", ", [&](const Atoms& cell, std::size_t r, std::size_t) {
      return matrix_cell_str(display, cell, r == 0);
    });
    if (!cells) return std::nullopt;
    return "vec(" + *cells + ")";
  }
  auto body = join_rows(rows, ", ", "; ", [&](const Atoms& cell, std::size_t, std::size_t c) {
    return matrix_cell_str(display, cell, c == 0);
  });
  if (!body) return std::nullopt;
  return "mat(delim: \"" + std::string(delimiter) + "\", " + *body + ")";
}

std::optional<std::string> matrix_cell_str(bool display, const Atoms& cell, bool first) {
  auto t = lowered(display, cell);
  // An empty leading cell is written out as #none, so a row with nothing and then b gives #none,
  // b. Later empty cells stay empty between their separators, and a failed cell is passed on as a
  // failure.
  if (t && t->empty() && first) return std::string("#none");
  return t;
}

std::optional<std::string> grid_str(bool display, std::uint8_t kind, const std::vector<Row>& rows) {
  auto cell = [&](const Atoms& c, std::size_t, std::size_t) { return lowered(display, c); };
  if (kind == 2) {
    if (one_cell_each(rows)) {
      auto lines = join_rows(rows, "", kLineBreak, cell);
      if (!lines) return std::nullopt;
      return "{" + *lines;
    }
    // In cases() a comma ends a row, so the columns are separated by &: the rows x, y and z, w
    // give cases(delim: "{", x & y, z & w).
    auto body = join_rows(rows, " & ", ", ", cell);
    if (!body) return std::nullopt;
    return "cases(delim: \"{\", " + *body + ")";
  }
  // The remaining kinds share one form, lines with & between the cells.
  return join_rows(rows, " & ", kLineBreak, cell);
}

std::optional<std::string> delimited_str(bool display, std::optional<Delim> open, std::optional<Delim> close,
                                         const Atoms& atoms) {
  bool same = open && close && *open == *close;
  // The numeric value of the delimiter is also the index into `kTexts`, so the order of that table
  // must follow `Delim` up to `DoubleBar`, and the bound keeps later delimiters out.
  if (same && static_cast<std::uint8_t>(*open) <= static_cast<std::uint8_t>(Delim::DoubleBar)) {
    if (const auto* rows = shortcut_rows(atoms)) {
      static constexpr std::string_view kTexts[] = {"(", "[", "{", "|", kDoubleBar, kDoubleBar};
      // The fences and the matrix merge into one call: \left( and \right) around a plain column of
      // a and b give vec(a, b). If that has no result, the general path below still runs.
      if (auto m = delimited_matrix_str(display, kTexts[static_cast<std::uint8_t>(*open)], *rows)) return m;
    }
  }
  // Lowered loose, so escaped punctuation inside the fences keeps its spaces: f(x) becomes f \( x
  // \).
  auto body = lower_with(display, atoms, true);
  if (!body) return std::nullopt;
  std::string_view open_text, close_text;
  if (same) {
    open_text = delim_texts(*open).same_open;
    close_text = delim_texts(*close).same_close;
  } else {
    if (open) open_text = delim_texts(*open).open;
    if (close) close_text = delim_texts(*close).close;
  }
  // A bar looks the same on both sides and doesn't show which one opens, so lr() marks the pair.
  // The double bar does this by symbol name.
  if (same && *open == Delim::Bar) return "lr(|" + *body + "|)";
  if (same && *open == Delim::DoubleBar) return "lr(bar.v.double " + *body + " bar.v.double)";
  if (open && close && !same) {
    auto o = plain_open(*open);
    auto c = plain_close(*close);
    // Typst doesn't pair unlike fences by itself, so lr() joins them: \left( x \right] gives
    // lr((x]).
    if (o && c) return "lr(" + std::string(1, *o) + *body + std::string(1, *c) + ")";
  }
  std::vector<Delim> fences = parse::fence_delimiters(open, close);
  bool middle = false;
  if (!fences.empty()) {
    for (const Atom& atom : atoms) {
      const auto* m = std::get_if<body::Middle>(&atom.nucleus);
      // Counts only a \middle directly in this body, with one of the first three delimiters, that
      // equals one of the fences. One inside a nested group is not seen here.
      if (!m || !m->delim || static_cast<std::uint8_t>(*m->delim) >= 3) continue;
      for (Delim f : fences) middle = middle || f == *m->delim;
    }
  }
  // With such a \middle the whole text goes inside lr(); without one, the fences stand directly
  // against the body. A missing fence adds nothing.
  std::string out = middle ? "lr(" : "";
  out += open_text;
  out += *body;
  out += close_text;
  if (middle) out += ")";
  return out;
}

std::optional<std::string> brace_str(bool display, bool under, bool bracket, const Atoms& atoms,
                                     const Atom& atom) {
  auto b = lowered(display, atoms);
  if (!b) return std::nullopt;
  std::string name = std::string(under ? "under" : "over") + (bracket ? "bracket" : "brace");
  // The script on the brace's own side is its label: the subscript of an under brace, the
  // superscript of an over brace.
  const std::optional<Atoms>& label = under ? atom.sub : atom.sup;
  const std::optional<Atoms>& other = under ? atom.sup : atom.sub;
  // The label becomes the second argument only when it is the sole script: underbrace(a b, n).
  // With a superscript 2 as well, both are attached as ordinary scripts: underbrace(a b)_n^2.
  if (label && !other) {
    auto l = lowered(display, *label);
    if (!l) return std::nullopt;
    return name + "(" + *b + ", " + *l + ")";
  }
  std::string out = name + "(" + *b + ")";
  if (atom.sub) {
    auto s = lowered(display, *atom.sub);
    if (!s) return std::nullopt;
    out += "_" + wrap_script(atom.sub->size(), std::move(*s));
  }
  if (atom.sup) {
    auto s = lowered(display, *atom.sup);
    if (!s) return std::nullopt;
    out += "^" + wrap_script(atom.sup->size(), std::move(*s));
  }
  return out;
}

std::optional<std::string> stack_str(bool display, bool under, const Atoms& annotation, const Atoms& base) {
  auto b = lowered(display, base);
  if (!b) return std::nullopt;
  auto a = lowered(display, annotation);
  if (!a) return std::nullopt;
  // Stricter than `wrap_script`: an annotation of several atoms gets parentheses even when it is
  // all digits. An empty annotation becomes ().
  bool bare = annotation.size() == 1 && is_atomic_script(*a) && !is_lone_ascii_symbol(*a);
  return *b + (under ? "_" : "^") + (bare ? *a : "(" + *a + ")");
}

// The order matters: texts that can't be negated are refused first, then a ready-made Typst name
// for the negated relation is preferred, and only then is a stroke added to the glyph.
std::optional<std::string> negated_str(std::string_view text) {
  if (symbols::is_unnegatable(text)) return std::nullopt;
  if (auto name = symbols::negated_relation_typst(text)) return std::string(*name);
  if (text.empty()) return std::nullopt;
  auto d = uc::decode(text, 0);
  // True when the text is exactly one character. Longer texts are looked up by name further down.
  if (d.length == text.size()) {
    char32_t c = d.code_point;
    if (c >= '0' && c <= '9') return std::string(text) + "\u0338";
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (c >= 0xAA && (uc::is_alphabetic(c) || uc::is_numeric(c)));
    // Letters and brackets are struck inside quoted text; digits and the four relation signs take
    // the stroke directly. Any other single character has no result.
    if (letter || c == '(' || c == ')' || c == '[' || c == ']' || c == '|') return quoted_negation(text);
    if (c == ':' || c == '<' || c == '=' || c == '>') return std::string(text) + "\u0338";
    return std::nullopt;
  }
  // Greek names are tried before the symbol table. From that table relations take a direct stroke
  // and italic symbols the quoted one; the rest have no negated form.
  if (auto g = symbols::greek(text)) return quoted_negation(g->glyph);
  auto s = symbols::table::symbol(text);
  if (!s) return std::nullopt;
  if (s->cls == symbols::Class::Rel) return std::string(s->glyph) + "\u0338";
  if (s->italic) return quoted_negation(s->glyph);
  return std::nullopt;
}

std::optional<std::string> mod_str(bool display, std::uint8_t kind, const std::optional<Atoms>& argument) {
  // Kinds 0 and 2 don't use `argument`, so what follows them is written by the atoms after them.
  // Kinds 1 and 3 have no result without one.
  if (kind == 0) return std::string("med mod med");
  if (kind == 2) return std::string("#h(0em) mod med");
  if (!argument) return std::nullopt;
  auto a = lowered(display, *argument);
  if (!a) return std::nullopt;
  // \pmod{n} gives med\(mod med n\). The parentheses are escaped so that they print as characters.
  if (kind == 1) return "med\\(mod med " + *a + "\\)";
  return "med\\(" + *a + "\\)";
}

std::optional<std::string> ext_arrow_str(bool display, std::string_view name, const Atoms& above,
                                         const std::optional<Atoms>& below) {
  std::string out(name);
  // The text below is optional, but the one above is always written: an empty one gives ^(). With
  // a b below and f above, the arrow is followed by _(a b)^f.
  if (below) {
    auto b = lowered(display, *below);
    if (!b) return std::nullopt;
    out += "_" + wrap_script(below->size(), std::move(*b));
  }
  auto a = lowered(display, above);
  if (!a) return std::nullopt;
  return out + "^" + wrap_script(above.size(), std::move(*a));
}

std::string char_str(char32_t c) {
  switch (c) {
    case '\'': return "'";
    // Unescaped, these can act as syntax: a comma inside frac() or vec() would start a new
    // argument. The two-character escapes are also what `lower_list` recognizes when it leaves out
    // spaces.
    case '(': case ')': case ',': case '/': case ';': case '[': case ']': case '|':
      return "\\" + std::string(1, static_cast<char>(c));
    case '~': return "med";
    default: break;
  }
  // Consulted only after the fixed cases above, which therefore take precedence over a glyph name.
  // A character without a name is written as itself in UTF-8.
  const auto& glyphs = lookup::glyph_typst();
  if (auto it = glyphs.find(c); it != glyphs.end()) return std::string(it->second);
  return uc::encode(c);
}

}  // namespace velto_writers::math::typst::render
