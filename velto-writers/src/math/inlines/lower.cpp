/*
 * Lowers parsed math atoms to document inlines. lower_styled is the way in and also the way back
 * for nested lists: lower_list renders each atom through render_atom and render_nucleus, and those
 * call lower_styled again for groups, scripts and arguments. Each rendered atom carries a spacing
 * class, which lower_list resolves against its neighbours before it inserts spaces and merges
 * text. An empty optional at any depth is passed up, so a formula is either lowered completely or
 * not at all.
 */
#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/math/inlines/inlines.hpp"
#include "velto-writers/src/math/parse/text.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

namespace velto_writers::math::inlines {

namespace {

namespace ast = velto_ast::ast;
namespace uc = velto_ast::unicode;
namespace body = parse::body;
using parse::Atom;
using parse::Atoms;
using parse::Delim;
using parse::ScriptKind;

constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

constexpr std::string_view kThreePerEm = "\u2004";
constexpr std::string_view kFourPerEm = "\u2005";
// Follows punctuation and function names. drop_trailing_function_space looks for this same string,
// so both uses must stay the same.
constexpr std::string_view kSixPerEm = "\u2006";

ast::Inline str(std::string_view text) { return ast::Str{std::string(text)}; }

// Must agree with the test of the same name in glyphs.cpp: render_char decides on emphasis with
// this one and takes the class from char_glyph, which uses the other.
bool is_letter_like(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xAA && uc::is_alphabetic(c));
}

bool no_scripts(const Atom& a) { return !a.sub && !a.sup && a.siblings.empty(); }

// A function name or the digits of a number, by style.
Inlines text_by_style(std::string_view text, MathStyle style, Alphabet alphabet) {
  // Bold and italic styles fall to the default and yield plain text, because wrap_style adds the
  // markup later. Under Normal this leaves digits and function names upright while letters are
  // emphasised.
  switch (style) {
    case MathStyle::Monospace: return Inlines{ast::Code{{}, std::string(text)}};
    case MathStyle::Substituted: return Inlines{str(substitute_run(text, alphabet))};
    case MathStyle::BoldSubstituted: {
      Inlines inner{str(substitute_run(text, alphabet))};
      return Inlines{ast::Inline::Strong(std::move(inner))};
    }
    default: return Inlines{str(text)};
  }
}

// The first table that knows the name wins, in the order spacing, Greek, named function, symbol.
// Only symbols bring a class of their own; the others stay Ord. A name in none of the tables fails
// the whole formula.
std::optional<RenderedNucleus> render_command(const std::string& name, MathStyle style,
                                              Alphabet alphabet) {
  RenderedNucleus r;
  if (auto text = symbols::spacing(name)) {
    r.inlines.push_back(str(*text));
    return r;
  }
  if (auto g = symbols::greek(name)) {
    r.inlines = style_single_glyph(g->glyph, g->italic, style, alphabet);
    return r;
  }
  if (auto f = symbols::named_function(name)) {
    r.inlines = text_by_style(f->text, style, alphabet);
    r.limits_operator = f->limits;
    r.function_space = true;
    return r;
  }
  if (auto sym = symbols::table::symbol(name)) {
    r.inlines = style_single_glyph(sym->glyph, sym->italic, style, alphabet);
    r.cls = sym->cls;
    r.limits_operator = symbols::is_limit_operator(name);
    return r;
  }
  return std::nullopt;
}

struct DelimGlyphs {
  std::string_view open;
  std::string_view close;
};

// Indexed by the numeric value of Delim, so the rows must keep the order of that enum, and a new
// enumerator needs a row here. glyphs_of does no range check.
constexpr DelimGlyphs kDelimGlyphs[] = {
    {"(", ")"},           {"[", "]"},           {"{", "}"},           {"|", "|"},
    {"\u2225", "\u2225"}, {"\u2016", "\u2016"}, {"\u27E8", "\u27E9"}, {"\u230A", "\u230B"},
    {"\u2308", "\u2309"}, {"\u231C", "\u231C"}, {"\u231D", "\u231D"},
};

const DelimGlyphs& glyphs_of(Delim d) { return kDelimGlyphs[static_cast<std::size_t>(d)]; }

// An accent is drawn as a combining mark, which attaches to one character, so the argument must
// come down to a single letter without scripts.
std::optional<RenderedNucleus> render_accent(const body::Accent& a) {
  auto mark = symbols::accent(a.name);
  if (!mark || a.arg.size() != 1) return std::nullopt;
  const Atom* cur = &a.arg[0];
  // Steps through nested groups of exactly one atom, so {{x}} is accepted just as x is. A script
  // at any level ends the attempt.
  while (true) {
    if (!no_scripts(*cur)) return std::nullopt;
    auto* g = std::get_if<body::Group>(&cur->nucleus);
    if (!g) break;
    if (g->atoms.size() != 1) return std::nullopt;
    cur = &g->atoms[0];
  }
  bool letter = false;
  if (auto* c = std::get_if<body::Char>(&cur->nucleus)) {
    letter = is_letter_like(c->c);
  } else if (auto* cmd = std::get_if<body::Command>(&cur->nucleus)) {
    auto sym = symbols::table::symbol(cmd->name);
    letter = symbols::greek(cmd->name) || (sym && sym->italic);
  }
  if (!letter) return std::nullopt;
  // The argument is lowered whole, groups included, and gives the single Str or Emph that
  // append_combining needs. The surrounding style is not passed in; render_atom wraps bold or
  // italic around the result afterwards.
  auto lowered = lower_styled(a.arg, MathStyle::Normal, Alphabet::DoubleStruck);
  if (!lowered) return std::nullopt;
  auto marked = append_combining(*lowered, *mark);
  if (!marked) return std::nullopt;
  RenderedNucleus r;
  r.inlines = std::move(*marked);
  return r;
}

std::optional<RenderedNucleus> render_styled(const body::Styled& s, MathStyle style, Alphabet alphabet) {
  struct Row {
    std::string_view name;
    MathStyle style;
    // Empty means that the command keeps the alphabet of its surroundings.
    std::optional<Alphabet> alphabet;
  };
  static constexpr Row kRows[] = {
      {"bm", MathStyle::Bold, {}},           {"pmb", MathStyle::Bold, {}},
      {"symbf", MathStyle::Bold, {}},        {"mathbf", MathStyle::Bold, {}},
      {"mathbfup", MathStyle::Bold, {}},     {"boldsymbol", MathStyle::Bold, {}},
      {"mathbfsfup", MathStyle::Bold, {}},   {"mathit", MathStyle::Italic, {}},
      {"mathsfit", MathStyle::Italic, {}},   {"mathbfit", MathStyle::BoldItalic, {}},
      {"mathbfsfit", MathStyle::BoldItalic, {}}, {"mathrm", MathStyle::Upright, {}},
      {"mathsf", MathStyle::Upright, {}},    {"mathup", MathStyle::Upright, {}},
      {"mathsfup", MathStyle::Upright, {}},  {"mathtt", MathStyle::Monospace, {}},
      {"mathbb", MathStyle::Substituted, Alphabet::DoubleStruck},
      {"mathds", MathStyle::Substituted, Alphabet::DoubleStruck},
      {"mathcal", MathStyle::Substituted, Alphabet::Script},
      {"mathscr", MathStyle::Substituted, Alphabet::Script},
      {"mathfrak", MathStyle::Substituted, Alphabet::Fraktur},
      {"mathbfcal", MathStyle::BoldSubstituted, Alphabet::BoldScript},
      {"mathbfscr", MathStyle::BoldSubstituted, Alphabet::BoldScript},
      {"mathbffrak", MathStyle::BoldSubstituted, Alphabet::BoldFraktur},
  };
  for (const auto& row : kRows) {
    // The result has class Ord whatever the argument holds, so a relation inside a font command
    // gets no relation spacing from the outer list.
    if (row.name == s.name) return styled(s.arg, row.style, row.alphabet.value_or(alphabet));
  }
  struct ClassRow {
    std::string_view name;
    Class cls;
  };
  static constexpr ClassRow kClasses[] = {
      {"mathord", Class::Ord},     {"mathbin", Class::Bin},     {"mathrel", Class::Rel},
      {"mathopen", Class::Open},   {"mathclose", Class::Close}, {"mathpunct", Class::Punct},
  };
  for (const auto& row : kClasses) {
    if (row.name == s.name) return math_class_wrapper(s.arg, row.cls);
  }
  // Text has no colour here: a coloured argument is a group, as in TeX.
  if (s.name.starts_with(parse::kColourPrefix)) return math_class_wrapper(s.arg, Class::Ord);
  if (s.name == "mathop") {
    auto inner = upright_inner(s.arg);
    if (!inner) return std::nullopt;
    RenderedNucleus r;
    r.inlines = flatten_emph(std::move(*inner));
    r.cls = Class::Op;
    // An argument of several atoms is treated like a function name, with a thin space after it and
    // limit behaviour. A single atom gets only the Op class.
    if (s.arg.size() != 1) {
      r.limits_operator = true;
      r.function_space = true;
    }
    return r;
  }
  return std::nullopt;
}

std::optional<RenderedNucleus> render_text(const body::Text& t) {
  RenderedNucleus r;
  for (const auto& p : t.pieces) {
    if (auto* run = std::get_if<parse::piece::Text>(&p)) {
      if (t.name == "textbf") {
        r.inlines.push_back(ast::Inline::Strong(Inlines{str(run->text)}));
      } else if (t.name == "textit") {
        r.inlines.push_back(ast::Inline::Emph(Inlines{str(run->text)}));
      } else if (t.name == "texttt") {
        r.inlines.push_back(ast::Code{{}, run->text});
      } else {
        r.inlines.push_back(str(run->text));
      }
    } else if (auto* sp = std::get_if<parse::piece::Space>(&p)) {
      r.inlines.push_back(str(parse::text::space_text(sp->width)));
    } else if (auto* m = std::get_if<parse::piece::Math>(&p)) {
      // Math inside text starts afresh in the Normal style; neither the text command nor the
      // surrounding math style reaches its letters directly.
      auto lowered = lower_styled(m->atoms, MathStyle::Normal, Alphabet::DoubleStruck);
      if (!lowered) return std::nullopt;
      std::move(lowered->begin(), lowered->end(), std::back_inserter(r.inlines));
    }
  }
  // Only these two names behave like function names; other text commands get no space after them.
  r.function_space = t.name == "operatorname" || t.name == "operatorname*";
  return r;
}

std::optional<RenderedNucleus> render_mod(const body::Mod& m) {
  static constexpr std::string_view kTexts[] = {
      "\u00A0mod\u2006\u00A0", "\u00A0(mod\u2006\u00A0", "\u2000mod\u2006\u00A0", "\u00A0(",
  };
  // The mask keeps the index within the four prefixes. Only forms 1 and 3 open a parenthesis,
  // while the closing one below depends on the argument alone, so the parser has to pair them.
  Inlines list{str(kTexts[m.form & 3])};
  if (m.arg) {
    auto lowered = lower_styled(*m.arg, MathStyle::Normal, Alphabet::DoubleStruck);
    if (!lowered) return std::nullopt;
    std::move(lowered->begin(), lowered->end(), std::back_inserter(list));
    list.push_back(str(")"));
  }
  RenderedNucleus r;
  r.inlines = merge_adjacent_str(std::move(list));
  return r;
}

// A ready-made negated glyph is preferred. Otherwise the base is struck through with a combining
// mark, which has to come after the base text.
std::optional<RenderedNucleus> render_not(const body::Not& n) {
  if (symbols::is_unnegatable(n.text)) return std::nullopt;
  RenderedNucleus r;
  if (auto glyph = symbols::negated_relation(n.text)) {
    r.inlines.push_back(str(*glyph));
    r.cls = Class::Rel;
    return r;
  }
  auto base = negated_base(n.text);
  if (!base) return std::nullopt;
  std::string text = base->text;
  uc::append_utf8(text, 0x0338);
  switch (base->kind) {
    case NegatedBaseKind::Operator:
      r.inlines.push_back(str(text));
      r.cls = Class::Rel;
      break;
    // The class stays Ord here and for numbers, so only negated relations get spacing around them.
    case NegatedBaseKind::Identifier: r.inlines = italic(text); break;
    case NegatedBaseKind::Number: r.inlines.push_back(str(text)); break;
  }
  return r;
}

// Up to four primes fit in one glyph. Beyond that, the rest moves into a superscript: 6 gives the
// fourfold mark followed by a superscript with prime_text(2), the double prime.
Inlines primes_inlines(unsigned n) {
  if (n <= 4) return Inlines{str(prime_text(n))};
  Inlines inner{str(prime_text(n - 4))};
  return Inlines{str("\u2057"), ast::Inline::Superscript(std::move(inner))};
}

// Letters may arrive already emphasised, so inner emphasis is removed before the wrapper goes on.
// In Italic, x comes in as Emph(x), is stripped to x and ends with one Emph instead of two.
Inlines wrap_style(Inlines x, MathStyle style) {
  switch (style) {
    case MathStyle::Bold: return Inlines{ast::Inline::Strong(strip_italic(std::move(x)))};
    case MathStyle::Italic: return Inlines{ast::Inline::Emph(strip_italic(std::move(x)))};
    case MathStyle::BoldItalic: {
      Inlines inner{ast::Inline::Emph(strip_italic(std::move(x)))};
      return Inlines{ast::Inline::Strong(std::move(inner))};
    }
    default: return x;
  }
}

// Tells whether a script consists of one bare function name, in which case the thin space after
// the name would be left hanging at the end of the script.
bool is_function_item(const Atoms& atoms) {
  if (atoms.size() != 1 || !no_scripts(atoms[0])) return false;
  const auto& n = atoms[0].nucleus;
  if (auto* t = std::get_if<body::Text>(&n)) return t->name == "operatorname" || t->name == "operatorname*";
  if (auto* c = std::get_if<body::Command>(&n)) return symbols::named_function(c->name).has_value();
  return false;
}

// The space may be merged into the name or stand alone. Plain "min" plus the space is one Str that
// shrinks to "min"; after a Code or Strong name the space is its own Str, becomes empty and is
// removed.
void drop_trailing_function_space(Inlines& list) {
  if (list.empty()) return;
  auto* s = std::get_if<ast::Str>(&list.back());
  if (!s || !s->text.ends_with(kSixPerEm)) return;
  s->text.resize(s->text.size() - kSixPerEm.size());
  if (s->text.empty()) list.pop_back();
}

struct Rendered {
  Inlines inlines;
  // True for a bare '~' or a spacing command. Operators, relations and punctuation directly before
  // such an atom lose their own spacing.
  bool is_space;
  Class cls;
};

// Builds an atom in a fixed order: nucleus, style wrapper, then scripts or the function space. The
// wrapper covers only the nucleus, since each script is lowered with the same style and gets its
// own.
std::optional<Rendered> render_atom(const Atom& atom, MathStyle style, Alphabet alphabet) {
  auto r = render_nucleus(atom.nucleus, style, alphabet);
  if (!r) return std::nullopt;
  bool is_space = false;
  // A space that carries scripts is no longer treated as a space by its neighbours.
  if (no_scripts(atom)) {
    if (auto* c = std::get_if<body::Char>(&atom.nucleus)) {
      is_space = c->c == '~';
    } else if (auto* cmd = std::get_if<body::Command>(&atom.nucleus)) {
      is_space = symbols::spacing(cmd->name).has_value();
    }
  }
  // The script runs are flattened into one list in source order, and the scripts are emitted in
  // that order below.
  std::vector<parse::RunScript> items;
  for (auto& run : atom.script_runs()) {
    items.insert(items.end(), run.scripts.begin(), run.scripts.end());
  }
  bool has_sub = std::any_of(items.begin(), items.end(), [](auto& i) { return i.kind == ScriptKind::Sub; });
  bool has_sup = std::any_of(items.begin(), items.end(), [](auto& i) { return i.kind == ScriptKind::Sup; });
  // Limits above and below have no linear form, so an explicit request for them fails as soon as
  // there is any script.
  if (atom.limits == parse::kLimitsOn && !items.empty()) return std::nullopt;
  // Without an explicit setting, one script on a limit operator is still written as an ordinary
  // sub- or superscript. The character U+2211 with both a lower and an upper script gives nothing.
  if (atom.limits == parse::kLimitsUnset && r->limits_operator && has_sub && has_sup) return std::nullopt;
  Inlines out = wrap_style(std::move(r->inlines), style);
  Class cls = r->cls;
  if (!items.empty()) {
    for (const auto& item : items) {
      const Atoms& atoms = *item.atoms;
      Inlines list;
      // A script made only of primes becomes plain prime text. Lowering it through primes_inlines
      // would nest another superscript inside this one for more than four primes.
      const body::Primes* primes =
          atoms.size() == 1 && no_scripts(atoms[0]) ? std::get_if<body::Primes>(&atoms[0].nucleus) : nullptr;
      if (primes) {
        list.push_back(str(prime_text(primes->count)));
      } else {
        auto lowered = lower_styled(atoms, style, alphabet);
        if (!lowered) return std::nullopt;
        list = std::move(*lowered);
        if (is_function_item(atoms)) drop_trailing_function_space(list);
      }
      out.push_back(item.kind == ScriptKind::Sup ? ast::Inline::Superscript(std::move(list))
                                                 : ast::Inline::Subscript(std::move(list)));
    }
    // Op makes a following binary operator ordinary. After scripts that must not happen, so in a
    // scripted sum followed by "+ 1" the plus keeps its spaces.
    if (cls == Class::Op) cls = Class::Ord;
  } else if (r->function_space) {
    // Added only when no scripts follow, otherwise the space would separate the name from its
    // scripts.
    out.push_back(str(kSixPerEm));
  }
  return Rendered{std::move(out), is_space, cls};
}

// Spacing needs both neighbours, so all atoms are rendered first. Their classes are then adjusted
// in two passes, and only after that are the inlines joined.
std::optional<Inlines> lower_list(const Atoms& atoms, MathStyle style, Alphabet alphabet) {
  std::vector<Rendered> rendered;
  rendered.reserve(atoms.size());
  for (const Atom& a : atoms) {
    auto r = render_atom(a, style, alphabet);
    if (!r) return std::nullopt;
    rendered.push_back(std::move(*r));
  }
  std::size_t n = rendered.size();
  std::vector<Class> e(n);
  auto space_at = [&](std::size_t i) { return i < n && rendered[i].is_space; };
  // After one of these classes a binary operator has no left operand and counts as a sign. In
  // "a=-b" the minus follows a relation, becomes Ord and gets no space, while the equals sign
  // keeps its own.
  auto binds = [](Class c) {
    return c == Class::Bin || c == Class::Rel || c == Class::Open || c == Class::Punct || c == Class::Op;
  };
  // Runs from left to right and compares with e[i - 1], the class already adjusted, not the
  // original one. In "a+-b" the plus stays Bin, so the minus after it becomes Ord.
  for (std::size_t i = 0; i < n; ++i) {
    Class c = rendered[i].cls;
    if (n == 1) {
      e[i] = c == Class::Bin ? Class::Ord : c;
    } else if (i == 0) {
      // A binary operator at the start is a sign, as in "-x", and gets no spaces.
      if (c == Class::Bin || ((c == Class::Rel || c == Class::Punct) && space_at(1))) c = Class::Ord;
      e[i] = c;
    } else if (i + 1 < n) {
      if (c == Class::Bin && (space_at(i + 1) || binds(e[i - 1]))) c = Class::Ord;
      else if (c == Class::Rel && space_at(i + 1)) c = Class::Ord;
      else if (c == Class::Punct && (e[i - 1] == Class::Op || space_at(i + 1))) c = Class::Ord;
      e[i] = c;
    } else {
      // The last atom has no right neighbour, so only the class before it matters.
      if (c == Class::Bin && binds(e[i - 1])) c = Class::Ord;
      else if (c == Class::Punct && e[i - 1] == Class::Op) c = Class::Ord;
      e[i] = c;
    }
  }
  // Handles binary operators without a right operand, such as the plus in "(a+)". It needs a
  // second pass because e[i + 1] is not known while the first one is at i. Only Bin entries
  // change, so the classes tested on the right are already final.
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (e[i] == Class::Bin &&
        (e[i + 1] == Class::Rel || e[i + 1] == Class::Close || e[i + 1] == Class::Punct)) {
      e[i] = Class::Ord;
    }
  }
  Inlines joined;
  for (std::size_t i = 0; i < n; ++i) {
    bool next = i + 1 < n;
    std::string_view space;
    // Spaces go on both sides of the atom, but the last atom in a list gets none. Thus "a+b" has a
    // four-per-em space on each side of the plus, and "a=b" has three-per-em spaces.
    if (next && e[i] == Class::Bin) space = kFourPerEm;
    if (next && e[i] == Class::Rel) space = kThreePerEm;
    if (!space.empty()) joined.push_back(str(space));
    std::move(rendered[i].inlines.begin(), rendered[i].inlines.end(), std::back_inserter(joined));
    if (!space.empty()) joined.push_back(str(space));
    // In "a,b" the comma is followed by a thin space. There is none between two punctuation marks,
    // nor when the mark comes right after an opening delimiter or another mark.
    if (next && e[i] == Class::Punct && e[i + 1] != Class::Punct &&
        (i == 0 || (e[i - 1] != Class::Open && e[i - 1] != Class::Punct))) {
      joined.push_back(str(kSixPerEm));
    }
  }
  // Joins an operator with the spaces around it, so "a+b" ends as three inlines: emphasised a, one
  // text run, emphasised b.
  return merge_adjacent_str(std::move(joined));
}

}  // namespace

// Code that lowers a nested list must call this and not lower_list, or it would bypass the stack
// growth.
std::optional<Inlines> lower_styled(const Atoms& atoms, MathStyle style, Alphabet alphabet) {
  // Script chains nest the tree deeper than the parser's group limit, so
  // deep formulas continue on a fresh stack segment.
  return velto_core::stack::maybe_grow(kRedZone, kSegment,
                                       [&] { return lower_list(atoms, style, alphabet); });
}

RenderedNucleus render_char(char32_t c, MathStyle style, Alphabet alphabet) {
  bool letter = is_letter_like(c);
  RenderedNucleus r;
  // Substituted letters and digits skip char_glyph and keep class Ord. Other characters go on
  // below, so an operator within a substituted style still has its class and spacing. The
  // dereference relies on style_glyph covering both of these styles.
  if ((letter || (c >= '0' && c <= '9')) &&
      (style == MathStyle::Substituted || style == MathStyle::BoldSubstituted)) {
    r.inlines = *style_glyph(c, style, alphabet);
    return r;
  }
  Glyph g = char_glyph(c);
  if (style == MathStyle::Monospace) {
    // Uses the text from char_glyph, so a hyphen appears as the minus sign in monospace too.
    r.inlines.push_back(ast::Code{{}, g.text});
  } else if (letter && (style == MathStyle::Normal || style == MathStyle::Italic ||
                        style == MathStyle::BoldItalic)) {
    r.inlines = italic(g.text);
  } else {
    // Letters in Bold or Upright arrive here as plain text; for Bold, wrap_style adds Strong
    // afterwards.
    r.inlines.push_back(str(g.text));
  }
  r.cls = g.cls;
  r.limits_operator = g.limits;
  return r;
}

// Picks the rendering by the type of the nucleus at compile time. Scripts are not seen here;
// render_atom adds them. A type without a branch ends in the final else and makes the formula
// fail.
std::optional<RenderedNucleus> render_nucleus(const parse::Body& nucleus, MathStyle style,
                                              Alphabet alphabet) {
  return std::visit(
      [&](const auto& n) -> std::optional<RenderedNucleus> {
        using N = std::decay_t<decltype(n)>;
        RenderedNucleus r;
        if constexpr (std::is_same_v<N, body::Command>) {
          return render_command(n.name, style, alphabet);
        } else if constexpr (std::is_same_v<N, body::Char>) {
          if (n.c == '#' || n.c == '%' || n.c == '&') return std::nullopt;
          return render_char(n.c, style, alphabet);
        } else if constexpr (std::is_same_v<N, body::ColonEquals>) {
          r.inlines.push_back(str(":="));
          r.cls = Class::Rel;
          return r;
        } else if constexpr (std::is_same_v<N, body::Number>) {
          r.inlines = text_by_style(n.text, style, alphabet);
          return r;
        } else if constexpr (std::is_same_v<N, body::EmptyBase> || std::is_same_v<N, body::EmptyGroup> ||
                             std::is_same_v<N, body::Label>) {
          // An empty result is a success, not a failure. The atom still takes a place in the list
          // with class Ord, so a plus after an empty group counts as binary and keeps its spaces.
          return r;
        } else if constexpr (std::is_same_v<N, body::Primes>) {
          r.inlines = primes_inlines(n.count);
          return r;
        } else if constexpr (std::is_same_v<N, body::Group>) {
          // The group's inner classes stay inside it; to the outer list the group is one Ord item.
          auto lowered = lower_styled(n.atoms, style, alphabet);
          if (!lowered) return std::nullopt;
          r.inlines = std::move(*lowered);
          return r;
        } else if constexpr (std::is_same_v<N, body::Accent>) {
          return render_accent(n);
        } else if constexpr (std::is_same_v<N, body::Styled>) {
          return render_styled(n, style, alphabet);
        } else if constexpr (std::is_same_v<N, body::Text>) {
          return render_text(n);
        } else if constexpr (std::is_same_v<N, body::Fenced>) {
          Inlines list;
          if (n.left) list.push_back(str(glyphs_of(*n.left).open));
          // The body is always lowered as Normal. An outer bold or italic is still applied, since
          // render_atom wraps the whole nucleus with its delimiters.
          auto inner = lower_styled(n.body, MathStyle::Normal, alphabet);
          if (!inner) return std::nullopt;
          std::move(inner->begin(), inner->end(), std::back_inserter(list));
          if (n.right) list.push_back(str(glyphs_of(*n.right).close));
          // The delimiters stand outside the body's list, so they take no part in its spacing.
          // Merging only joins them with adjacent text.
          r.inlines = merge_adjacent_str(std::move(list));
          return r;
        } else if constexpr (std::is_same_v<N, body::Middle>) {
          if (!n.delim) {
            r.inlines.push_back(str(""));
          } else {
            r.inlines.push_back(str(n.opening ? glyphs_of(*n.delim).open : glyphs_of(*n.delim).close));
          }
          return r;
        } else if constexpr (std::is_same_v<N, body::Mod>) {
          return render_mod(n);
        } else if constexpr (std::is_same_v<N, body::Not>) {
          return render_not(n);
        } else if constexpr (std::is_same_v<N, body::BigDelim>) {
          // Only the inlines are taken over. The class and the limits flag of the inner nucleus
          // are dropped, so an enlarged delimiter is spaced as Ord.
          auto inner = render_nucleus(n.atom->nucleus, MathStyle::Normal, alphabet);
          if (!inner) return std::nullopt;
          r.inlines = std::move(inner->inlines);
          return r;
        } else {
          // Fractions, roots, binomials, matrices, braces, stacks, grids,
          // extensible arrows and negated groups have no linear text form.
          return std::nullopt;
        }
      },
      nucleus);
}

std::optional<RenderedNucleus> styled(const Atoms& atoms, MathStyle style, Alphabet alphabet) {
  auto lowered = lower_styled(atoms, style, alphabet);
  if (!lowered) return std::nullopt;
  RenderedNucleus r;
  r.inlines = std::move(*lowered);
  return r;
}

// The forced class takes effect in the list that holds the command: \mathrel{x} gives an upright x
// with relation spaces around it. Operators inside an argument of several atoms still get their
// own spacing from lower_styled.
std::optional<RenderedNucleus> math_class_wrapper(const Atoms& atoms, Class cls) {
  RenderedNucleus r;
  if (atoms.size() == 1) {
    auto inner = upright_inner(atoms);
    if (!inner) return std::nullopt;
    r.inlines = flatten_emph(std::move(*inner));
  } else {
    auto lowered = lower_styled(atoms, MathStyle::Normal, Alphabet::DoubleStruck);
    if (!lowered) return std::nullopt;
    r.inlines = std::move(*lowered);
  }
  r.cls = cls;
  return r;
}

// Builds text without emphasis and without spacing between atoms. It accepts only characters,
// numbers, Greek letters, symbols and groups of these; named functions, spacing commands and atoms
// with scripts give nothing.
std::optional<Inlines> upright_inner(const Atoms& atoms) {
  Inlines out;
  for (const Atom& a : atoms) {
    if (a.sub || a.sup) return std::nullopt;
    if (auto* cmd = std::get_if<body::Command>(&a.nucleus)) {
      if (auto g = symbols::greek(cmd->name)) {
        out.push_back(str(g->glyph));
      } else if (auto sym = symbols::table::symbol(cmd->name)) {
        out.push_back(str(sym->glyph));
      } else {
        return std::nullopt;
      }
    } else if (auto* c = std::get_if<body::Char>(&a.nucleus)) {
      out.push_back(str(uc::encode(c->c)));
    } else if (auto* num = std::get_if<body::Number>(&a.nucleus)) {
      out.push_back(str(num->text));
    } else if (auto* g = std::get_if<body::Group>(&a.nucleus)) {
      auto inner = upright_inner(g->atoms);
      if (!inner) return std::nullopt;
      // The group's content is added to the same flat list, so nesting leaves no trace in the
      // output.
      std::move(inner->begin(), inner->end(), std::back_inserter(out));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace velto_writers::math::inlines
