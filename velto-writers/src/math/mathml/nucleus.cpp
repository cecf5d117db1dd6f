/*
 * Turns one nucleus into nodes and applies math alphabets to nodes already built. The visitor in
 * nucleus picks the case: plain tokens are made here, structured atoms go to the builders, and
 * nested lists go back through slot or lower_seq. Styling runs after lowering, as styled first
 * builds its content and then rewrites the leaf tokens in place. The lookups behind command also
 * answer known_command, which to_mathml asks before it lowers a formula.
 */
#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/mathml/builders.hpp"
#include "velto-writers/src/math/mathml/mathml.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

namespace velto_writers::math::mathml {

namespace body = parse::body;
namespace piece = parse::piece;
namespace uc = velto_ast::unicode;

namespace {

// Joins the visitor lambdas into one callable, so std::visit picks by type and a variant
// alternative without a lambda fails to compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

Node token(std::string_view name, std::string_view text) { return Element(name).text(text); }

// Being in this table also makes a name known to known_command. A negative width pulls the
// neighbours together.
std::optional<std::string_view> space_width(std::string_view name) {
  struct Row {
    std::string_view name, width;
  };
  static constexpr Row kRows[] = {
      {" ", "0.25em"},       {"!", "-0.167em"},     {"negthinspace", "-0.167em"}, {",", "0.167em"},
      {"thinspace", "0.167em"}, {":", "0.222em"},          {">", "0.222em"},
      {"medspace", "0.222em"}, {";", "0.278em"},           {"thickspace", "0.278em"},
      {"enspace", "0.5em"},  {"quad", "1em"},              {"qquad", "2em"},
  };
  for (const Row& r : kRows) {
    if (r.name == name) return r.width;
  }
  return std::nullopt;
}

char32_t accent_char(std::string_view name) {
  struct Row {
    std::string_view name;
    char32_t c;
  };
  static constexpr Row kRows[] = {
      {"hat", 0x0302},   {"widehat", 0x0302},   {"vec", 0x20D7},        {"overrightarrow", 0x20D7},
      {"dot", 0x0307},   {"ddot", 0x0308},      {"dddot", 0x20DB},      {"tilde", 0x0303},
      {"widetilde", 0x0303}, {"check", 0x030C}, {"breve", 0x0306},      {"acute", 0x0301},
      {"grave", 0x0300}, {"mathring", 0x030A},  {"overleftarrow", 0x20D6},
  };
  for (const Row& r : kRows) {
    if (r.name == name) return r.c;
  }
  // Names missing from the table get U+203E, the overline.
  return 0x203E;
}

// The first lookup that hits decides, so a name in both the Greek and the symbol table comes out
// as Greek. The last line sets the bare name, a case to_mathml keeps out by asking known_command
// first.
Node command(std::string_view name) {
  if (auto w = space_width(name)) return Element("mspace").attr("width", *w);
  if (auto g = symbols::greek(name)) return token("mi", g->glyph);
  if (auto s = symbols::table::symbol(name)) {
    // Ordinary and italic symbols become identifiers. The other classes become operators, which
    // gives them operator spacing.
    return token(s->cls == Class::Ord || s->italic ? "mi" : "mo", s->glyph);
  }
  if (auto f = symbols::named_function(name)) return token("mi", f->text);
  return token("mi", name);
}

// Digits and letters are settled before char_glyph is asked. A "-" passes both tests, comes back
// as U+2212 with class Bin and so becomes an mo.
Node character(char32_t c) {
  std::string text = uc::encode(c);
  if (c >= '0' && c <= '9') return token("mn", text);
  // U+00AA is the first alphabetic code point after ASCII, so the Unicode lookup is skipped for
  // everything below it.
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xAA && uc::is_alphabetic(c))) {
    return token("mi", text);
  }
  CharGlyph g = char_glyph(c);
  return token(g.cls == Class::Ord ? "mi" : "mo", g.text);
}

// One to four primes have a single character each, drawn as a unit. Five or more repeat U+2032,
// and a count of 0 gives an operator with empty text.
Node primes(unsigned count) {
  std::string text;
  switch (count) {
    case 1: text = "\u2032"; break;
    case 2: text = "\u2033"; break;
    case 3: text = "\u2034"; break;
    case 4: text = "\u2057"; break;
    default:
      for (unsigned i = 0; i < count; ++i) text += "\u2032";
  }
  return token("mo", text);
}

Node accent(const body::Accent& a, bool display, std::size_t depth) {
  Node base = slot(a.arg, display, depth);
  // The one accent set below its base, so it needs munder and accentunder instead of the mover
  // used for the rest.
  if (a.name == "underline") {
    return Element("munder").attr("accentunder", "true").node(std::move(base)).node(token("mo", "\u0332"));
  }
  Node mark = Element("mo").attr("accent", "true").text(uc::encode(accent_char(a.name)));
  return Element("mover").attr("accent", "true").node(std::move(base)).node(std::move(mark));
}

std::optional<MathStyle> style_of(std::string_view name) {
  struct Row {
    std::string_view name;
    MathStyle style;
  };
  static constexpr Row kRows[] = {
      {"mathbb", MathStyle::DoubleStruck}, {"mathds", MathStyle::DoubleStruck},
      {"mathcal", MathStyle::Script},      {"mathscr", MathStyle::Script},
      {"mathfrak", MathStyle::Fraktur},    {"mathbf", MathStyle::Bold},
      {"mathsf", MathStyle::SansSerif},    {"mathtt", MathStyle::Monospace},
      {"mathit", MathStyle::Italic},       {"mathrm", MathStyle::Normal},
      {"mathup", MathStyle::Normal},
  };
  for (const Row& r : kRows) {
    if (r.name == name) return r.style;
  }
  return std::nullopt;
}

// Lowers the argument first, then tries the name as a strike or box, as a colour and as a math
// alphabet. A name that fits none of them returns the content unchanged.
Node styled(const body::Styled& s, bool display, std::size_t depth) {
  Node inner = slot(s.arg, display, depth);
  std::string_view notation;
  if (s.name == "cancel") notation = "updiagonalstrike";
  if (s.name == "bcancel") notation = "downdiagonalstrike";
  if (s.name == "xcancel") notation = "updiagonalstrike downdiagonalstrike";
  if (s.name == "boxed") notation = "box";
  if (!notation.empty()) return Element("menclose").attr("notation", notation).node(std::move(inner));
  if (s.name.starts_with(parse::kColourPrefix)) {
    std::string_view colour = std::string_view(s.name).substr(parse::kColourPrefix.size());
    // Lets through letters, digits and "#" only: "#ff0000" is used, while "rgb(1,2,3)" or an empty
    // colour drops the colour and keeps the content.
    bool plain = !colour.empty() && std::all_of(colour.begin(), colour.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
    });
    if (!plain) return inner;
    return Element("mstyle").attr("mathcolor", std::string(colour)).node(std::move(inner));
  }
  if (auto style = style_of(s.name)) apply_math_style(inner, *style);
  return inner;
}

// One restyled character and the mathvariant that goes with it, unlike body::Styled, which is the
// parsed command. The variant views string literals, so it does not dangle.
struct Styled {
  std::string text;
  std::string_view variant;
};

// An empty result means the character has no form in this style, and restyle_leaf then leaves its
// whole token as it was.
std::optional<Styled> style_char(char32_t c, MathStyle style) {
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  bool digit = c >= '0' && c <= '9';
  auto with = [](std::optional<std::string> t, std::string_view v) -> std::optional<Styled> {
    if (!t) return std::nullopt;
    return Styled{std::move(*t), v};
  };
  switch (style) {
    case MathStyle::DoubleStruck:
      if (!letter && !digit) return std::nullopt;
      return with(symbols::styled_letter(symbols::DoubleStruck, c), "double-struck");
    case MathStyle::Script:
      if (!letter) return std::nullopt;
      return with(symbols::styled_letter(symbols::Script, c), "script");
    case MathStyle::Fraktur:
      if (!letter) return std::nullopt;
      return with(symbols::styled_letter(symbols::Fraktur, c), "fraktur");
    case MathStyle::Bold:
      // Bold letters come from the bold italic block, but digits and Greek from the upright bold
      // one, so the variant differs within a single style.
      if (letter) return with(block_glyph(c, 0x1D468, 0x1D482, false, 0), "bold-italic");
      if (digit) return with(block_glyph(c, 0, 0, true, 0x1D7CE), "bold");
      // The offset shifts the Greek range onto its bold block: U+0391 + 0x1D317 = U+1D6A8. Small
      // letters need another offset: U+03B1 + 0x1D311 = U+1D6C2.
      if (c >= 0x0391 && c <= 0x03A9) return Styled{uc::encode(c + 0x1D317), "bold"};
      if (c >= 0x03B1 && c <= 0x03C9) return Styled{uc::encode(c + 0x1D311), "bold"};
      return std::nullopt;
    case MathStyle::SansSerif: return with(block_glyph(c, 0x1D5A0, 0x1D5BA, true, 0x1D7E2), "sans-serif");
    case MathStyle::Monospace: return with(block_glyph(c, 0x1D670, 0x1D68A, true, 0x1D7F6), "monospace");
    case MathStyle::Italic:
      // The italic block has a hole at this letter: 0x1D44E + 7 = U+1D455 is reserved, because
      // Unicode already had U+210E.
      if (c == 'h') return Styled{"\u210E", "italic"};
      return with(block_glyph(c, 0x1D434, 0x1D44E, false, 0), "italic");
    // Keeps the character and changes just the variant, so this style accepts every character.
    case MathStyle::Normal: return Styled{uc::encode(c), "normal"};
  }
  return std::nullopt;
}

// Restyles a token completely or not at all. A token that already has a mathvariant is skipped, so
// the innermost style wins: in \mathbf{\mathrm{x}} the x is marked normal before the bold pass
// sees it.
void restyle_leaf(Element& e, MathStyle style) {
  if (e.attribute("mathvariant")) return;
  if (e.children.size() != 1) return;
  const auto* text = std::get_if<std::string>(&e.children[0].value);
  if (!text || text->empty()) return;
  std::string mapped;
  std::string_view variant;
  for (std::size_t at = 0; at < text->size();) {
    auto d = uc::decode(*text, at);
    // Moves on by at least one byte, so a decode that reports length 0 cannot stall the loop.
    at += d.length ? d.length : 1;
    auto s = style_char(d.code_point, style);
    // One token can carry one variant only. In bold, a token mixing a letter (bold-italic) and a
    // digit (bold) is left alone, and nothing has been changed yet at this point.
    if (!s || (!variant.empty() && s->variant != variant)) return;
    variant = s->variant;
    mapped += s->text;
  }
  // Destroys the string that `text` points to, so the new text had to be collected separately.
  e.children.clear();
  e.children.emplace_back(std::move(mapped));
  e.attributes.emplace_back("mathvariant", std::string(variant));
}

// Text and spaces collect in the buffer until a math piece flushes them, which keeps the pieces in
// order. "a", math x, "b" becomes mtext, mi, mtext in one mrow.
Node text_command(const body::Text& t, bool display, std::size_t depth) {
  (void)display;
  // Every text command except textit asks for upright letters explicitly.
  bool normal = t.name != "textit";
  Nodes out;
  std::string buffer;
  for (const parse::TextPiece& p : t.pieces) {
    std::visit(Overload{
                   [&](const piece::Text& x) { buffer += x.text; },
                   [&](const piece::Space& x) {
                     // Spaces become characters rather than mspace elements, so a run of text
                     // stays one mtext.
                     switch (x.width) {
                       case parse::SpaceWidth::Thin: buffer += "\u2006"; break;
                       case parse::SpaceWidth::Thick: buffer += "\u2005"; break;
                       case parse::SpaceWidth::Medium: buffer += "\u00A0"; break;
                       case parse::SpaceWidth::NegativeThin: buffer += "\u200A"; break;
                     }
                   },
                   [&](const piece::Math& x) {
                     if (!buffer.empty()) {
                       out.push_back(mtext(buffer, normal));
                       buffer.clear();
                     }
                     // Math inside text is always inline math.
                     for (Node& n : lower_seq(x.atoms, false, depth + 1)) out.push_back(std::move(n));
                   },
               },
               p);
  }
  // Flushes the text after the last math piece. With no pieces at all it still adds an empty
  // mtext, so the result is not an empty row.
  if (out.empty() || !buffer.empty()) out.push_back(mtext(buffer, normal));
  return group(std::move(out));
}

}  // namespace

// Has to ask the same tables as command: a table added there but not here would make to_mathml
// refuse formulas that could be lowered.
bool known_command(std::string_view name) {
  return space_width(name) || symbols::greek(name) || symbols::table::symbol(name) ||
         symbols::named_function(name);
}


// Only "-" changes its glyph, to the true minus sign. The class matters twice: character uses it
// to choose mi or mo, and big_delimiter derives the form attribute from it.
CharGlyph char_glyph(char32_t c) {
  std::string text = uc::encode(c);
  switch (c) {
    case '(': case '[': return {text, Class::Open};
    case ')': case ']': case '|': return {text, Class::Close};
    case '+': case '*': return {text, Class::Bin};
    case '-': return {"\u2212", Class::Bin};
    case ',': case ';': return {text, Class::Punct};
    case ':': case '<': case '=': case '>': return {text, Class::Rel};
    default: return {text, Class::Ord};
  }
}

// Adds the letter's distance from the start of its range to the start of the target block: "C"
// with capital 0x1D670 gives 0x1D672. Digits are refused unless `digits` is set.
std::optional<std::string> block_glyph(char32_t c, char32_t capital, char32_t small, bool digits,
                                       char32_t digit) {
  char32_t out;
  if (c >= 'A' && c <= 'Z') {
    out = capital + (c - 'A');
  } else if (c >= 'a' && c <= 'z') {
    out = small + (c - 'a');
  } else if (digits && c >= '0' && c <= '9') {
    out = digit + (c - '0');
  } else {
    return std::nullopt;
  }
  // Surrogates and values above U+10FFFF are not Unicode scalar values and have no UTF-8 form.
  if (out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return std::nullopt;
  return uc::encode(out);
}

// Changes the tree in place, one leaf token at a time.
void apply_math_style(Node& node, MathStyle style) {
  // An explicit work list: styled content can be nested deeply.
  std::vector<Node*> work{&node};
  while (!work.empty()) {
    Element* e = work.back()->element();
    work.pop_back();
    if (!e) continue;
    // A leaf is restyled by replacing its own text child. No vector holding a queued node is
    // resized, so the pointers in the list stay valid.
    if (e->name == "mi" || e->name == "mn") {
      restyle_leaf(*e, style);
      continue;
    }
    // Operators, text and spaces keep their look under a math alphabet.
    if (e->name == "mo" || e->name == "mtext" || e->name == "mspace") continue;
    for (Node& child : e->children) work.push_back(&child);
  }
}

// Paired delimiters follow `opening`; bars and corners look the same on either side. No delimiter
// gives an empty string, which fenced takes as no fence.
std::string delim_glyph(std::optional<parse::Delim> delim, bool opening) {
  if (!delim) return {};
  using parse::Delim;
  switch (*delim) {
    case Delim::Paren: return opening ? "(" : ")";
    case Delim::Bracket: return opening ? "[" : "]";
    case Delim::Curly: return opening ? "{" : "}";
    case Delim::Bar: return "|";
    case Delim::Parallel: return "\u2225";
    case Delim::DoubleBar: return "\u2016";
    case Delim::Angle: return opening ? "\u27E8" : "\u27E9";
    case Delim::Floor: return opening ? "\u230A" : "\u230B";
    case Delim::Ceil: return opening ? "\u2308" : "\u2309";
    case Delim::UpperLeftCorner: return "\u231C";
    case Delim::UpperRightCorner: return "\u231D";
  }
  return {};
}

// Some cases return no nodes. lower_list passes the result through group, which makes an empty
// mrow of it, so scripts on an empty base still have something to attach to. The Brace case lowers
// just the argument, since lower_list hands brace atoms to brace_atom before it gets here.
Nodes nucleus(const Body& b, bool display, std::size_t depth) {
  auto one = [](Node n) {
    Nodes out;
    out.push_back(std::move(n));
    return out;
  };
  return std::visit(
      Overload{
          [&](const body::Command& x) { return one(command(x.name)); },
          [&](const body::Char& x) { return one(character(x.c)); },
          [&](const body::ColonEquals&) { return one(token("mo", ":=")); },
          [&](const body::Number& x) { return one(token("mn", x.text)); },
          [&](const body::EmptyBase&) { return Nodes{}; },
          [&](const body::EmptyGroup&) { return Nodes{}; },
          [&](const body::Label&) { return Nodes{}; },
          [&](const body::Primes& x) { return one(primes(x.count)); },
          [&](const body::Group& x) { return one(slot(x.atoms, display, depth)); },
          [&](const body::Brace& x) { return one(slot(x.arg, display, depth)); },
          [&](const body::Accent& x) { return one(accent(x, display, depth)); },
          [&](const body::Styled& x) { return one(styled(x, display, depth)); },
          [&](const body::Fraction& x) {
            // Slot returns one node for a list of whatever length, which keeps numerator and
            // denominator as the two children mfrac expects.
            return one(Element("mfrac").node(slot(x.num, display, depth)).node(slot(x.den, display, depth)));
          },
          [&](const body::Sqrt& x) {
            // The index decides the element. In mroot the radicand comes first and the index
            // second, the reverse of the TeX order.
            if (!x.index) return one(Element("msqrt").node(slot(x.radicand, display, depth)));
            return one(Element("mroot")
                           .node(slot(x.radicand, display, depth))
                           .node(slot(*x.index, display, depth)));
          },
          [&](const body::Text& x) { return one(text_command(x, display, depth)); },
          [&](const body::Binomial& x) {
            return one(builders::binomial(x.top, x.bottom, x.form, display, depth));
          },
          [&](const body::Matrix& x) { return one(builders::matrix(x.form, x.rows, display, depth)); },
          [&](const body::Fenced& x) {
            return one(builders::delimited(x.left, x.right, x.body, display, depth));
          },
          [&](const body::Middle& x) {
            // An empty middle delimiter adds nothing to the row.
            if (!x.delim) return Nodes{};
            return one(token("mo", delim_glyph(x.delim, x.opening)));
          },
          [&](const body::Mod& x) { return builders::modulo(x.form, x.arg, display, depth); },
          [&](const body::Not& x) { return one(builders::negated(x.text)); },
          [&](const body::NotGroup& x) { return one(builders::negated_group(x.atoms, display, depth)); },
          [&](const body::BigDelim& x) { return builders::big_delimiter(x.scale, *x.atom, display, depth); },
          [&](const body::Stack& x) {
            return one(builders::stack_over_under(x.under, x.annotation, x.base, display, depth));
          },
          [&](const body::Grid& x) { return one(builders::grid(x.form, x.aligns, x.rows, display, depth)); },
          [&](const body::ExtArrow& x) {
            return one(builders::ext_arrow(x.arrow, x.below, x.above, display, depth));
          },
      },
      b);
}

}  // namespace velto_writers::math::mathml
