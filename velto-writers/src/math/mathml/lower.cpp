#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "velto-core/src/stack.hpp"
#include "velto-writers/src/math/mathml/builders.hpp"
#include "velto-writers/src/math/mathml/mathml.hpp"
#include "velto-writers/src/math/parse/parse.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"

namespace velto_writers::math::mathml {

namespace body = parse::body;

namespace {

constexpr std::size_t kMaxDepth = 256;
constexpr std::size_t kRedZone = 64 * 1024;
constexpr std::size_t kSegment = 8 * 1024 * 1024;

constexpr std::string_view kNamespace = "http://www.w3.org/1998/Math/MathML";

// Whether an atom with unset limits takes its scripts above and below in
// display math.
bool display_limits(const Body& nucleus) {
  if (const auto* c = std::get_if<body::Char>(&nucleus)) {
    char32_t v = c->c;
    return v == 0x220F || v == 0x2210 || v == 0x2211 || (v >= 0x22C0 && v <= 0x22C3) || v == 0x2A06;
  }
  if (const auto* cmd = std::get_if<body::Command>(&nucleus)) {
    static constexpr std::string_view kBig[] = {"sum",    "prod",   "coprod",   "bigcup",
                                                "bigcap", "bigvee", "bigwedge", "bigsqcup"};
    for (std::string_view n : kBig) {
      if (cmd->name == n) return true;
    }
    if (auto f = symbols::named_function(cmd->name)) return f->limits;
  }
  return false;
}

bool limits_flag(const Atom& atom, bool display) {
  if (atom.limits == parse::kLimitsOn) return true;
  if (atom.limits == parse::kLimitsOff) return false;
  return display && display_limits(atom.nucleus);
}

// The operator a plain vertical bar atom was lowered to, below its
// scripts; nothing for any other node.
Element* bar_operator(Node& node) {
  Node* n = &node;
  for (int level = 0; level < 8; ++level) {
    Element* e = n->element();
    if (!e) return nullptr;
    if (e->name == "mo") {
      const std::string* text =
          e->children.size() == 1 ? std::get_if<std::string>(&e->children[0].value) : nullptr;
      return text && *text == "|" && e->attributes.empty() ? e : nullptr;
    }
    bool scripted = e->name == "msub" || e->name == "msup" || e->name == "msubsup" || e->name == "munder" ||
                    e->name == "mover" || e->name == "munderover";
    if (!scripted || e->children.empty()) return nullptr;
    n = &e->children.front();
  }
  return nullptr;
}

// Which side of a pair a bar atom stands on by its name: \lvert opens,
// \rvert closes, a plain bar is for its place to decide.
enum class BarSide : std::uint8_t { Open, Close, Either };

BarSide bar_side(const Atom& atom) {
  if (const auto* cmd = std::get_if<body::Command>(&atom.nucleus)) {
    if (cmd->name == "lvert") return BarSide::Open;
    if (cmd->name == "rvert") return BarSide::Close;
  }
  return BarSide::Either;
}

// Vertical bars around a term ("|x|") are marked as the opening and the
// closing fence they are: unmarked, office suites take each for a
// separator and show the formula as broken.  Plain bars pair in order; a
// bar left over stays as it is.
void mark_bar_fences(Nodes& out, std::vector<std::pair<std::size_t, BarSide>>& bars) {
  auto mark = [&](std::size_t at, bool open) {
    Element* mo = bar_operator(out[at]);
    mo->attributes.emplace_back("form", open ? "prefix" : "postfix");
    mo->attributes.emplace_back("fence", "true");
  };
  std::optional<std::size_t> opened;
  for (auto [at, side] : bars) {
    if (side == BarSide::Open || (side == BarSide::Either && !opened)) {
      opened = at;
      continue;
    }
    if (opened) {
      mark(*opened, true);
      mark(at, false);
      opened.reset();
    }
  }
}

Nodes lower_list(const Atoms& atoms, bool display, std::size_t depth) {
  Nodes out;
  if (depth > kMaxDepth) return out;
  out.reserve(atoms.size());
  std::vector<std::pair<std::size_t, BarSide>> bars;
  auto note_bar = [&](const Atom& atom) {
    if (bar_operator(out.back())) bars.emplace_back(out.size() - 1, bar_side(atom));
  };
  for (const Atom& atom : atoms) {
    if (const auto* brace = std::get_if<body::Brace>(&atom.nucleus)) {
      Nodes nodes = builders::brace_atom(brace->under, brace->bracket, brace->arg, atom, display, depth);
      for (Node& n : nodes) out.push_back(std::move(n));
      continue;
    }
    Node node = group(nucleus(atom.nucleus, display, depth));
    if (!atom.sub && !atom.sup && atom.siblings.empty()) {
      out.push_back(std::move(node));
      note_bar(atom);
      continue;
    }
    bool limits = limits_flag(atom, display);
    node = apply_scripts(std::move(node), atom.sub, atom.sup, limits, display, depth);
    for (const parse::Sibling& s : atom.siblings) {
      std::optional<Atoms> sub, sup;
      (s.kind == parse::ScriptKind::Sub ? sub : sup) = s.atoms;
      node = apply_scripts(std::move(node), sub, sup, limits, display, depth);
    }
    out.push_back(std::move(node));
    note_bar(atom);
  }
  mark_bar_fences(out, bars);
  return out;
}

}  // namespace

std::optional<std::string> to_mathml(std::string_view tex, bool display) {
  auto atoms = parse::parse(tex);
  // A command without a meaning here would show as a name: the formula
  // falls back to its TeX source instead, as in the other outputs.
  if (!atoms || !parse::commands_all(*atoms, known_command)) return std::nullopt;
  Nodes nodes = lower_seq(*atoms, display, 0);
  Element math = Element("math").attr("xmlns", kNamespace).attr("display", display ? "block" : "inline");
  if (nodes.size() == 1) {
    math = std::move(math).node(std::move(nodes[0]));
  } else if (!nodes.empty()) {
    math = std::move(math).node(group(std::move(nodes)));
  }
  std::string out;
  out.reserve(tex.size() * 8 + 64);
  math.render(out);
  return out;
}

Nodes lower_seq(const Atoms& atoms, bool display, std::size_t depth) {
  // Script chains and nested lists make the walk deep; it continues on a
  // fresh stack segment when the current one runs low.
  return velto_core::stack::maybe_grow(kRedZone, kSegment,
                                       [&] { return lower_list(atoms, display, depth); });
}

Node apply_scripts(Node base, const std::optional<Atoms>& sub, const std::optional<Atoms>& sup,
                   bool limits, bool display, std::size_t depth) {
  if (sub && sup) {
    return Element(limits ? "munderover" : "msubsup")
        .node(std::move(base))
        .node(slot(*sub, display, depth))
        .node(slot(*sup, display, depth));
  }
  if (sub) {
    return Element(limits ? "munder" : "msub").node(std::move(base)).node(slot(*sub, display, depth));
  }
  if (sup) {
    return Element(limits ? "mover" : "msup").node(std::move(base)).node(slot(*sup, display, depth));
  }
  return base;
}

Node slot(const Atoms& atoms, bool display, std::size_t depth) {
  return group(lower_seq(atoms, display, depth + 1));
}

Node group(Nodes nodes) {
  if (nodes.size() == 1) return std::move(nodes[0]);
  Element row("mrow");
  row.children = std::move(nodes);
  return row;
}

Node mtext(std::string_view text, bool normal) {
  Element e("mtext");
  if (normal) e = std::move(e).attr("mathvariant", "normal");
  return std::move(e).text(text);
}

}  // namespace velto_writers::math::mathml
