/*
 * Turns single code points and glyph strings into styled document inlines and edits finished
 * inline lists. char_glyph gives a character its text and spacing class, falling back on a map
 * that glyph_class builds once from the symbol table. style_single_glyph and substitute_run apply
 * the math style, while the list functions add combining marks, remove emphasis or join text runs.
 * An empty optional means that there is no result here, and the caller decides whether that is a
 * failure.
 */
#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/inlines/inlines.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

namespace velto_writers::math::inlines {

namespace {

namespace ast = velto_ast::ast;
namespace uc = velto_ast::unicode;

bool is_letter_like(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xAA && uc::is_alphabetic(c));
}

// The text counts only if the first decoded sequence covers all its bytes: "a" gives a code point,
// while "ab" or a letter followed by a combining mark gives nothing.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto d = uc::decode(text, 0);
  if (d.length != text.size()) return std::nullopt;
  return d.code_point;
}

ast::Inline str(std::string text) { return ast::Str{std::move(text)}; }

}  // namespace

Glyph char_glyph(char32_t c) {
  std::string text = uc::encode(c);
  // Letters and digits leave before the table lookup, so they are Ord whatever class the symbol
  // table lists for them.
  if (is_letter_like(c) || (c >= '0' && c <= '9')) return {text, Class::Ord, false};
  switch (c) {
    case '(': case '[': case '|': return {text, Class::Open, false};
    case ')': case ']': return {text, Class::Close, false};
    case '*': case '+': return {text, Class::Bin, false};
    case '-': return {"\u2212", Class::Bin, false};
    case '/': return {text, Class::Ord, false};
    case ':': case '<': case '=': case '>': return {text, Class::Rel, false};
    case ',': case ';': return {text, Class::Punct, false};
    case '~': return {"\u00A0", Class::Ord, false};
    default: break;
  }
  // These are tested before the table because build_glyph_class turns Op into Ord, so the lookup
  // below could never report an operator. The true flag later makes render_atom refuse a subscript
  // and superscript together.
  if ((c >= 0x220F && c <= 0x2211) || (c >= 0x22C0 && c <= 0x22C3) || c == 0x2A05 || c == 0x2A06) {
    return {text, Class::Op, true};
  }
  return {text, glyph_class(c).value_or(Class::Ord), false};
}

std::map<char32_t, Class> build_glyph_class() {
  std::map<char32_t, Class> map;
  for (std::string_view name : symbols::table::command_order()) {
    auto sym = symbols::table::symbol(name);
    if (!sym) continue;
    auto c = single_char(sym->glyph);
    if (!c) continue;
    Class cls = sym->cls;
    // A typed character gets no delimiter or operator class from this map. render_command reads
    // the symbol table directly, so the same glyph written as a command keeps its own class.
    if (cls == Class::Open || cls == Class::Close || cls == Class::Op) cls = Class::Ord;
    map.emplace(*c, cls);  // the first entry stays
  }
  return map;
}

std::optional<Class> glyph_class(char32_t c) {
  // Built on the first call and only read afterwards; initialization of a local static is
  // thread-safe in C++.
  static const std::map<char32_t, Class> kGlyphClass = build_glyph_class();
  auto it = kGlyphClass.find(c);
  if (it == kGlyphClass.end()) return std::nullopt;
  return it->second;
}

// The styled alphabet is tried first, then the few extra double-struck forms, for example 0x03C0
// to 0x213C. A character with neither comes back unchanged, so this has no failure result.
std::string substitute_char(char32_t c, Alphabet alphabet) {
  if (auto s = symbols::styled_letter(alphabet, c)) return *s;
  if (alphabet == Alphabet::DoubleStruck) {
    switch (c) {
      case 0x0393: return uc::encode(0x213E);
      case 0x03A0: return uc::encode(0x213F);
      case 0x03B3: return uc::encode(0x213D);
      case 0x03C0: return uc::encode(0x213C);
      case 0x2211: return uc::encode(0x2140);
      default: break;
    }
  }
  return uc::encode(c);
}

std::string substitute_run(std::string_view text, Alphabet alphabet) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = uc::decode(text, pos);
    out += substitute_char(d.code_point, alphabet);
    pos += d.length;
  }
  return out;
}

std::optional<Inlines> style_glyph(char32_t c, MathStyle style, Alphabet alphabet) {
  switch (style) {
    case MathStyle::Monospace: return Inlines{ast::Code{{}, uc::encode(c)}};
    case MathStyle::Substituted: return Inlines{str(substitute_char(c, alphabet))};
    case MathStyle::BoldSubstituted: {
      Inlines inner{str(substitute_char(c, alphabet))};
      return Inlines{ast::Inline::Strong(std::move(inner))};
    }
    // Empty means that the style is not applied per glyph, not that rendering failed. Bold and
    // italic are added around the whole nucleus by wrap_style.
    default: return std::nullopt;
  }
}

Inlines style_single_glyph(std::string_view glyph, bool italic_flag, MathStyle style, Alphabet alphabet) {
  if (auto c = single_char(glyph)) {
    if (auto styled = style_glyph(*c, style, alphabet)) return std::move(*styled);
  }
  // Bold and Upright are left out, so their glyphs stay plain text. A glyph of several code points
  // also arrives here under the substituted and monospace styles and stays plain.
  if (italic_flag && (style == MathStyle::Normal || style == MathStyle::Italic ||
                      style == MathStyle::BoldItalic)) {
    return italic(glyph);
  }
  return Inlines{str(std::string(glyph))};
}

Inlines italic(std::string_view text) {
  Inlines inner{str(std::string(text))};
  return Inlines{ast::Inline::Emph(std::move(inner))};
}

// A name of one code point is read as that character, and a longer one as a command name. Binary
// operators such as '+' have no negated form here and give nothing.
std::optional<NegatedBase> negated_base(std::string_view name) {
  if (auto c = single_char(name)) {
    if (*c >= '0' && *c <= '9') return NegatedBase{NegatedBaseKind::Number, std::string(name)};
    if (is_letter_like(*c)) return NegatedBase{NegatedBaseKind::Identifier, std::string(name)};
    Glyph g = char_glyph(*c);
    if (g.cls == Class::Rel) return NegatedBase{NegatedBaseKind::Operator, g.text};
    if (g.cls == Class::Open || g.cls == Class::Close) {
      return NegatedBase{NegatedBaseKind::Identifier, g.text};
    }
    return std::nullopt;
  }
  if (auto g = symbols::greek(name)) return NegatedBase{NegatedBaseKind::Identifier, std::string(g->glyph)};
  auto sym = symbols::table::symbol(name);
  if (!sym) return std::nullopt;
  if (sym->cls == Class::Rel) return NegatedBase{NegatedBaseKind::Operator, std::string(sym->glyph)};
  if (sym->italic) return NegatedBase{NegatedBaseKind::Identifier, std::string(sym->glyph)};
  return std::nullopt;
}

// The mark goes after the last code point of the text, since a combining mark follows its base.
// Only a lone Str, possibly inside nested Emph, is accepted; a longer list or another inline kind
// gives nothing.
std::optional<Inlines> append_combining(const Inlines& list, char32_t mark) {
  if (list.size() != 1) return std::nullopt;
  if (auto* s = std::get_if<ast::Str>(&list[0])) {
    std::string text = s->text;
    uc::append_utf8(text, mark);
    return Inlines{str(std::move(text))};
  }
  if (auto* e = std::get_if<ast::Emph>(&list[0])) {
    auto inner = append_combining(e->content, mark);
    if (!inner) return std::nullopt;
    return Inlines{ast::Inline::Emph(std::move(*inner))};
  }
  return std::nullopt;
}

// Removes emphasis at every directly nested Emph level, but does not look inside other containers
// such as Strong or Superscript.
Inlines strip_italic(Inlines list) {
  Inlines out;
  out.reserve(list.size());
  for (auto& in : list) {
    if (auto* e = std::get_if<ast::Emph>(&in)) {
      Inlines inner = strip_italic(std::move(e->content));
      std::move(inner.begin(), inner.end(), std::back_inserter(out));
    } else {
      out.push_back(std::move(in));
    }
  }
  return out;
}

Inlines flatten_emph(Inlines list) {
  for (auto& in : list) {
    auto* e = std::get_if<ast::Emph>(&in);
    if (e && e->content.size() == 1 && std::holds_alternative<ast::Str>(e->content[0])) {
      // The content is moved to a local first because `in` owns it; assigning straight from it
      // would destroy the source during the assignment.
      ast::Inline inner = std::move(e->content[0]);
      in = std::move(inner);
    }
  }
  return list;
}

Inlines merge_adjacent_str(Inlines list) {
  Inlines out;
  out.reserve(list.size());
  for (auto& in : list) {
    auto* s = std::get_if<ast::Str>(&in);
    if (s && !out.empty()) {
      // A run ending in a backslash is not extended, so the text after it stays a separate inline.
      if (auto* prev = std::get_if<ast::Str>(&out.back()); prev && (prev->text.empty() || prev->text.back() != '\\')) {
        prev->text += s->text;
        continue;
      }
    }
    out.push_back(std::move(in));
  }
  return out;
}

// Uses as many fourfold marks as fit, then one mark for the rest: 7 gives 7 / 4 = 1 fourfold mark
// and 7 % 4 = 3, a triple one. Zero gives a single prime.
std::string prime_text(unsigned n) {
  if (n == 0) return "\u2032";
  std::string out;
  for (unsigned k = 0; k < n / 4; ++k) out += "\u2057";
  static constexpr std::string_view kRest[] = {"", "\u2032", "\u2033", "\u2034"};
  out += kRest[n % 4];
  return out;
}

}  // namespace velto_writers::math::inlines
