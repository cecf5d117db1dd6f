/*
 * Converts TeX math to Office Math: to_omml parses the text, lowers the atoms to elements, marks
 * unpaired brackets and renders the tree. Lowering is mutually recursive: lower_seq checks the
 * depth and runs lower_list, which pairs delimiters and sends the other atoms through lower_atom
 * to nucleus for the base and scripted for the scripts. Structures call back through script_slot
 * or lower_seq for their arguments. An empty optional means the input cannot be expressed and is
 * passed up until the whole conversion gives nothing, whereas an empty list is a valid result that
 * draws nothing.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/stack.hpp"
#include "velto-writers/src/math/inlines/inlines.hpp"
#include "velto-writers/src/math/omml/glyphs.hpp"
#include "velto-writers/src/math/omml/omml.hpp"
#include "velto-writers/src/math/omml/structures.hpp"
#include "velto-writers/src/math/omml/wrappers.hpp"
#include "velto-writers/src/math/parse/parse.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"

namespace velto_writers::math::omml {

namespace {

namespace body = parse::body;
using parse::ScriptKind;

// Margin and segment size handed to maybe_grow by the two recursive walks here, lower_seq and
// mark_unpaired_brackets.
constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

constexpr std::string_view kZeroWidthSpace = "\u200B";

bool no_scripts(const Atom& a) { return !a.sub && !a.sup && a.siblings.empty(); }

void append(Elements& to, Elements from) {
  for (Element& e : from) to.push_back(std::move(e));
}

Elements one(Element e) {
  // Filled by push_back because an initializer list would copy the element, with its whole
  // subtree, instead of moving it.
  Elements list;
  list.push_back(std::move(e));
  return list;
}

// "m:limUpp" or "m:limLow": the base with a label above or below.
Element limit(std::string_view name, Elements base, Elements label) {
  return Element(name).child(wrap("m:e", std::move(base))).child(wrap("m:lim", std::move(label)));
}

// A typed bar counts as an opener, while the commands "vert" and "Vert" further down count as
// closers.
constexpr std::string_view kOpenerChars = "([|";
constexpr std::string_view kCloserChars = ")]";
constexpr std::string_view kOpenerCommands[] = {"{", "lbrace", "langle", "lfloor", "lbrack",
                                                "lvert", "lVert", "lceil"};
constexpr std::string_view kCloserCommands[] = {"}",     "rbrace", "rangle", "rfloor", "rbrack",
                                                "rvert", "rVert",  "rceil",  "vert",   "Vert"};

template <std::size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
  for (std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

enum class Side { None, Opener, Closer };

// Whether the delimiter wrapped by a \big.. command opens or closes a pair.
Side big_side(const Body& wrapped) {
  if (auto* ch = std::get_if<body::Char>(&wrapped)) {
    // The range test must come before the cast: narrowed to a char, U+0128 would become 0x28 and
    // pass for "(".
    if (ch->c < 0x80 && kOpenerChars.find(static_cast<char>(ch->c)) != std::string_view::npos) {
      return Side::Opener;
    }
    if (ch->c < 0x80 && kCloserChars.find(static_cast<char>(ch->c)) != std::string_view::npos) {
      return Side::Closer;
    }
    return Side::None;
  }
  if (auto* cmd = std::get_if<body::Command>(&wrapped)) {
    if (listed(kOpenerCommands, cmd->name)) return Side::Opener;
    if (listed(kCloserCommands, cmd->name)) return Side::Closer;
  }
  return Side::None;
}

// std::get throws for a body that is neither a Char nor a Command. lower_list calls this after
// big_side has reported an opener or a closer, which it does for those two kinds alone.
std::optional<std::string> big_glyph(const Body& wrapped) {
  if (auto* ch = std::get_if<body::Char>(&wrapped)) return glyphs::char_glyph(ch->c).text;
  auto g = glyphs::command_glyph(std::get<body::Command>(wrapped).name);
  if (!g) return std::nullopt;
  return g->text;
}

// Operators whose scripts go above and below them in display math.
bool takes_display_limits(const Body& nucleus) {
  if (auto* cmd = std::get_if<body::Command>(&nucleus)) {
    if (auto f = symbols::named_function(cmd->name); f && f->limits) return true;
    constexpr std::string_view kBig[] = {"bigcup", "bigcap", "bigvee", "bigwedge", "bigsqcup"};
    return listed(kBig, cmd->name);
  }
  if (auto* ch = std::get_if<body::Char>(&nucleus)) {
    // The code points of the same operators as in kBig, so a typed U+22C3 is treated like
    // "bigcup".
    return (ch->c >= 0x22C0 && ch->c <= 0x22C3) || ch->c == 0x2A06;
  }
  if (auto* t = std::get_if<body::Text>(&nucleus)) return t->name == "operatorname*";
  return false;
}

// Needs at least one script, which scripted checks before the call; with neither, the dereference
// of `over` below would be invalid. With both, the upper limit is the inner structure: "m:limLow"
// holds "m:limUpp", which holds the base.
std::optional<Elements> display_limits(const Atom& atom, Elements base, const OmmlStyle& style,
                                       int depth) {
  std::optional<Element> over;
  if (atom.sup) {
    auto label = script_slot(*atom.sup, style, depth);
    if (!label) return std::nullopt;
    over = limit("m:limUpp", non_empty(std::move(base)), std::move(*label));
  }
  if (!atom.sub) return one(std::move(*over));
  auto label = script_slot(*atom.sub, style, depth);
  if (!label) return std::nullopt;
  // The base was already moved away if `over` was built, so just one of the two is still usable
  // here.
  Elements inner = over ? one(std::move(*over)) : non_empty(std::move(base));
  return one(limit("m:limLow", std::move(inner), std::move(*label)));
}

// Form 1 gives a space, then "(mod", a space, the argument and ")". Form 3 keeps the parentheses
// but drops the word, and the remaining forms keep the word without parentheses. Form 2 differs
// from those by its wider leading space.
std::optional<Elements> modulo(const body::Mod& m, const OmmlStyle& style, int depth) {
  Elements out;
  out.push_back(run(m.form == 2 ? "\u2004" : "\u2005"));
  bool parens = m.form == 1 || m.form == 3;
  if (parens) out.push_back(upright_run("("));
  if (m.form != 3) {
    out.push_back(upright_run("mod"));
    out.push_back(run("\u2005"));
  }
  if (m.arg) {
    auto arg = lower_seq(*m.arg, style, depth + 1, false);
    if (!arg) return std::nullopt;
    append(out, std::move(*arg));
  }
  if (parens) out.push_back(upright_run(")"));
  return out;
}

Element operator_box(Element inner) {
  return Element("m:box")
      .child(Element("m:boxPr").child(val("m:opEmu", "on")))
      .child(Element("m:e").child(std::move(inner)));
}

std::optional<Elements> negation(const std::string& text) {
  // Three sources are tried in order: texts that must not be negated end here, a ready-made
  // negated character is preferred next, and otherwise a slash is put on the base.
  if (symbols::is_unnegatable(text)) return std::nullopt;
  if (auto glyph = symbols::negated_relation(text)) return one(upright_run(*glyph));
  auto base = inlines::negated_base(text);
  if (!base) return std::nullopt;
  // U+0338 is a combining character, so it has to follow the character it strikes through.
  std::string slashed = base->text + "\u0338";
  if (base->kind == inlines::NegatedBaseKind::Operator) return one(operator_box(upright_run(slashed)));
  return one(run(slashed));
}

std::optional<Elements> wrapped(std::optional<Element> e) {
  if (!e) return std::nullopt;
  return one(std::move(*e));
}

// Draws the brace or bracket without its label, which scripted adds around this result. Below the
// argument the glyph is set as the lower limit; above, it is a group character at the top.
std::optional<Elements> brace(const body::Brace& b, const OmmlStyle& style, int depth) {
  auto inner = script_slot(b.arg, style, depth);
  if (!inner) return std::nullopt;
  if (b.under) {
    return one(limit("m:limLow", std::move(*inner), one(upright_run(b.bracket ? "\u23B5" : "\u23DF"))));
  }
  Element props = Element("m:groupChrPr")
                      .child(val("m:chr", b.bracket ? "\u23B4" : "\u23DE"))
                      .child(val("m:pos", "top"))
                      .child(val("m:vertJc", "bot"));
  return one(Element("m:groupChr").child(std::move(props)).child(wrap("m:e", std::move(*inner))));
}

std::optional<Elements> ext_arrow(const body::ExtArrow& a, const OmmlStyle& style, int depth) {
  std::string_view glyph;
  if (a.arrow == "arrow.r") {
    glyph = "\u2192";
  } else if (a.arrow == "arrow.l") {
    glyph = "\u2190";
  } else {
    // Just the two arrows above have a glyph here; another name fails the conversion.
    return std::nullopt;
  }
  auto above = script_slot(a.above, style, depth);
  if (!above) return std::nullopt;
  // The arrow is the base and the text above it the limit. A text below wraps this whole
  // structure, so "m:limLow" ends up outermost.
  Element x = limit("m:limUpp", one(upright_run(glyph)), std::move(*above));
  if (!a.below) return one(std::move(x));
  auto below = script_slot(*a.below, style, depth);
  if (!below) return std::nullopt;
  return one(limit("m:limLow", one(std::move(x)), std::move(*below)));
}

std::optional<Elements> styled(const body::Styled& s, const OmmlStyle& style, int depth) {
  if (s.name == "cancel") return wrapped(cancel(0, s.arg, style, depth));
  if (s.name == "bcancel") return wrapped(cancel(1, s.arg, style, depth));
  if (s.name == "xcancel") return wrapped(cancel(2, s.arg, style, depth));
  if (s.name == "boxed") return wrapped(structures::border_box(s.arg, style, depth));
  // Office Math runs take no colour of their own: the argument stands.
  if (s.name.starts_with(parse::kColourPrefix)) return lower_seq(s.arg, style, depth + 1, false);
  // What is left is a pure change of style. The new style is derived from the one in force and
  // applied by lowering the argument with it; an unknown name gives no style and fails.
  auto inner = wrappers::styled_style(s.name, style);
  if (!inner) return std::nullopt;
  return lower_seq(s.arg, *inner, depth + 1, false);
}

// The big delimiters still open while a list is lowered.
struct FenceFrame {
  std::string glyph;
  // Collects what is lowered after the opener, until the closer moves it into a fence or the end
  // of the list moves it to the output.
  Elements elements;
  // Points into the atoms being lowered, so an opener that stays unclosed can be lowered again as
  // an ordinary nucleus.
  const Body* opener;
};

// A plain opening bracket met in a list: its glyph, how many big
// delimiters were open around it and where it stands in their list.
struct OpenBracket {
  char32_t glyph;
  // Tells which list `at` refers to. Once a big delimiter closes, entries with a higher count than
  // the open frames are dropped, since their list has moved into a fence.
  std::size_t frames;
  std::size_t at;
};

char32_t plain_bracket(const Atom& a) {
  const auto* c = std::get_if<body::Char>(&a.nucleus);
  if (!c) return 0;
  return c->c == '(' || c->c == ')' || c->c == '[' || c->c == ']' ? c->c : 0;
}

std::optional<Elements> lower_list(std::span<const Atom> atoms, const OmmlStyle& style, int depth,
                                   bool display) {
  // Two stacks run along the list: `frames` for big delimiters, which become fences when closed,
  // and `brackets` for plain ones, which are regrouped just when the closer has a script. Each
  // atom takes the first path that fits: big delimiter, n-ary operator, scripted closing bracket,
  // then lower_atom.
  Elements out;
  std::vector<FenceFrame> frames;
  std::vector<OpenBracket> brackets;
  // Evaluated anew at each use, because pushing or popping a frame changes the current list and
  // may move the frames in memory.
  auto target = [&]() -> Elements& { return frames.empty() ? out : frames.back().elements; };
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const Atom& a = atoms[i];
    // A big delimiter with scripts skips this pairing and is lowered further down as an ordinary
    // atom.
    if (auto* big = std::get_if<body::BigDelim>(&a.nucleus); big && no_scripts(a)) {
      const Body& inner = big->atom->nucleus;
      Side side = big_side(inner);
      if (side == Side::Opener) {
        auto glyph = big_glyph(inner);
        if (!glyph) return std::nullopt;
        frames.push_back({std::move(*glyph), {}, &inner});
        continue;
      }
      // A closer with no open frame falls through and stands as a glyph. The kinds are not
      // compared, so a big "(" closed by a big "]" forms one fence with these two delimiters.
      if (side == Side::Closer && !frames.empty()) {
        FenceFrame frame = std::move(frames.back());
        // Popped before target() is called, so the finished fence lands in the list that surrounds
        // it.
        frames.pop_back();
        auto glyph = big_glyph(inner);
        if (!glyph) return std::nullopt;
        target().push_back(structures::fence(frame.glyph, *glyph, std::move(frame.elements)));
        continue;
      }
    }
    // An operator without scripts stays a plain symbol and leaves the next atom alone.
    if (auto op = glyphs::n_ary_operator(a.nucleus); op && (a.sub || a.sup) && a.siblings.empty()) {
      const Atom* next = i + 1 < atoms.size() ? &atoms[i + 1] : nullptr;
      auto e = glyphs::n_ary_element(*op, a, next, style, depth);
      if (!e) return std::nullopt;
      target().push_back(std::move(*e));
      // The next atom is already inside the operator as its operand; without this step it would be
      // written twice.
      if (next) ++i;
      continue;
    }
    // A script on a closing bracket is set on the bracketed group, as
    // the office suites build "(a+b)^2": a script on the bracket alone
    // leaves its group open for them.
    char32_t bracket = plain_bracket(a);
    while (!brackets.empty() && brackets.back().frames > frames.size()) brackets.pop_back();
    if ((bracket == '(' || bracket == '[') && no_scripts(a)) {
      // The size is taken before the bracket itself is lowered, so it is the index the bracket's
      // run will get: 1 for the bracket in "x(".
      brackets.push_back({bracket, frames.size(), target().size()});
    } else if ((bracket == ')' || bracket == ']') && !brackets.empty() &&
               brackets.back().frames == frames.size() &&
               brackets.back().glyph == (bracket == ')' ? '(' : '[')) {
      std::size_t at = brackets.back().at;
      brackets.pop_back();
      // An unscripted pair needs no regrouping: its runs already stand in the list, and the closer
      // is lowered below like other atoms.
      if (!no_scripts(a)) {
        Elements& list = target();
        Elements inner;
        // For "(a+b)^2" the list holds "(", "a", "+", "b" with `at` 0. Items 1 to 3 move into the
        // fence, and the erase then drops the opening run and the moved-from items. The closer was
        // not yet added, so nothing of it needs removing.
        for (std::size_t k = at + 1; k < list.size(); ++k) inner.push_back(std::move(list[k]));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(at), list.end());
        std::string_view open = bracket == ')' ? "(" : "[";
        std::string_view close = bracket == ')' ? ")" : "]";
        // The fence is passed as the base in place of the closer's own glyph, so the bracket is
        // drawn once and the script applies to the group.
        auto lowered = scripted(a, one(structures::fence(open, close, non_empty(std::move(inner)))), style,
                                depth, display);
        if (!lowered) return std::nullopt;
        append(list, std::move(*lowered));
        continue;
      }
    }
    auto lowered = lower_atom(a, style, depth, display);
    if (!lowered) return std::nullopt;
    append(target(), std::move(*lowered));
  }
  // Openers never closed stand as plain glyphs before what followed them.
  // Emptying the frames from the bottom up gives the order of emptying each
  // into the one below, without moving the later elements once per frame.
  for (FenceFrame& f : frames) {
    // With a big "(" then "a", a big "[" then "b" and no closers, the output receives "(", "a",
    // "[", "b" in that order.
    auto opener = nucleus(*f.opener, style, depth);
    if (!opener) return std::nullopt;
    append(out, std::move(*opener));
    append(out, std::move(f.elements));
  }
  return out;
}

// The bracket a run holds when it holds one and nothing else, else 0.
char bracket_run(const Element& r) {
  if (r.name != "m:r") return 0;
  const Element* props = nullptr;
  const std::string* text = nullptr;
  for (const Node& c : r.children) {
    const auto* e = std::get_if<Element>(&c.value);
    if (e == nullptr) continue;
    if (e->name == "m:rPr") props = e;
    if (e->name == "m:t" && e->children.size() == 1) text = std::get_if<std::string>(&e->children[0].value);
  }
  if (text == nullptr || text->size() != 1 || std::string_view("()[]").find((*text)[0]) == std::string_view::npos) {
    return 0;
  }
  // A run already marked "m:lit" or "m:nor" does not count as a bracket, so it takes no part in
  // pairing and gets no second mark.
  if (props != nullptr) {
    for (const Node& c : props->children) {
      const auto* e = std::get_if<Element>(&c.value);
      if (e != nullptr && (e->name == "m:lit" || e->name == "m:nor")) return 0;
    }
  }
  return (*text)[0];
}

void make_literal(Element& r) {
  for (Node& c : r.children) {
    auto* e = std::get_if<Element>(&c.value);
    if (e != nullptr && e->name == "m:rPr") {
      // "m:lit" goes in front because the schema puts it before the other run properties.
      e->children.insert(e->children.begin(), Node(Element("m:lit")));
      return;
    }
  }
  // The run had no properties yet. They must stand before "m:t", hence the insertion at the front.
  r.children.insert(r.children.begin(), Node(Element("m:rPr").child(Element("m:lit"))));
}

// LibreOffice reads the runs of each slot as the source of its own formula
// language, where a bracket left unpaired within the slot empties the
// formula or its rest.  Such a bracket is made literal, as a lone bar is;
// Word draws a literal bracket as it draws any other.  Each slot's runs are
// paired by kind, the innermost opener first, as the suite pairs them.
void mark_unpaired_brackets(Element& e) {
  velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
    // Holds pointers into e.children. They stay valid because the walk changes the inside of the
    // children but adds none to `e` and removes none.
    std::vector<std::pair<char, Element*>> open;
    for (Node& c : e.children) {
      auto* child = std::get_if<Element>(&c.value);
      if (child == nullptr) continue;
      char b = bracket_run(*child);
      if (b == '(' || b == '[') {
        open.emplace_back(b, child);
      } else if (b != 0 && !open.empty() && open.back().first == (b == ')' ? '(' : '[')) {
        open.pop_back();
      } else if (b != 0) {
        // A closer that does not match the innermost opener is marked and leaves the stack as it
        // is. In "([)" the ")" meets "[" and becomes literal, and the two openers are marked after
        // the loop.
        make_literal(*child);
      } else if (child->name != "m:r") {
        // The nested call starts with an empty stack, so a bracket in a numerator cannot pair with
        // one in the denominator or outside the fraction.
        mark_unpaired_brackets(*child);
      }
    }
    for (auto& [b, r] : open) make_literal(*r);
  });
}

}  // namespace

// Output is all or nothing: text that does not parse, or a part that cannot be lowered, gives an
// empty optional. `display` acts on the outermost list, since nested lists are lowered here with
// it off.
std::optional<std::string> to_omml(std::string_view tex, bool display) {
  auto atoms = parse::parse(tex);
  if (!atoms) return std::nullopt;
  auto list = lower_seq(*atoms, OmmlStyle{}, 0, display);
  if (!list) return std::nullopt;
  Element math = wrap("m:oMath", std::move(*list));
  // Has to wait until lowering is done, when each slot holds its final runs, and to come before
  // `math` is moved into the paragraph.
  mark_unpaired_brackets(math);
  std::string out;
  if (display) {
    Element para = Element("m:oMathPara")
                       .child(Element("m:oMathParaPr").child(val("m:jc", "center")))
                       .child(std::move(math));
    para.render(out);
  } else {
    math.render(out);
  }
  return out;
}

// A bar or an ampersand standing alone is literal: LibreOffice reads a
// plain one as its "or" or "and" operator, drawn as a wedge or, missing an
// operand, as an error; Word draws a literal one as it draws any other, and
// takes a literal ampersand in an equation array for itself, not for an
// alignment point.
bool literal_glyph(std::string_view text) { return text == "|" || text == "&"; }

Element leaf(std::string_view text, GlyphKind kind, const OmmlStyle& style) {
  // Without a style in force, letters and digits carry no properties, so the default math italic
  // applies to letters. Symbols are marked upright explicitly.
  if (!style.has_style) {
    if (literal_glyph(text)) return run(text, Element("m:rPr").child(Element("m:lit")).child(val("m:sty", "p")));
    if (kind == GlyphKind::Symbol) return upright_run(text);
    return run(text);
  }
  Element props("m:rPr");
  if (literal_glyph(text)) props.push(Element("m:lit"));
  if (style.normal_text) props.push(Element("m:nor"));
  if (style.script) props.push(val("m:scr", *style.script));
  // With the mode unset the kind decides: a bold letter gets "bi" and a bold digit "b". An
  // explicit mode overrides the kind for letters, digits and symbols alike.
  bool italic = style.italic_mode == ItalicMode::Italic ||
                (style.italic_mode == ItalicMode::Unset && kind == GlyphKind::Letter);
  std::string_view sty = style.bold ? (italic ? "bi" : "b") : (italic ? "i" : "p");
  props.push(val("m:sty", sty));
  return run(text, std::move(props));
}

std::optional<Elements> lower_seq(std::span<const Atom> atoms, const OmmlStyle& style, int depth,
                                  bool display) {
  // A depth equal to kMaxDepth is still accepted. Nested lists arrive with a depth one higher than
  // their surroundings, so this test bounds the recursion.
  if (depth > kMaxDepth) return std::nullopt;
  return velto_core::stack::maybe_grow(kRedZone, kSegment,
                                       [&] { return lower_list(atoms, style, depth, display); });
}

// For slots that must hold something: display layout is turned off, and an empty list is replaced
// by the placeholder run.
std::optional<Elements> script_slot(const Atoms& atoms, const OmmlStyle& style, int depth) {
  auto list = lower_seq(atoms, style, depth + 1, false);
  if (!list) return std::nullopt;
  return non_empty(std::move(*list));
}

std::optional<Elements> lower_atom(const Atom& atom, const OmmlStyle& style, int depth, bool display) {
  auto base = nucleus(atom.nucleus, style, depth);
  if (!base) return std::nullopt;
  return scripted(atom, std::move(*base), style, depth, display);
}

// The base comes in already lowered, so that lower_list can hand over a fence instead of the
// atom's own nucleus. Display limits are tried first, then a brace takes its label, and the
// remaining script runs are wrapped around the base from the inside out.
std::optional<Elements> scripted(const Atom& atom, Elements lowered, const OmmlStyle& style, int depth,
                                 bool display) {
  std::optional<Elements> base = std::move(lowered);
  if (display && atom.siblings.empty() && (atom.sub || atom.sup) && takes_display_limits(atom.nucleus)) {
    return display_limits(atom, std::move(*base), style, depth);
  }
  std::vector<parse::ScriptRun> runs = atom.script_runs();
  if (auto* b = std::get_if<body::Brace>(&atom.nucleus)) {
    // The first script on the brace's side is its label.
    ScriptKind side = b->under ? ScriptKind::Sub : ScriptKind::Sup;
    // For an underbrace with "_n^2", "n" is taken out of its run and becomes the label; the "2"
    // stays behind and is set below as a superscript on the labelled brace.
    for (std::size_t r = 0; r < runs.size(); ++r) {
      auto& scripts = runs[r].scripts;
      auto it = std::find_if(scripts.begin(), scripts.end(),
                             [&](const parse::RunScript& s) { return s.kind == side; });
      if (it == scripts.end()) continue;
      // Saved first, because the erase invalidates the iterator.
      const Atoms* label_atoms = it->atoms;
      scripts.erase(it);
      // An emptied run has to go as well, since the loop below fails on a run with neither script.
      if (scripts.empty()) runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(r));
      auto label = script_slot(*label_atoms, style, depth);
      if (!label) return std::nullopt;
      base = one(limit(b->under ? "m:limLow" : "m:limUpp", non_empty(std::move(*base)), std::move(*label)));
      // Later scripts on the same side stay ordinary ones. Leaving the loop also matters because
      // the erase above may have removed the run that `scripts` refers to.
      break;
    }
  }
  if (runs.empty()) return base;
  Elements result;
  for (const parse::ScriptRun& r : runs) {
    // A fresh base closes what has been built so far and hangs the coming scripts on an empty
    // placeholder. Otherwise the run wraps the structure just built, so successive runs nest.
    if (r.fresh_base) {
      append(result, std::move(*base));
      base = one(run(kZeroWidthSpace));
    }
    const parse::RunScript* sub = nullptr;
    const parse::RunScript* sup = nullptr;
    for (const auto& s : r.scripts) (s.kind == ScriptKind::Sub ? sub : sup) = &s;
    if (!sub && !sup) return std::nullopt;
    // This empties `base`; it is filled again with the finished script structure at the end of the
    // pass.
    Element e = wrap("m:e", non_empty(std::move(*base)));
    std::optional<Elements> sub_list, sup_list;
    if (sub && !(sub_list = script_slot(*sub->atoms, style, depth))) return std::nullopt;
    if (sup && !(sup_list = script_slot(*sup->atoms, style, depth))) return std::nullopt;
    std::string_view name = sub && sup ? "m:sSubSup" : sub ? "m:sSub" : "m:sSup";
    Element script(name);
    // The order is fixed: base, then subscript, then superscript.
    script.push(std::move(e));
    if (sub_list) script.push(wrap("m:sub", std::move(*sub_list)));
    if (sup_list) script.push(wrap("m:sup", std::move(*sup_list)));
    base = one(std::move(script));
  }
  append(result, std::move(*base));
  return result;
}

// Lowers the base of an atom without its scripts. Alternatives that build one element go through
// `wrapped`, which turns an optional element into an optional list.
std::optional<Elements> nucleus(const Body& b, const OmmlStyle& style, int depth) {
  return std::visit(
      [&](const auto& n) -> std::optional<Elements> {
        using N = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<N, body::Command>) {
          return glyphs::command_nucleus(n.name, style);
        } else if constexpr (std::is_same_v<N, body::Char>) {
          glyphs::Glyph g = glyphs::char_glyph(n.c);
          return one(leaf(g.text, g.kind, style));
        } else if constexpr (std::is_same_v<N, body::ColonEquals>) {
          return one(glyphs::colon_equals(style));
        } else if constexpr (std::is_same_v<N, body::Number>) {
          return one(leaf(n.text, GlyphKind::Digit, style));
        } else if constexpr (std::is_same_v<N, body::EmptyBase> || std::is_same_v<N, body::EmptyGroup>) {
          // The placeholder gives scripts something to stand on, as in "{}^2".
          return one(run(kZeroWidthSpace));
        } else if constexpr (std::is_same_v<N, body::Primes>) {
          return one(leaf(glyphs::prime_marks(n.count), GlyphKind::Symbol, style));
        } else if constexpr (std::is_same_v<N, body::Group>) {
          // A group leaves no element of its own: its contents are spliced into the surrounding
          // list and become the base of a script on the group.
          return lower_seq(n.atoms, style, depth + 1, false);
        } else if constexpr (std::is_same_v<N, body::Accent>) {
          return wrapped(structures::accent(n.name, n.arg, style, depth));
        } else if constexpr (std::is_same_v<N, body::Styled>) {
          return styled(n, style, depth);
        } else if constexpr (std::is_same_v<N, body::Fraction>) {
          return wrapped(structures::fraction(n.num, n.den, n.text_style ? "lin" : "bar", style, depth));
        } else if constexpr (std::is_same_v<N, body::Sqrt>) {
          return wrapped(structures::radical(n.index, n.radicand, style, depth));
        } else if constexpr (std::is_same_v<N, body::Text>) {
          // The surrounding style is not passed on, so text does not inherit it from the math
          // around it.
          return wrappers::text(n.name, n.pieces, depth);
        } else if constexpr (std::is_same_v<N, body::Binomial>) {
          return wrapped(structures::binomial(n.form, n.top, n.bottom, style, depth));
        } else if constexpr (std::is_same_v<N, body::Matrix>) {
          return wrapped(structures::matrix(n.form, n.rows, style, depth));
        } else if constexpr (std::is_same_v<N, body::Fenced>) {
          return wrapped(structures::delimited(n.left, n.right, n.body, style, depth));
        } else if constexpr (std::is_same_v<N, body::Middle>) {
          // A middle delimiter stands only directly in a \left..\right body.
          return std::nullopt;
        } else if constexpr (std::is_same_v<N, body::Mod>) {
          return modulo(n, style, depth);
        } else if constexpr (std::is_same_v<N, body::Not>) {
          return negation(n.text);
        } else if constexpr (std::is_same_v<N, body::NotGroup>) {
          auto inner = script_slot(n.atoms, style, depth);
          if (!inner) return std::nullopt;
          // The slash is set as an accent over the whole group, unlike in `negation`, where it is
          // appended to the text of one run.
          return one(Element("m:acc")
                         .child(Element("m:accPr").child(val("m:chr", "\u0338")))
                         .child(wrap("m:e", std::move(*inner))));
        } else if constexpr (std::is_same_v<N, body::BigDelim>) {
          // Reached when the delimiter was not paired by lower_list. It is drawn as its ordinary
          // glyph, and its size is dropped.
          return nucleus(n.atom->nucleus, style, depth);
        } else if constexpr (std::is_same_v<N, body::Brace>) {
          return brace(n, style, depth);
        } else if constexpr (std::is_same_v<N, body::Stack>) {
          auto base = script_slot(n.base, style, depth);
          if (!base) return std::nullopt;
          auto note = script_slot(n.annotation, style, depth);
          if (!note) return std::nullopt;
          return one(limit(n.under ? "m:limLow" : "m:limUpp", std::move(*base), std::move(*note)));
        } else if constexpr (std::is_same_v<N, body::Grid>) {
          return wrapped(structures::grid(n.form, n.aligns, n.rows, style, depth));
        } else if constexpr (std::is_same_v<N, body::ExtArrow>) {
          return ext_arrow(n, style, depth);
        } else {
          // A new body type without a branch of its own stops the build here instead of passing
          // silently as a label.
          static_assert(std::is_same_v<N, body::Label>);
          // An empty list, not an empty optional: the label draws nothing and the conversion goes
          // on.
          return Elements{};
        }
      },
      b);
}

// A border box with its four sides hidden leaves just the strokes visible. Form 0 strikes from
// bottom left to top right, form 1 from top left to bottom right, and form 2 does both.
std::optional<Element> cancel(int form, const Atoms& atoms, const OmmlStyle& style, int depth) {
  auto inner = script_slot(atoms, style, depth);
  if (!inner) return std::nullopt;
  Element props("m:borderBoxPr");
  for (std::string_view side : {"m:hideTop", "m:hideBot", "m:hideLeft", "m:hideRight"}) {
    props.push(val(side, "1"));
  }
  if (form == 0 || form == 2) props.push(val("m:strikeBLTR", "1"));
  if (form == 1 || form == 2) props.push(val("m:strikeTLBR", "1"));
  return Element("m:borderBox").child(std::move(props)).child(wrap("m:e", std::move(*inner)));
}

}  // namespace velto_writers::math::omml
