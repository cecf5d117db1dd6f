// Compact printed forms of math tokens and atom trees, for the tables of
// the math tests.
//
// Atoms: a character as itself, \name for a command, #12 for a number, ':='
// EB (empty base), P2 (primes), {} (empty group), G[..] (group), and
// Kind(args) for the rest.  Scripts follow as _[..] and ^[..]; siblings as
// ,_[..] or ,^[..], with ! when the sibling follows a group; limits as /L1.
#pragma once

#include <string>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/parse/tree.hpp"

namespace math_test {

namespace p = velto_writers::math::parse;

// Declared ahead of its definition because print_pieces, rows and print_body call it, while it
// calls print_body in turn. The printers are mutually recursive, one round for each level of
// nesting in the tree.
std::string print(const p::Atoms& atoms);

inline std::string chr(char32_t c) { return velto_ast::unicode::encode(c); }

// A character is quoted here, as 'x', while print_body writes it bare, so a token dump and a tree
// dump of the same formula look different. The last branch has no type test: a token kind added to
// the variant prints as SP until it gets its own branch.
inline std::string print_token(const p::Token& t) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, p::tok::Command>) return "\\" + v.name;
        else if constexpr (std::is_same_v<T, p::tok::Char>) return "'" + chr(v.c) + "'";
        else if constexpr (std::is_same_v<T, p::tok::Number>) return "#" + v.text;
        else if constexpr (std::is_same_v<T, p::tok::Subscript>) return "_";
        else if constexpr (std::is_same_v<T, p::tok::Superscript>) return "^";
        else if constexpr (std::is_same_v<T, p::tok::BeginGroup>) return "{";
        else if constexpr (std::is_same_v<T, p::tok::EndGroup>) return "}";
        else return "SP";
      },
      t);
}

// Joins the tokens with single spaces. The tokens Char x, Subscript and Number 1 print as 'x' _
// #1, and an empty list prints as an empty string.
inline std::string print_tokens(const p::Tokens& tokens) {
  std::string out;
  for (const auto& t : tokens) {
    if (!out.empty()) out += ' ';
    out += print_token(t);
  }
  return out;
}

// Joins the pieces of a text command with commas. Text is quoted, a space is sp and the number of
// its width, and math goes back through print between dollar signs: the text a followed by the
// formula x gives 'a',$x$.
inline std::string print_pieces(const std::vector<p::TextPiece>& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (!out.empty()) out += ",";
    if (auto* t = std::get_if<p::piece::Text>(&piece)) out += "'" + t->text + "'";
    else if (auto* s = std::get_if<p::piece::Space>(&piece)) out += "sp" + std::to_string(int(s->width));
    else out += "$" + print(std::get<p::piece::Math>(piece).atoms) + "$";
  }
  return out;
}

// A missing delimiter prints as a dot, as TeX writes it in \left. and \right. forms. Others print
// as the number behind the Delim value, so renumbering Delim changes the expected strings.
inline std::string opt_delim(const std::optional<p::Delim>& d) {
  return d ? std::to_string(int(*d)) : std::string(".");
}

// Puts each row in parentheses and an ampersand between cells: two rows of two cells print as
// (a&b)(c&d). A row without cells and a row with one empty cell both print as ().
inline std::string rows(const std::vector<p::Row>& rs) {
  std::string out;
  for (const auto& r : rs) {
    out += "(";
    for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "&" : "") + print(r[i]);
    out += ")";
  }
  return out;
}

// Picks the form by the static type of the variant's content. The final branch takes whatever is
// left, reads its text and prints Label, so a new body kind needs a branch above it: without one
// it either fails to compile, having no text, or shows up as a label.
inline std::string print_body(const p::Body& b) {
  namespace body = p::body;
  return std::visit(
      [](const auto& n) -> std::string {
        using N = std::decay_t<decltype(n)>;
        // Wraps a nested list in brackets and leads the recursion back into print. An empty
        // argument still shows as [], which keeps the argument positions readable.
        auto l = [](const p::Atoms& a) { return "[" + print(a) + "]"; };
        if constexpr (std::is_same_v<N, body::Command>) return "\\" + n.name;
        else if constexpr (std::is_same_v<N, body::Char>) return chr(n.c);
        else if constexpr (std::is_same_v<N, body::ColonEquals>) return ":=";
        else if constexpr (std::is_same_v<N, body::Number>) return "#" + n.text;
        else if constexpr (std::is_same_v<N, body::EmptyBase>) return "EB";
        else if constexpr (std::is_same_v<N, body::Primes>) return "P" + std::to_string(int(n.count));
        else if constexpr (std::is_same_v<N, body::EmptyGroup>) return "{}";
        else if constexpr (std::is_same_v<N, body::Group>) return "G" + l(n.atoms);
        else if constexpr (std::is_same_v<N, body::Accent>) return "Accent(" + n.name + "," + l(n.arg) + ")";
        else if constexpr (std::is_same_v<N, body::Styled>) return "Styled(" + n.name + "," + l(n.arg) + ")";
        else if constexpr (std::is_same_v<N, body::Fraction>)
          return std::string(n.text_style ? "TFrac(" : "Frac(") + l(n.num) + "," + l(n.den) + ")";
        else if constexpr (std::is_same_v<N, body::Sqrt>)
          return "Sqrt(" + l(n.radicand) + (n.index ? "," + l(*n.index) : "") + ")";
        else if constexpr (std::is_same_v<N, body::Text>) return "Text(" + n.name + "," + print_pieces(n.pieces) + ")";
        else if constexpr (std::is_same_v<N, body::Binomial>)
          return "Binom" + std::to_string(int(n.form)) + "(" + l(n.top) + "," + l(n.bottom) + ")";
        else if constexpr (std::is_same_v<N, body::Matrix>) return "Matrix" + std::to_string(int(n.form)) + rows(n.rows);
        else if constexpr (std::is_same_v<N, body::Fenced>)
          return "Fenced(" + opt_delim(n.left) + "," + opt_delim(n.right) + "," + l(n.body) + ")";
        else if constexpr (std::is_same_v<N, body::Middle>)
          return std::string("Middle(") + (n.opening ? "o," : "c,") + opt_delim(n.delim) + ")";
        else if constexpr (std::is_same_v<N, body::Mod>)
          return "Mod" + std::to_string(int(n.form)) + (n.arg ? l(*n.arg) : "");
        else if constexpr (std::is_same_v<N, body::Not>) return "Not(" + n.text + ")";
        else if constexpr (std::is_same_v<N, body::NotGroup>) return "NotGroup" + l(n.atoms);
        else if constexpr (std::is_same_v<N, body::BigDelim>)
          return "Big" + std::to_string(int(n.scale)) + "(" + print(p::Atoms{n.atom->clone()}) + ")";
        else if constexpr (std::is_same_v<N, body::Brace>)
          return std::string(n.under ? "UnderBrace" : "OverBrace") + l(n.arg);
        else if constexpr (std::is_same_v<N, body::Stack>)
          return std::string(n.under ? "Under(" : "Over(") + l(n.annotation) + "," + l(n.base) + ")";
        else if constexpr (std::is_same_v<N, body::Grid>) return "Grid" + std::to_string(int(n.form)) + rows(n.rows);
        else if constexpr (std::is_same_v<N, body::ExtArrow>)
          return "Arrow(" + std::string(n.arrow) + "," + l(n.above) + (n.below ? "," + l(*n.below) : "") + ")";
        else return "Label(" + n.text + ")";
      },
      b);
}

// Writes each atom as nucleus, subscript, superscript, siblings and limits, in that fixed order
// whatever order the source had. An x with subscript 1 and superscript 2 gives x_[#1]^[#2].
inline std::string print(const p::Atoms& atoms) {
  std::string out;
  for (const auto& a : atoms) {
    if (!out.empty()) out += ' ';
    out += print_body(a.nucleus);
    // Tests whether the script is there, not whether it has content: an empty script prints as _[]
    // and so differs from a missing one.
    if (a.sub) out += "_[" + print(*a.sub) + "]";
    if (a.sup) out += "^[" + print(*a.sup) + "]";
    // Siblings keep their stored order. A subscript 2 that follows a group prints as ,_![#2].
    for (const auto& s : a.siblings) {
      out += std::string(",") + (s.kind == p::ScriptKind::Sub ? "_" : "^") + (s.after_group ? "!" : "") + "[" +
             print(s.atoms) + "]";
    }
    if (a.limits != p::kLimitsUnset) out += "/L" + std::to_string(int(a.limits));
  }
  return out;
}

}  // namespace math_test
