/*
 * Builds the element trees for atoms that need more than one token. Most builders are reached from
 * the visitor in nucleus, while lower_list calls brace_atom itself with the whole atom. They lower
 * their content through slot or lower_seq, which lead back to the atom walk, so depth has to be
 * handed on for its nesting limit to work. Slot adds the extra level itself, but a direct
 * lower_seq call must pass depth + 1. Fences go through fence_op, matrix and grid share
 * table_element, and nothing is kept between calls.
 */
#include "velto-writers/src/math/mathml/builders.hpp"

#include <string>
#include <variant>

#include "velto-writers/src/math/inlines/inlines.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

namespace velto_writers::math::mathml::builders {

namespace body = parse::body;

namespace {

// A vertical bar is a fence only when it says so: office suites read an
// unmarked one as a separator between fences that are missing.
bool vertical_bar(std::string_view text) { return text == "|" || text == "\u2016"; }

// The form is written out because MathML would otherwise infer it from the operator's place in its
// row. Stretchy lets the fence grow with the content beside it.
Node fence_op(std::string_view text, bool prefix) {
  Element mo = Element("mo").attr("stretchy", "true").attr("form", prefix ? "prefix" : "postfix");
  if (vertical_bar(text)) mo = std::move(mo).attr("fence", "true");
  return std::move(mo).text(text);
}

// Whether the node is an operator (or one with scripts), which needs a
// term before it.
bool leads_with_operator(const Nodes& nodes) {
  const Node* node = nodes.empty() ? nullptr : &nodes.front();
  // Scripts keep their base as first child, so the walk follows first children: an msup whose base
  // is an mo "=" gives true. An mrow ends the walk with false, and so does a chain of more than
  // eight levels.
  for (int level = 0; node && level < 8; ++level) {
    const Element* e = node->element();
    if (!e) return false;
    if (e->name == "mo") return true;
    bool scripted = e->name == "msub" || e->name == "msup" || e->name == "msubsup" || e->name == "munder" ||
                    e->name == "mover" || e->name == "munderover";
    if (!scripted || e->children.empty()) return false;
    node = &e->children.front();
  }
  return false;
}

std::string_view align_word(ColumnAlign a) {
  switch (a) {
    case ColumnAlign::Left: return "left";
    case ColumnAlign::Center: return "center";
    case ColumnAlign::Right: return "right";
  }
  // Reached only for a value outside the enumerators, which then counts as centred.
  return "center";
}

// Columns count from 0 and the cycling schemes repeat without end: under RightCenterLeft, column 4
// gives 4 % 3 = 1, which is centred. A PerColumn scheme with no list, or with fewer entries than
// the row has cells, centres the columns it does not cover.
ColumnAlign column_align(const ColumnScheme& scheme, std::size_t column) {
  switch (scheme.kind) {
    case SchemeKind::Uniform: return scheme.uniform;
    case SchemeKind::PerColumn:
      if (scheme.columns && column < scheme.columns->size()) return (*scheme.columns)[column];
      return ColumnAlign::Center;
    case SchemeKind::RightLeft: return column % 2 == 0 ? ColumnAlign::Right : ColumnAlign::Left;
    case SchemeKind::RightCenterLeft: {
      static constexpr ColumnAlign kCycle[] = {ColumnAlign::Right, ColumnAlign::Center, ColumnAlign::Left};
      return kCycle[column % 3];
    }
    case SchemeKind::LeftRight: return column % 2 == 0 ? ColumnAlign::Left : ColumnAlign::Right;
  }
  return ColumnAlign::Center;
}

// The node is pushed rather than put in a braced list, because initializer lists hand out const
// elements and would copy the whole subtree.
Nodes one(Node n) {
  Nodes out;
  out.push_back(std::move(n));
  return out;
}

}  // namespace

// An empty glyph leaves that side out, so a one-sided fence is possible. The mrow is made even
// when both are empty, which gives callers one element in every case.
Element fenced(std::string_view open, std::string_view close, Nodes nodes) {
  Element row("mrow");
  if (!open.empty()) row.children.push_back(fence_op(open, true));
  for (Node& n : nodes) row.children.push_back(std::move(n));
  if (!close.empty()) row.children.push_back(fence_op(close, false));
  return row;
}

namespace {

// The glyph of a \left or \right fence.  LibreOffice reads a double bar as
// a fence only in the form U+2016 and draws an error for "\|" as U+2225;
// TeX draws both the same.
std::string fence_glyph(std::optional<Delim> delim, bool opening) {
  // An absent delimiter compares unequal here and goes on to delim_glyph, which returns an empty
  // string, so fenced adds no operator on that side.
  if (delim == Delim::Parallel) return "\u2016";
  return delim_glyph(delim, opening);
}

}  // namespace

// The content goes into the fence row as separate nodes, without a row of its own, so the fences
// are direct siblings of what they stretch to.
Element delimited(std::optional<Delim> open, std::optional<Delim> close, const Atoms& atoms,
                  bool display, std::size_t depth) {
  return fenced(fence_glyph(open, true), fence_glyph(close, false), lower_seq(atoms, display, depth + 1));
}

// A fraction with line thickness 0 is drawn without its bar. Each slot yields exactly one node, an
// empty mrow for an empty list, so mfrac keeps the two children it requires. Form 0 and values
// above 3 get parentheses.
Element binomial(const Atoms& top, const Atoms& bottom, std::uint8_t form, bool display,
                 std::size_t depth) {
  // \brace and \brack keep their own fences.
  // Form 3 (\atop) has none.
  std::string_view open = form == 1 ? "{" : form == 2 ? "[" : form == 3 ? "" : "(";
  std::string_view close = form == 1 ? "}" : form == 2 ? "]" : form == 3 ? "" : ")";
  Node frac = Element("mfrac")
                  .attr("linethickness", "0")
                  .node(slot(top, display, depth))
                  .node(slot(bottom, display, depth));
  return fenced(open, close, one(std::move(frac)));
}

Element table_element(const ColumnScheme& scheme, bool group_cells, const std::vector<Row>& rows,
                      bool display, std::size_t depth) {
  // True once some row has two cells. A table of single cells has no neighbouring column to close
  // up to, so it keeps its padding.
  bool multi = false;
  for (const Row& r : rows) multi = multi || r.size() >= 2;
  Element table("mtable");
  for (const Row& r : rows) {
    Element tr("mtr");
    for (std::size_t col = 0; col < r.size(); ++col) {
      std::string_view word = align_word(column_align(scheme, col));
      // The alignment is given twice, as an attribute and as CSS, since MathML Core renderers do
      // not support columnalign.
      std::string style = "text-align: " + std::string(word);
      if (scheme.kind == SchemeKind::RightLeft && multi) {
        // Removes the padding on the inner edges of each right-left pair, so that both halves meet
        // at the alignment point. Column 0 loses its right padding and column 1 its left, while
        // the gap between columns 1 and 2 stays.
        style += col % 2 == 0 ? "; padding-right: 0" : "; padding-left: 0";
      }
      Element td = Element("mtd").attr("columnalign", word).attr("style", style);
      Nodes nodes = lower_seq(r[col], display, depth + 1);
      // An alignment point splits a relation from its left side: the
      // column after it starts with an empty term, as amsmath sets it.
      if (scheme.kind == SchemeKind::RightLeft && col % 2 == 1 && leads_with_operator(nodes)) {
        // Without a term before it, a leading operator would be taken as prefix: a minus at the
        // start of column 1 would be spaced as a sign instead of as a binary operator.
        nodes.insert(nodes.begin(), Node(Element("mrow")));
      }
      if (group_cells) {
        // Makes the cell hold exactly one node, with an empty cell becoming an empty mrow. In the
        // other branch the nodes are direct children of mtd, which acts as a row by itself.
        td.children.push_back(group(std::move(nodes)));
      } else {
        td.children = std::move(nodes);
      }
      tr.children.push_back(std::move(td));
    }
    table.children.push_back(std::move(tr));
  }
  return table;
}

Node matrix(std::uint8_t fence, const std::vector<Row>& rows, bool display, std::size_t depth) {
  Element table = table_element({SchemeKind::Uniform, ColumnAlign::Center}, false, rows, display, depth);
  struct Fence {
    std::string_view open, close;
  };
  static constexpr Fence kFences[] = {{"", ""},   {"(", ")"},   {"[", "]"},
                                      {"{", "}"}, {"|", "|"}, {"\u2016", "\u2016"}};
  // Keeps the index inside kFences: 0 and values past the last entry return the bare table. Fence
  // 1 gives parentheses and 5 gives U+2016 on both sides.
  if (fence == 0 || fence >= std::size(kFences)) return table;
  return fenced(kFences[fence].open, kFences[fence].close, one(std::move(table)));
}

// The kind picks the column scheme, and the rest is left to table_element. Kinds without a case of
// their own keep the uniform centred scheme set at the start.
Node grid(std::uint8_t kind, const std::vector<ColumnAlign>& aligns, const std::vector<Row>& rows,
          bool display, std::size_t depth) {
  ColumnScheme scheme{SchemeKind::Uniform, ColumnAlign::Center};
  bool group_cells = false;
  switch (kind) {
    case 0: scheme.kind = SchemeKind::RightLeft; break;
    // The scheme borrows the caller's list by pointer, which holds because table_element is done
    // with it before this call returns.
    case 1: scheme = {SchemeKind::PerColumn, ColumnAlign::Center, &aligns}; break;
    case 2: scheme.uniform = ColumnAlign::Left; break;
    case 3: group_cells = true; break;
    case 5: scheme.kind = SchemeKind::RightCenterLeft; break;
    case 6: scheme.kind = SchemeKind::LeftRight; break;
    default: break;
  }
  Element table = table_element(scheme, group_cells, rows, display, depth);
  // Kind 2 alone gets a fence, an opening brace with no closing partner.
  if (kind != 2) return table;
  return Element("mrow").node(fence_op("{", true)).node(std::move(table));
}

// MathML tells the children apart by position, so the base must come first although the annotation
// is the earlier parameter.
Element stack_over_under(bool under, const Atoms& annotation, const Atoms& base, bool display,
                         std::size_t depth) {
  return Element(under ? "munder" : "mover")
      .node(slot(base, display, depth))
      .node(slot(annotation, display, depth));
}

// Takes the whole atom because one of its scripts is the label of the brace and not a script of
// the result. For a brace below with sub "n" the result is munder(munder(body, brace), n), and a
// sup on that atom is then set beside it as an ordinary superscript.
Nodes brace_atom(bool under, bool bracket, const Atoms& body, const Atom& atom, bool display,
                 std::size_t depth) {
  std::string_view name = under ? "munder" : "mover";
  std::string_view glyph = bracket ? (under ? "\u23B5" : "\u23B4") : (under ? "\u23DF" : "\u23DE");
  Node brace = Element("mo").attr("accent", "true").text(glyph);
  Node node = Element(name).node(slot(body, display, depth)).node(std::move(brace));
  // The script on the same side as the brace is its label; the opposite one is handled as a normal
  // script.
  const std::optional<Atoms>& label = under ? atom.sub : atom.sup;
  const std::optional<Atoms>& rest = under ? atom.sup : atom.sub;
  if (label) node = Element(name).node(std::move(node)).node(slot(*label, display, depth));
  if (rest) {
    // Limits are off here, so the remaining script becomes msup or msub and stays at the side,
    // even in display math.
    node = under ? apply_scripts(std::move(node), std::nullopt, rest, false, display, depth)
                 : apply_scripts(std::move(node), rest, std::nullopt, false, display, depth);
  }
  // Each further script wraps the node built so far, so the order of the siblings decides the
  // nesting.
  for (const parse::Sibling& s : atom.siblings) {
    std::optional<Atoms> sub, sup;
    (s.kind == parse::ScriptKind::Sub ? sub : sup) = s.atoms;
    node = apply_scripts(std::move(node), sub, sup, false, display, depth);
  }
  return one(std::move(node));
}

Nodes big_delimiter(std::uint16_t size, const Atom& delimiter, bool display, std::size_t depth) {
  std::string size_text = std::to_string(size) + "%";
  // Stays unset for a nucleus that is neither a character nor a command, and for a command missing
  // from the symbol table. The form attribute is then left out and MathML works it out from the
  // position.
  std::optional<Class> cls;
  if (const auto* c = std::get_if<body::Char>(&delimiter.nucleus)) {
    cls = char_glyph(c->c).cls;
  } else if (const auto* cmd = std::get_if<body::Command>(&delimiter.nucleus)) {
    if (auto s = symbols::table::symbol(cmd->name)) cls = s->cls;
  }
  std::string_view form;
  if (cls == Class::Open) form = "prefix";
  if (cls == Class::Close) form = "postfix";
  // "." is the empty delimiter: it takes room but shows nothing.
  if (const auto* c = std::get_if<body::Char>(&delimiter.nucleus); c && c->c == U'.') return {};
  Nodes nodes = nucleus(delimiter.nucleus, display, depth);
  // Nodes other than mo and mi, such as rows or spaces, pass through unsized.
  for (Node& n : nodes) {
    Element* e = n.element();
    if (!e || (e->name != "mo" && e->name != "mi")) continue;
    // A sized delimiter is an operator whatever its glyph ("/", "\Vert"):
    // the size attributes belong to "mo" only.
    e->name = "mo";
    // Equal lower and upper bounds pin the stretch: a size of 120 writes "120%" to both, so the
    // delimiter takes that height whatever stands next to it.
    e->attributes.emplace_back("minsize", size_text);
    e->attributes.emplace_back("maxsize", size_text);
    e->attributes.emplace_back("stretchy", "true");
    if (e->name == "mo" && !form.empty()) e->attributes.emplace_back("form", std::string(form));
  }
  return nodes;
}

// The slash is laid over the group as an accent. Slot folds the atoms into one node, because mover
// takes exactly two children.
Element negated_group(const Atoms& atoms, bool display, std::size_t depth) {
  return Element("mover")
      .attr("accent", "true")
      .node(slot(atoms, display, depth))
      .node(Element("mo").attr("accent", "true").text("\u0338"));
}

// Tries a ready-made negated glyph first, then a base to strike through, and at last sets the text
// as an identifier.
Node negated(std::string_view text) {
  if (auto g = symbols::negated_relation(text)) return Element("mo").text(*g);
  if (auto base = inlines::negated_base(text)) {
    std::string_view name = base->kind == inlines::NegatedBaseKind::Operator   ? "mo"
                            : base->kind == inlines::NegatedBaseKind::Number ? "mn"
                                                                             : "mi";
    // A combining mark applies to the character before it, so U+0338 has to follow the base text.
    return Element(name).text(base->text + "\u0338");
  }
  return Element("mi").text(text);
}

// Assembles one row in reading order. Kind 1 with argument n gives a space, "(", the word mod, a
// space, n and ")"; kind 3 leaves out the word and the space after it.
Nodes modulo(std::uint8_t kind, const std::optional<Atoms>& arg, bool display, std::size_t depth) {
  // kinds: 0 \bmod, 1 \pmod, 2 \mod, 3 \pod
  bool fences = kind == 1 || kind == 3;
  Element row("mrow");
  row.children.push_back(Element("mspace").attr("width", kind == 2 ? "0.444em" : "0.222em"));
  if (fences) row.children.push_back(fence_op("(", true));
  if (kind != 3) {
    // U+2061 is the invisible function application operator, which marks the word as applied to
    // what follows.
    row.children.push_back(Element("mrow")
                               .node(Element("mi").attr("mathvariant", "normal").text("mod"))
                               .node(Element("mo").text("\u2061")));
    row.children.push_back(Element("mspace").attr("width", "0.222em"));
  }
  if (arg) {
    for (Node& n : lower_seq(*arg, display, depth + 1)) row.children.push_back(std::move(n));
  }
  if (fences) row.children.push_back(fence_op(")", false));
  return one(std::move(row));
}

// Each name other than "arrow.l" draws the right arrow. An empty label above still fills its place
// with an empty mrow, which keeps the child count right; munderover wants base, under, over in
// that order.
Element ext_arrow(std::string_view arrow, const std::optional<Atoms>& below, const Atoms& above,
                  bool display, std::size_t depth) {
  Node mo = Element("mo").text(arrow == "arrow.l" ? "\u2190" : "\u2192");
  if (below) {
    return Element("munderover")
        .node(std::move(mo))
        .node(slot(*below, display, depth))
        .node(slot(above, display, depth));
  }
  return Element("mover").node(std::move(mo)).node(slot(above, display, depth));
}

}  // namespace velto_writers::math::mathml::builders
