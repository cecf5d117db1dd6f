/*
 * Turns rendered pieces into TeX for fence groups, mfenced elements, matrix environments and
 * scripts. Row assembly classifies an mo with fence_of and gives the pieces between two fences to
 * render_group, while an mfenced passes its attributes as raw text to fenced_result, which
 * classifies them itself before grouping. On both routes a Fence without a code point means an
 * empty side. The flags set on a returned Piece decide how an outer group or script treats it
 * later.
 */
#include "velto-readers/src/mathml/fences.hpp"

#include <algorithm>
#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/mathml/symbols.hpp"
#include "velto-readers/src/mathml/tokens.hpp"

namespace velto_readers::mathml {
namespace {

namespace unicode = velto_ast::unicode;
using namespace symbols;

// Bars pass both this test and the closing one, since an mfenced attribute already says which side
// it is on.
bool opens_fence(std::uint8_t k) {
  return k == kOpen || k == kDoubleBar || k == kBar || k == kOpenPlain || k == kTripleBar;
}
bool closes_fence(std::uint8_t k) {
  return k == kClose || k == kDoubleBar || k == kBar || k == kClosePlain || k == kTripleBar;
}

// An absent fence fails the test, so one-sided groups do not take the plain form.
bool plain_ascii(const Fence& f) {
  if (!f.code_point) return false;
  char32_t c = *f.code_point;
  return c == '(' || c == ')' || c == '[' || c == ']' || c == '|';
}

// The text as one character with a symbol entry, as a fence.
std::optional<Fence> entry_fence(std::string_view text) {
  auto c = single_code_point(text);
  if (!c) return std::nullopt;
  auto entry = symbol(*c);
  if (!entry) return std::nullopt;
  return Fence{std::string(entry->tex), *c, entry->cls};
}

// The three outcomes for an mfenced attribute: empty, a fence usable on its side, or any other
// text, which is rendered as an ordinary operator.
struct Absent {};
struct Delimiter {
  Fence fence;
};
struct Operator {
  Piece piece;
  std::optional<Fence> fence;
  bool closing = false;
};
using FenceSpec = std::variant<Absent, Delimiter, Operator>;

FenceSpec fence_attribute(std::string_view text, bool (*test)(std::uint8_t), Faces faces) {
  if (text.empty()) return Absent{};
  std::optional<Fence> fence = entry_fence(text);
  if (fence && test(fence->cls)) return Delimiter{std::move(*fence)};
  Operator op{render_operator(text, faces), fence, false};
  if (fence) {
    std::uint8_t k = fence->cls;
    // Ends up true just for an open attribute holding a closing fence, because closes_fence has
    // already accepted these classes on the other side.
    op.closing = k == kClose || k == kDoubleBar || k == kClosePlain || k == kTripleBar;
  }
  return op;
}

Piece grouped_piece(const std::vector<Piece>& items) {
  Tokens tokens;
  flatten(items, tokens);
  Piece p;
  p.tex = trim_row(tokens.text());
  p.grouped = true;
  return p;
}

// Inside scripts the delimiters are plain tokens without "\left" and "\right", and an absent body
// leaves the two sides next to each other.
Piece scripted_fence(const FenceSpec& open, const std::optional<Piece>& body, const FenceSpec& close) {
  Tokens tokens;
  auto side = [&](const FenceSpec& spec) {
    if (const auto* d = std::get_if<Delimiter>(&spec)) tokens.push(d->fence.tex, 0);
    if (const auto* o = std::get_if<Operator>(&spec)) flatten({&o->piece, 1}, tokens);
  };
  side(open);
  if (body) flatten({&*body, 1}, tokens);
  side(close);
  Piece p;
  p.tex = tokens.take();
  p.grouped = true;
  return p;
}

}  // namespace

std::optional<Fence> fence_of(std::string_view text) {
  if (text.empty()) return std::nullopt;
  if (auto c = single_code_point(text)) {
    auto entry = symbol(*c);
    // Relies on the numeric order of the classes: kStretchy and everything above it counts as a
    // fence.
    if (entry && entry->cls >= kStretchy) return Fence{std::string(entry->tex), *c, entry->cls};
    return std::nullopt;
  }
  auto row = operator_entry(text);
  if (row && row->cls == kStretchy) {
    // Longer operator texts qualify only as stretchy. The first character serves as the code
    // point, which is what makes present() true.
    return Fence{std::string(row->tex), unicode::decode(text, 0).code_point, kStretchy};
  }
  return std::nullopt;
}

Piece render_group(const Fence& open, const std::vector<Piece>& pieces, const Fence& close) {
  // Set when the only piece is a row already wrapped in empty fences; its inner body is reused so
  // that the new fences replace the empty ones.
  const std::string* single_body =
      pieces.size() == 1 && pieces.front().body ? &*pieces.front().body : nullptr;
  Piece out;
  if (pieces.empty()) {
    Tokens tokens;
    if (open.present()) tokens.push(open.tex, 0);
    if (close.present()) tokens.push(close.tex, 0);
    out.tex = tokens.take();
    // With no contents the fences stand alone, and the piece is grouped only if both are there.
    out.grouped = open.present() && close.present();
    return out;
  }
  bool all_simple = std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.simple; });
  if (plain_ascii(open) && plain_ascii(close) && !single_body && all_simple) {
    Tokens tokens;
    tokens.push(open.tex, 0);
    flatten(pieces, tokens);
    tokens.push(close.tex, 0);
    out.tex = tokens.take();
    return out;
  }
  std::string body;
  if (single_body) {
    body = *single_body;
  } else {
    Tokens tokens;
    // Fences of class kOpenPlain and above are not written after "\left"; this one becomes the
    // first token of the body and the left side stays ".".
    if (open.present() && open.cls >= kOpenPlain) tokens.push(open.tex, 0);
    flatten(pieces, tokens);
    body = trim_row(tokens.text());
  }
  std::string_view left = open.present() && open.cls < kOpenPlain ? std::string_view(open.tex) : ".";
  std::string_view right = ".";
  std::string_view trailer;
  if (close.present()) {
    if (close.cls < kOpenPlain) right = close.tex;
    else trailer = close.tex;
  }
  // The fixed text takes at most 13 characters: 5 for "\left", 6 for "\right" and two spaces.
  out.tex.reserve(body.size() + left.size() + right.size() + trailer.size() + 14);
  out.tex.append("\\left").append(left).append(" ").append(body);
  if (!body.empty()) out.tex.append(" ");
  out.tex.append("\\right").append(right).append(trailer);
  if (!open.present() && !close.present()) out.body = std::move(body);
  return out;
}

// Splits by code point, not by byte, so "; ," gives two separators and a blank string gives none.
std::vector<std::string> separator_list(std::string_view separators) {
  std::vector<std::string> out;
  for (std::size_t pos = 0; pos < separators.size();) {
    auto d = unicode::decode(separators, pos);
    if (!unicode::is_white_space(d.code_point)) out.push_back(unicode::encode(d.code_point));
    pos += d.length;
  }
  return out;
}

Piece fenced_result(std::vector<Piece> pieces, std::string_view open_text, std::string_view close_text,
                    Faces faces, bool in_script) {
  std::optional<Piece> body;
  // A single piece is moved as it is, keeping the body that render_group may unwrap.
  if (pieces.size() == 1) body = std::move(pieces.front());
  else if (!pieces.empty()) body = grouped_piece(pieces);
  FenceSpec open = fence_attribute(open_text, opens_fence, faces);
  FenceSpec close = fence_attribute(close_text, closes_fence, faces);
  if (in_script) return scripted_fence(open, body, close);

  std::optional<Piece> lead;
  // A closing fence given as the open attribute is set before the result as a piece of its own,
  // and the rest is built as if there were no open fence.
  if (auto* op = std::get_if<Operator>(&open); op && op->closing) {
    lead = render_group(Fence{}, {}, *op->fence);
    open = Absent{};
  }
  Piece result;
  if (!lead && std::holds_alternative<Absent>(open) && std::holds_alternative<Absent>(close)) {
    result = body ? std::move(*body) : Piece{};
  } else {
    std::vector<Piece> items;
    if (auto* op = std::get_if<Operator>(&open)) items.push_back(op->piece);
    if (body) {
      items.push_back(std::move(*body));
    } else {
      // Stands in for a missing body so that render_group does not take its path for an empty
      // list.
      Piece empty;
      empty.grouped = true;
      items.push_back(std::move(empty));
    }
    if (auto* op = std::get_if<Operator>(&close)) items.push_back(op->piece);
    const auto* od = std::get_if<Delimiter>(&open);
    const auto* cd = std::get_if<Delimiter>(&close);
    if (od || cd) {
      result = render_group(od ? od->fence : Fence{}, items, cd ? cd->fence : Fence{});
    } else {
      result = grouped_piece(items);
    }
  }
  if (lead) result = grouped_piece({std::move(*lead), std::move(result)});
  return result;
}

// The returned views point to literals, not to the arguments. Single and double bars may be mixed,
// but any other pair must match exactly.
std::optional<MatrixEnvironment> matrix_environment(std::string_view open, std::string_view close) {
  if (open == "(" && close == ")") return MatrixEnvironment{"pmatrix", "", ""};
  if (open == "[" && close == "]") return MatrixEnvironment{"bmatrix", "", ""};
  if (open == "{" && close == "}") return MatrixEnvironment{"Bmatrix", "", ""};
  auto bar = [](std::string_view t) -> std::optional<std::string_view> {
    if (t == "|") return "|";
    if (t == "\u2016") return "\\|";
    return std::nullopt;
  };
  auto l = bar(open);
  auto r = bar(close);
  if (l && r) return MatrixEnvironment{"matrix", *l, *r};
  return std::nullopt;
}

std::string join_cells(const std::vector<std::string>& cells) {
  std::string out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i == 0) {
      out = cells[0];
      continue;
    }
    // Reuses a space already there, so the cells "a", "" and "b" give "a & & b" without a double
    // space.
    if (out.empty() || out.back() != ' ') out += ' ';
    out += "& ";
    std::string_view cell = cells[i];
    while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
    out.append(cell);
  }
  return out;
}

std::string matrix_text(std::vector<std::vector<std::string>>& rows, std::string_view environment) {
  std::size_t width = 0;
  std::size_t cells = 0;
  for (const auto& row : rows) {
    width = std::max(width, row.size());
    cells += row.size();
  }
  // Padding short rows to the widest one is bounded by the table's own
  // size: a wide first row over many short ones would otherwise ask for
  // rows × width empty cells.  TeX accepts the short rows left unpadded.
  std::size_t allowance = 16 * (cells + rows.size()) + 4096;
  std::string out = "\\begin{" + std::string(environment) + "}\n";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto& row = rows[r];
    std::size_t missing = width - row.size();
    // All rows draw on one allowance. Rows of 2, 1 and 2 cells start with 16 * (5 + 3) + 4096 =
    // 4224, and padding the second leaves 4223. A row needing more than remains is left short,
    // while later ones may still fit.
    if (missing <= allowance) {
      allowance -= missing;
      row.resize(width);
    }
    std::string line = join_cells(row);
    if (r + 1 < rows.size()) {
      // Removes the space left after a final empty cell before adding the row end, which the last
      // row does not get.
      line.resize(trim_end_white(line).size());
      line += " \\\\\n";
    }
    out += line;
  }
  out += "\n\\end{" + std::string(environment) + "}";
  return out;
}

std::string brace_base(const Piece& piece) {
  std::string t = trim_row(piece.tex);
  if (piece.grouped || piece.scripted) return "{" + t + "}";
  if (piece.spaced) return " " + t;
  return t;
}

Piece multiscripts_piece(const Piece& base, const ScriptSide& pre, const ScriptSide& post) {
  Piece p;
  // The empty group carries the prescripts; without it they would attach to whatever precedes the
  // element.
  if (pre.present) p.tex = "{}_{" + pre.subs + "}^{" + pre.sups + "}";
  p.tex += brace_base(base);
  if (post.present) p.tex += "_{" + post.subs + "}^{" + post.sups + "}";
  p.grouped = pre.present;
  p.scripted = pre.present || post.present;
  // Tells to_tex to put "{}" in front when this piece is the whole formula.
  p.lead_group = !pre.present;
  return p;
}

}  // namespace velto_readers::mathml
