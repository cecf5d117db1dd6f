/*
 * Turns a TeX math string into Typst math text plus an optional label. The parsed atom list goes
 * through `lower_with` to `lower_list`, which asks `piece` for each atom's text and decides where
 * spaces go; `piece` takes the base from `nucleus_str` and adds primes and scripts. Structured
 * kinds are handed to the `render` and `styled` functions, which lower their inner lists through
 * `lower_with` again, so the walk is recursive. An atom without a Typst form gives no result, and
 * that normally travels up until the whole formula has none. The walk only reads the atom tree and
 * keeps no state between calls.
 */
#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/math/math.hpp"
#include "velto-writers/src/math/parse/parse.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/typst/lookup.hpp"
#include "velto-writers/src/math/typst/render.hpp"
#include "velto-writers/src/math/typst/styled.hpp"
#include "velto-writers/src/math/typst/typst.hpp"

namespace velto_writers::math {

std::optional<std::pair<std::string, std::optional<std::string>>> to_typst_labeled(std::string_view tex,
                                                                                  bool display) {
  auto atoms = parse::parse(tex);
  if (!atoms) return std::nullopt;
  // A lone \bmod has no operands to stand between.
  if (atoms->size() == 1 && (*atoms)[0].bare()) {
    // Form 0 without an argument is the \bmod case. The check applies only when it is the whole
    // formula, as in a longer list `mod_str` writes it between its neighbours.
    auto* m = std::get_if<parse::body::Mod>(&(*atoms)[0].nucleus);
    if (m && m->form == 0 && !m->arg) return std::nullopt;
  }
  return typst::lower_labeled(*atoms, display);
}

}  // namespace velto_writers::math

namespace velto_writers::math::typst {

namespace body = parse::body;

namespace {

// One round from `lower_list` through `piece`, `nucleus_str` and the render functions has to fit
// in the red zone, because `lower_with` is the only place in this walk that looks at the remaining
// stack.
constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

// The characters whose backslash escapes `lower_list` may join to their neighbours without a
// space.
constexpr std::string_view kEscapeSet = "#$(),/;[\\]_{|}";

bool in_escape_set(char c) { return c != '\0' && kEscapeSet.find(c) != std::string_view::npos; }

// The ranges are the ASCII punctuation around the digits and letters. The full stop is left out,
// so `stack_str` writes a lone one as a script without parentheses.
bool is_lone_ascii_punct(char c) {
  return c != '.' && ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                      (c >= 0x7B && c <= 0x7E));
}

// A superscript of one bare prime: its apostrophe count, else 0.
std::size_t prime_script(const Atoms& script) {
  if (script.size() != 1 || !script[0].bare()) return 0;
  if (const auto* p = std::get_if<body::Primes>(&script[0].nucleus)) return p->count;
  // The command form counts as one apostrophe, so x^\prime comes out as x'.
  if (const auto* c = std::get_if<body::Command>(&script[0].nucleus)) return c->name == "prime" ? 1 : 0;
  return 0;
}

// True when scripts belong above and below the base. `piece` then keeps primes out of the
// apostrophe form: a display sum with one prime as its superscript ends in ^('), while inline it
// ends in a plain apostrophe.
bool takes_limits(const Body& nucleus, bool display) {
  if (!display) return false;
  if (const auto* c = std::get_if<body::Char>(&nucleus)) {
    // The product, coproduct and sum signs, then the large and, or, intersection and union, then
    // the large square intersection and union.
    char32_t v = c->c;
    return (v >= 0x220F && v <= 0x2211) || (v >= 0x22C0 && v <= 0x22C3) || (v >= 0x2A05 && v <= 0x2A06);
  }
  if (const auto* c = std::get_if<body::Command>(&nucleus)) {
    if (symbols::is_limit_operator(c->name)) return true;
    auto f = symbols::named_function(c->name);
    return f && f->limits;
  }
  return false;
}

// The base text of step 3; no result when the nucleus has none.
std::optional<std::string> base_text(bool display, const Atom& atom) {
  // The empty base and the empty group must be caught here, since `nucleus_str` has no result for
  // either.
  if (std::holds_alternative<body::EmptyBase>(atom.nucleus)) return std::string("\"\"");
  if (const auto* p = std::get_if<body::Primes>(&atom.nucleus)) return std::string(p->count, '\'');
  if (std::holds_alternative<body::EmptyGroup>(atom.nucleus)) {
    // Scripts need something to attach to, so a scripted empty group becomes a zero-width space;
    // without scripts it shows nothing.
    bool scripted = atom.sub || atom.sup || !atom.siblings.empty();
    return std::string(scripted ? "zws" : "");
  }
  return nucleus_str(display, atom.nucleus);
}

// The piece of one atom, its scripts included.
std::optional<std::string> piece(bool display, const Atom& atom) {
  // A brace takes its own scripts, because one of them may become the label argument of the Typst
  // call, so the script loop below must not write them again.
  if (const auto* brace = std::get_if<body::Brace>(&atom.nucleus)) {
    return render::brace_str(display, brace->under, brace->bracket, brace->arg, atom);
  }
  auto out = base_text(display, atom);
  if (!out) return std::nullopt;
  bool limits = takes_limits(atom.nucleus, display);
  bool primes = false;
  // Primes go directly behind the base, before any subscript: base x with subscript 1 and one
  // prime gives x'_1. The flag tells the loop below that they are already written.
  if (!limits && atom.sup) {
    if (std::size_t n = prime_script(*atom.sup)) {
      out->append(n, '\'');
      primes = true;
    }
  }
  for (const parse::ScriptRun& run : atom.script_runs()) {
    // A run that starts on a fresh base gets an empty text to hold its scripts, so they don't
    // attach to the previous base.
    if (run.fresh_base) *out += " \"\"";
    bool sub_seen = false, sup_seen = false;
    bool skipping = primes && !run.fresh_base;
    for (const parse::RunScript& script : run.scripts) {
      bool sup = script.kind == parse::ScriptKind::Sup;
      std::size_t n = sup ? prime_script(*script.atoms) : 0;
      // These primes already stand behind the base. They still count as a superscript, so a
      // following ^2 in the same run starts on a new empty base: x' ""^2.
      if (skipping && n > 0) {
        sup_seen = true;
        continue;
      }
      if (sup) skipping = false;
      if (!limits && n > 0) {
        out->append(n, '\'');
        sup_seen = true;
        continue;
      }
      bool& seen = sup ? sup_seen : sub_seen;
      // One base holds one script of each kind. Superscripts a and b on x give x^a ""^b, and both
      // flags are cleared because the new empty base has no scripts yet.
      if (seen) {
        *out += " \"\"";
        sub_seen = sup_seen = false;
      }
      *out += sup ? '^' : '_';
      // The script's text is wrapped by its atom count as well as its content, so `wrap_script`
      // needs both.
      auto text = lower_with(display, *script.atoms, false);
      if (!text) return std::nullopt;
      *out += wrap_script(script.atoms->size(), std::move(*text));
      (sup ? sup_seen : sub_seen) = true;
    }
  }
  return out;
}

bool tight(std::string_view t) { return is_bare_tight(t) || is_scripted_tight(t); }

// Joins the pieces with single spaces except where two may touch. `loose` keeps the spaces around
// escaped punctuation; `delimited_str` asks for it in fenced bodies.
std::optional<std::string> lower_list(bool display, const Atoms& atoms, bool loose) {
  std::string out;
  bool first = true;
  bool prev_nonempty = false, prev_tight = false;
  for (const Atom& atom : atoms) {
    // A label prints nothing and must not add a space or change the state of the previous piece;
    // `lower_labeled` fetches it separately.
    if (std::holds_alternative<body::Label>(atom.nucleus)) continue;
    auto cur = piece(display, atom);
    if (!cur) return std::nullopt;
    if (!first) {
      // Pieces f, \(, x and \) give f\(x\), or f \( x \) when loose. A piece that starts with an
      // apostrophe is glued in both modes, so that it stays a prime of what precedes it. An empty
      // piece is never glued and still gets its space.
      bool glued = prev_nonempty && !cur->empty() &&
                   ((*cur)[0] == '\'' || (!loose && (prev_tight || tight(*cur))));
      if (!glued) out += ' ';
    }
    first = false;
    prev_nonempty = !cur->empty();
    prev_tight = tight(*cur);
    out += *cur;
  }
  return out;
}

// The tables are tried in order and the first match wins: spacing, Greek letters, function names,
// then the symbol map. A name found in none has no result, which fails the formula that holds it.
std::optional<std::string> command_str(std::string_view name) {
  struct Spacing {
    std::string_view name, typst;
  };
  static constexpr Spacing kSpacing[] = {
      {" ", "med"},      {":", "med"},        {">", "med"},           {",", "thin"},
      {";", "#h(0em)"},  {"!", "#h(-1em)"},   {"quad", "quad"},       {"qquad", "#h(2em)"},
      {"enspace", "#h(0em)"}, {"medspace", "space.med"},
  };
  for (const Spacing& s : kSpacing) {
    if (s.name == name) return std::string(s.typst);
  }
  const auto& greek = lookup::greek_typst_map();
  if (auto it = greek.find(name); it != greek.end()) return std::string(it->second);
  // Operators that Typst knows under the same name, so the name itself is the output.
  static constexpr std::string_view kFunctions[] = {
      "ln",  "lg",  "Pr",  "sin", "cos", "tan", "cot", "sec",  "csc",  "log",    "exp",    "deg",
      "dim", "hom", "ker", "arg", "lim", "max", "min", "sup",  "inf",  "det",    "gcd",    "sinh",
      "cosh", "tanh", "coth", "arcsin", "arccos", "arctan", "limsup", "liminf"};
  for (std::string_view f : kFunctions) {
    if (f == name) return std::string(name);
  }
  const auto& symbol = lookup::symbol_typst_map();
  if (auto it = symbol.find(name); it != symbol.end()) return std::string(it->second);
  return std::nullopt;
}

std::optional<std::string> accent_str(bool display, const body::Accent& a) {
  auto b = lower_with(display, a.arg, false);
  if (!b) return std::nullopt;
  auto func = styled::accent_func(a.name);
  // The two lines take the function form whatever they cover. Other accents take it only over text
  // without a space: x gives func(x), while x y falls through to accent(x y, mark).
  if (a.name == "overline" || a.name == "underline" || (func && is_single_token(*b))) {
    if (func) return std::string(*func) + "(" + *b + ")";
  }
  if (auto mark = styled::accent_mark(a.name)) {
    std::string out = "accent(" + *b + ", ";
    velto_ast::unicode::append_utf8(out, *mark);
    return out + ")";
  }
  return std::nullopt;
}

std::optional<std::string> big_delim_str(bool display, const body::BigDelim& big) {
  std::string scale = "#scale(x: " + std::to_string(big.scale) + "%, y: " + std::to_string(big.scale) + "%)[";
  // At most four apostrophes go inside the scaled content. A count of 6 puts four between the
  // brackets and two behind them.
  if (const auto* p = std::get_if<body::Primes>(&big.atom->nucleus); p && p->count > 4) {
    return scale + "'''']" + std::string(p->count - 4, '\'');
  }
  // Only the nucleus is lowered here, not the scripts of the inner atom. A nucleus without a text
  // fails the whole delimiter.
  auto t = nucleus_str(display, big.atom->nucleus);
  if (!t) return std::nullopt;
  return scale + *t + "]";
}

// Names rather than characters, because the result goes inside mid(). Paired delimiters choose
// their side by `opening`; the bars and corners have one name for both sides.
std::string_view middle_name(const body::Middle& m) {
  if (!m.delim) return "";
  using parse::Delim;
  switch (*m.delim) {
    case Delim::Paren: return m.opening ? "paren.l" : "paren.r";
    case Delim::Bracket: return m.opening ? "bracket.l" : "bracket.r";
    case Delim::Curly: return m.opening ? "brace.l" : "brace.r";
    case Delim::Bar: return "bar.v";
    case Delim::Parallel: return "parallel";
    case Delim::DoubleBar: return "bar.v.double";
    case Delim::Angle: return m.opening ? "chevron.l" : "chevron.r";
    case Delim::Floor: return m.opening ? "floor.l" : "floor.r";
    case Delim::Ceil: return m.opening ? "ceil.l" : "ceil.r";
    case Delim::UpperLeftCorner: return "corner.l.t";
    case Delim::UpperRightCorner: return "corner.r.t";
  }
  return "";
}

// Joins one lambda per nucleus kind into a single visitor. As none of them is generic, a new kind
// in the variant doesn't compile until it has its own case.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

// The label is formatted apart from the text, since the lowered text never contains it. It is
// searched for only once the text has succeeded.
std::optional<Labeled> lower_labeled(const Atoms& atoms, bool display) {
  auto text = lower_with(display, atoms, false);
  if (!text) return std::nullopt;
  std::optional<std::string> label;
  if (auto raw = first_label(atoms)) label = parse::format_label(*raw);
  return Labeled{std::move(*text), std::move(label)};
}

// Searches depth first in reading order, and the first label wins. It enters the cells of matrices
// and grids, but not groups, fractions or scripts.
std::optional<std::string> first_label(const Atoms& atoms) {
  for (const Atom& atom : atoms) {
    if (const auto* l = std::get_if<body::Label>(&atom.nucleus)) return l->text;
    const std::vector<parse::Row>* rows = nullptr;
    if (const auto* m = std::get_if<body::Matrix>(&atom.nucleus)) rows = &m->rows;
    if (const auto* g = std::get_if<body::Grid>(&atom.nucleus)) rows = &g->rows;
    if (!rows) continue;
    for (const parse::Row& row : *rows) {
      for (const Atoms& cell : row) {
        if (auto found = first_label(cell)) return found;
      }
    }
  }
  return std::nullopt;
}

// An empty list is a success with empty text, not a failure, so callers that need a visible
// argument test for emptiness themselves. `loose` applies to this list alone; nested lists get
// their own setting.
std::optional<std::string> lower_with(bool display, const Atoms& atoms, bool loose) {
  if (atoms.empty()) return std::string();
  // Scripts of scripts nest the atom tree deeper than groups do; the walk
  // continues on a fresh stack segment when the current one runs low.
  return velto_core::stack::maybe_grow(kRedZone, kSegment, [&] { return lower_list(display, atoms, loose); });
}

// Gives the text of a nucleus without its scripts, which `piece` adds.
std::optional<std::string> nucleus_str(bool display, const Body& nucleus) {
  using Out = std::optional<std::string>;
  auto lowered = [&](const Atoms& atoms) { return lower_with(display, atoms, false); };
  return std::visit(
      Overload{
          [&](const body::Command& c) -> Out { return command_str(c.name); },
          [&](const body::Char& c) -> Out {
            // Left bare, these are TeX's parameter, comment and alignment characters rather than
            // something to print, so they have no text.
            if (c.c == '#' || c.c == '%' || c.c == '&') return std::nullopt;
            return render::char_str(c.c);
          },
          [&](const body::ColonEquals&) -> Out { return std::string(":="); },
          [&](const body::Number& n) -> Out { return n.text; },
          [&](const body::EmptyBase&) -> Out { return std::nullopt; },
          [&](const body::Primes& p) -> Out { return std::string(p.count, '\''); },
          [&](const body::EmptyGroup&) -> Out { return std::nullopt; },
          [&](const body::Group& g) -> Out {
            auto t = lowered(g.atoms);
            if (!t) return std::nullopt;
            // A lone matrix or grid without scripts passes through as it is. The test must come
            // before the one for spaces, which would put parentheses around it.
            if (g.atoms.size() == 1 && !g.atoms[0].sub && !g.atoms[0].sup && g.atoms[0].siblings.empty() &&
                (std::holds_alternative<body::Matrix>(g.atoms[0].nucleus) ||
                 std::holds_alternative<body::Grid>(g.atoms[0].nucleus))) {
              return t;
            }
            // Parentheses keep several tokens together, so that a script on the group applies to
            // all of it: {ab}^2 gives (a b)^2, while {a}^2 gives a^2.
            if (t->empty() || t->find(' ') != std::string::npos) return "(" + *t + ")";
            return t;
          },
          [&](const body::Accent& a) -> Out { return accent_str(display, a); },
          [&](const body::Styled& s) -> Out { return styled::styled_str(display, s.name, s.arg); },
          [&](const body::Fraction& f) -> Out { return render::frac_str(display, f.num, f.den); },
          [&](const body::Sqrt& r) -> Out {
            auto radicand = lowered(r.radicand);
            if (!radicand) return std::nullopt;
            // An argument left empty is missing to Typst; the empty text is not.
            if (radicand->empty()) *radicand = "\"\"";
            if (!r.index) return "sqrt(" + *radicand + ")";
            // Typst takes the index first: \sqrt[3]{x} gives root(3, x).
            auto index = lowered(*r.index);
            if (!index) return std::nullopt;
            if (index->empty()) *index = "\"\"";
            return "root(" + *index + ", " + *radicand + ")";
          },
          [&](const body::Text& t) -> Out { return styled::text_str(display, t.name, t.pieces); },
          [&](const body::Binomial& b) -> Out {
            auto top = lowered(b.top);
            if (!top) return std::nullopt;
            auto bottom = lowered(b.bottom);
            if (!bottom) return std::nullopt;
            if (b.form == 1) return "{" + *top + " / " + *bottom + "}";
            if (b.form == 2) return "[" + *top + " / " + *bottom + "]";
            // A matrix of two rows without fences, the semicolon between them, so no fraction line
            // is drawn.
            if (b.form == 3) return "mat(delim: #none, " + *top + "; " + *bottom + ")";
            return "binom(" + *top + ", " + *bottom + ")";
          },
          [&](const body::Matrix& m) -> Out { return render::matrix_str(display, m.form, m.rows); },
          [&](const body::Fenced& f) -> Out { return render::delimited_str(display, f.left, f.right, f.body); },
          [&](const body::Middle& m) -> Out { return "mid(" + std::string(middle_name(m)) + ")"; },
          [&](const body::Mod& m) -> Out { return render::mod_str(display, m.form, m.arg); },
          [&](const body::Not& n) -> Out { return render::negated_str(n.text); },
          [&](const body::NotGroup& n) -> Out {
            auto t = lowered(n.atoms);
            if (!t) return std::nullopt;
            return "accent(" + *t + ", \u0338)";
          },
          [&](const body::BigDelim& b) -> Out { return big_delim_str(display, b); },
          [&](const body::Brace& b) -> Out {
            // `piece` sends braces with their scripts to `brace_str`. This form is for a caller
            // that has only the nucleus, such as `big_delim_str`, and writes no label.
            auto t = lowered(b.arg);
            if (!t) return std::nullopt;
            return std::string(b.under ? "under" : "over") + (b.bracket ? "bracket(" : "brace(") + *t + ")";
          },
          [&](const body::Stack& s) -> Out {
            return render::stack_str(display, s.under, s.annotation, s.base);
          },
          [&](const body::Grid& g) -> Out { return render::grid_str(display, g.form, g.rows); },
          [&](const body::ExtArrow& a) -> Out { return render::ext_arrow_str(display, a.arrow, a.above, a.below); },
          [&](const body::Label&) -> Out { return std::string(); },
      },
      nucleus);
}

// `count` is the number of atoms in the script, not of characters. One atom giving alpha stays
// bare, a lone + becomes (+), and x y becomes (x y). Digits with decimal points stay bare whatever
// the count, and an empty script becomes ().
std::string wrap_script(std::size_t count, std::string text) {
  bool digits = !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
  if ((count <= 1 && is_atomic_script(text) && !is_lone_ascii_symbol(text)) || digits) return text;
  return "(" + text + ")";
}

bool is_bare_tight(std::string_view t) { return t.size() == 2 && t[0] == '\\' && in_escape_set(t[1]); }

// An escape that already carries a prime or script, such as \)^2, also joins its neighbours, so
// f(x)^2 comes out as f\(x\)^2.
bool is_scripted_tight(std::string_view t) {
  return t.size() >= 3 && t[0] == '\\' && in_escape_set(t[1]) && (t[2] == '\'' || t[2] == '_' || t[2] == '^');
}

// Tests the finished Typst text rather than the atoms, so a single atom that gives sqrt(x) is not
// atomic, because of its parenthesis. Empty text is not atomic either.
bool is_atomic_script(std::string_view t) {
  if (t.empty()) return false;
  for (std::size_t at = 0; at < t.size();) {
    auto d = velto_ast::unicode::decode(t, at);
    // A decode of length zero still moves on by one byte, otherwise the loop would not end.
    at += d.length ? d.length : 1;
    char32_t c = d.code_point;
    if (velto_ast::unicode::is_white_space(c) || c == '^' || c == '_' || c == '\'' || c == '(' || c == '"') {
      return false;
    }
  }
  return true;
}

// Covers the plain and the escaped form, such as + and \(. Callers put such a script in
// parentheses.
bool is_lone_ascii_symbol(std::string_view t) {
  if (t.size() == 1) return is_lone_ascii_punct(t[0]);
  return t.size() == 2 && t[0] == '\\' && is_lone_ascii_punct(t[1]);
}

// Only a space splits tokens here, so sqrt(x) counts as one. Empty text counts as none, which
// sends an accent over nothing to the mark form.
bool is_single_token(std::string_view t) { return !t.empty() && t.find(' ') == std::string_view::npos; }

}  // namespace velto_writers::math::typst
