/*
 * Turns single characters and command names into the text of a run plus a GlyphKind, from which
 * leaf later chooses italic or upright type. Commands are looked up in the spacing table before
 * the symbol tables, and a name found nowhere gives no result. N-ary operators take two steps:
 * n_ary_operator recognises the nucleus, then n_ary_element builds the structure from its scripts
 * and the atom after it. A script or operand that cannot be lowered makes the whole operator fail.
 */
#include "velto-writers/src/math/omml/glyphs.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

namespace velto_writers::math::omml::glyphs {

namespace {

namespace body = parse::body;

constexpr std::string_view kZeroWidthSpace = "\u200B";

// Adds to alpha..omega the variant forms encoded outside that range, such as U+03D1 and U+03F5.
// Greek capitals are left out, so char_glyph classes them as Symbol.
bool is_small_greek(char32_t c) {
  return (c >= 0x03B1 && c <= 0x03C9) || c == 0x03D1 || c == 0x03D5 || c == 0x03D6 || c == 0x03F0 ||
         c == 0x03F1 || c == 0x03F5;
}

std::string utf8(char32_t c) {
  std::string out;
  velto_ast::unicode::append_utf8(out, c);
  return out;
}

// The first character of a UTF-8 text, when it is a Greek capital.
bool starts_with_greek_capital(std::string_view text) {
  // U+0391..U+03A9 are CE 91 .. CE A9 in UTF-8.
  return text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xCE &&
         static_cast<unsigned char>(text[1]) >= 0x91 && static_cast<unsigned char>(text[1]) <= 0xA9;
}

struct Spacing {
  std::string_view name;
  std::string_view text;
};

constexpr Spacing kSpacing[] = {
    {" ", "\u2005"},     {":", "\u2005"},     {">", "\u2005"},        {";", "\u2004"},
    {",", "\u2009"},     {"!", "\u200B"},     {"quad", "\u2001"},     {"qquad", "\u2001\u2001"},
    {"enspace", "\u2004"},
};

struct NAryRow {
  std::string_view name;
  char32_t c;
  NAry op;
};

// Each row can be found by command name or by code point, so the command "sum" and a typed U+2211
// give the same operator. Sums and products set their limits under and over, integrals at the
// side.
constexpr NAryRow kNAry[] = {
    {"sum", 0x2211, {"\u2211", "undOvr"}},   {"prod", 0x220F, {"\u220F", "undOvr"}},
    {"coprod", 0x2210, {"\u2210", "undOvr"}}, {"int", 0x222B, {"\u222B", "subSup"}},
    {"iint", 0x222C, {"\u222C", "subSup"}},   {"iiint", 0x222D, {"\u222D", "subSup"}},
    {"oint", 0x222E, {"\u222E", "subSup"}},   {"oiint", 0x222F, {"\u222F", "subSup"}},
    {"oiiint", 0x2230, {"\u2230", "subSup"}},
};

// The script slot of an n-ary operator: a zero-width space when missing.
std::optional<Elements> nary_slot(const std::optional<Atoms>& script, const OmmlStyle& style, int depth) {
  // An absent script still fills its slot, because n_ary_element writes both slots and hides the
  // unused one through its properties.
  if (!script) return Elements{run(kZeroWidthSpace)};
  return script_slot(*script, style, depth);
}

}  // namespace

// A hyphen becomes the minus sign U+2212. Otherwise the character is kept and just classed: 'x' is
// a Letter, '7' a Digit and '+' a Symbol.
Glyph char_glyph(char32_t c) {
  if (c == '-') return {"\u2212", GlyphKind::Symbol};
  if (c >= '0' && c <= '9') return {utf8(c), GlyphKind::Digit};
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_small_greek(c)) {
    return {utf8(c), GlyphKind::Letter};
  }
  return {utf8(c), GlyphKind::Symbol};
}

// The order of the lookups decides which table wins when a name is in more than one. Greek
// capitals are classed as Symbol, to match how char_glyph treats the same characters when typed.
std::optional<Glyph> command_glyph(std::string_view name) {
  if (auto g = symbols::greek(name)) {
    return Glyph{std::string(g->glyph),
                 starts_with_greek_capital(g->glyph) ? GlyphKind::Symbol : GlyphKind::Letter};
  }
  if (auto s = symbols::table::symbol(name)) {
    return Glyph{std::string(s->glyph), s->italic ? GlyphKind::Letter : GlyphKind::Symbol};
  }
  if (auto f = symbols::named_function(name)) return Glyph{std::string(f->text), GlyphKind::Symbol};
  return std::nullopt;
}

std::optional<Elements> command_nucleus(std::string_view name, const OmmlStyle& style) {
  // A medium space is the one spacing run with properties of its own.
  if (name == "medspace") return Elements{upright_run("\u205F")};
  for (const Spacing& s : kSpacing) {
    if (s.name == name) return Elements{run(s.text)};
  }
  auto g = command_glyph(name);
  if (!g) return std::nullopt;
  return Elements{leaf(g->text, g->kind, style)};
}

Element colon_equals(const OmmlStyle& style) {
  // The box with "m:opEmu" on makes the two characters behave as a single operator.
  return Element("m:box")
      .child(Element("m:boxPr").child(val("m:opEmu", "on")))
      .child(Element("m:e").child(leaf(":=", GlyphKind::Symbol, style)));
}

std::string prime_marks(unsigned count) {
  switch (count) {
    case 1: return "\u2032";
    case 2: return "\u2033";
    case 3: return "\u2034";
    case 4: return "\u2057";
    default: break;
  }
  // Reached for zero, which gives an empty string, and for five or more, which repeats the single
  // prime: 5 gives five U+2032.
  std::string out;
  for (unsigned i = 0; i < count; ++i) out += "\u2032";
  return out;
}

std::optional<NAry> n_ary_operator(const Body& nucleus) {
  if (auto* cmd = std::get_if<body::Command>(&nucleus)) {
    for (const NAryRow& r : kNAry) {
      if (r.name == cmd->name) return r.op;
    }
    return std::nullopt;
  }
  if (auto* ch = std::get_if<body::Char>(&nucleus)) {
    for (const NAryRow& r : kNAry) {
      if (r.c == ch->c) return r.op;
    }
  }
  return std::nullopt;
}

// A null `next` means the operator ends its list, and the operand is then a zero-width space.
// Otherwise `next` is lowered with its own scripts, so in "\sum_i x^2" the operand is all of
// "x^2". The caller must then skip that atom.
std::optional<Element> n_ary_element(const NAry& op, const Atom& atom, const Atom* next,
                                     const OmmlStyle& style, int depth) {
  auto sub = nary_slot(atom.sub, style, depth);
  if (!sub) return std::nullopt;
  auto sup = nary_slot(atom.sup, style, depth);
  if (!sup) return std::nullopt;
  Elements operand{run(kZeroWidthSpace)};
  if (next) {
    auto lowered = lower_atom(*next, style, depth + 1, false);
    if (!lowered) return std::nullopt;
    operand = non_empty(std::move(*lowered));
  }
  // The hide flags match the placeholders from nary_slot: with a lower limit and no upper one,
  // "m:subHide" is "off" and "m:supHide" is "on". The children follow the order the schema sets
  // for this element.
  Element props = Element("m:naryPr")
                      .child(val("m:chr", op.chr))
                      .child(val("m:limLoc", op.lim_loc))
                      .child(val("m:subHide", atom.sub ? "off" : "on"))
                      .child(val("m:supHide", atom.sup ? "off" : "on"));
  return Element("m:nary")
      .child(std::move(props))
      .child(wrap("m:sub", std::move(*sub)))
      .child(wrap("m:sup", std::move(*sup)))
      .child(wrap("m:e", std::move(operand)));
}

}  // namespace velto_writers::math::omml::glyphs
