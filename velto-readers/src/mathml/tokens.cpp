/*
 * Turns the text of single token elements into TeX with fixed tables and no access to the tree.
 * Characters pass through `character_tex`, which drops a face command already in force around
 * them, and `map_characters` joins the results through `Tokens` so that commands stay apart.
 * Operators and identifiers come back as a `Piece`, whose flags carry spacing, bracing and limits
 * to whoever builds the row. An unknown face falls back to a default, while unknown spaces,
 * enclosures and accents give an empty optional.
 */
#include "velto-readers/src/mathml/tokens.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/mathml/symbols.hpp"

namespace velto_readers::mathml {
namespace {

namespace unicode = velto_ast::unicode;

// Math mode gets a single command per face, so combined styles lose a part: "bold-italic" is just
// bold. "normal" must stay first, because `selected_face` falls back to the first row.
constexpr std::pair<std::string_view, std::string_view> kFaces[] = {
    {"normal", "\\mathrm"},
    {"bold", "\\mathbf"},
    {"italic", "\\mathit"},
    {"bold-italic", "\\mathbf"},
    {"double-struck", "\\mathbb"},
    {"script", "\\mathcal"},
    {"bold-script", "\\mathcal"},
    {"fraktur", "\\mathfrak"},
    {"bold-fraktur", "\\mathfrak"},
    {"sans-serif", "\\mathsf"},
    {"bold-sans-serif", "\\mathbf"},
    {"sans-serif-italic", "\\mathsf"},
    {"sans-serif-bold-italic", "\\mathbf"},
    {"monospace", "\\mathtt"},
};

// Text-mode commands of a face, outermost first.
constexpr std::pair<std::string_view, std::string_view> kTextFaces[] = {
    {"bold", "\\textbf"},
    {"italic", "\\textit"},
    {"monospace", "\\texttt"},
    {"sans-serif", "\\textsf"},
    {"bold-italic", "\\textit\\textbf"},
    {"bold-sans-serif", "\\textbf\\textsf"},
    {"sans-serif-italic", "\\textit\\textsf"},
    {"sans-serif-bold-italic", "\\textbf\\textit\\textsf"},
};

// A word in this list is written as the command of the same name, so an added word must be one
// that TeX knows.
constexpr std::string_view kFunctions[] = {
    "ln",  "lg",  "Pr",  "sin", "cos", "tan", "cot",  "sec",  "csc",  "log",    "exp",
    "lim", "max", "min", "sup", "inf", "det", "dim",  "gcd",  "hom",  "ker",    "arg",
    "deg", "sinh", "cosh", "tanh", "coth", "arcsin", "arccos", "arctan", "limsup", "liminf",
};

// Widths in mu, 18 of which make one em.
constexpr std::pair<std::string_view, std::int32_t> kNamedSpaces[] = {
    {"veryverythinmathspace", 1}, {"verythinmathspace", 2},      {"thinmathspace", 3},
    {"mediummathspace", 4},       {"thickmathspace", 5},         {"verythickmathspace", 6},
    {"veryverythickmathspace", 7},
};

// `second` is empty unless the mark needs two nested commands, as the double overline does.
struct Accent {
  char32_t c;
  std::string_view first;
  std::string_view second;
};

// The spacing and the combining form of a mark have rows of their own and may differ: U+005E gives
// "\hat" but U+0302 gives "\widehat".
constexpr Accent kAccents[] = {
    {0x005E, "\\hat", ""},        {0x0060, "\\grave", ""},       {0x02C6, "\\widehat", ""},
    {0x0302, "\\widehat", ""},    {0x02DC, "\\widetilde", ""},   {0x0303, "\\widetilde", ""},
    {0x02C7, "\\check", ""},      {0x030C, "\\check", ""},       {0x00B4, "\\acute", ""},
    {0x0301, "\\acute", ""},      {0x0300, "\\grave", ""},       {0x02D8, "\\breve", ""},
    {0x0306, "\\breve", ""},      {0x0307, "\\dot", ""},         {0x0308, "\\ddot", ""},
    {0x030A, "\\mathring", ""},   {0x00AF, "\\overline", ""},    {0x0305, "\\overline", ""},
    {0x033F, "\\overline", "\\overline"},                        {0x0304, "\\bar", ""},
    {0x203E, "\\bar", ""},        {0x20DB, "\\dddot", ""},       {0x20DC, "\\ddddot", ""},
    {0x20D7, "\\overrightarrow", ""}, {0x20D6, "\\overleftarrow", ""}, {0x23DE, "\\overbrace", ""},
    {0x23B4, "\\overbracket", ""},
};

}  // namespace

// The name returned is the table's own text, not `value`, so the result does not depend on the
// caller's string.
SelectedFace selected_face(std::string_view value) {
  for (const auto& [name, command] : kFaces) {
    if (name == value) return {name, command};
  }
  return {kFaces[0].first, kFaces[0].second};
}

std::string in_text_face(std::optional<std::string_view> face, std::string_view text) {
  std::string_view commands = "\\text";
  // A face without a text command, such as "script", keeps the plain "\text".
  if (face) {
    for (const auto& [name, list] : kTextFaces) {
      if (name == *face) commands = list;
    }
  }
  std::string out;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < commands.size();) {
    // Searching from `pos + 1` skips the current backslash and finds the next command:
    // "\textit\textbf" around "x" gives "\textit{\textbf{x}}". The count of opened braces then
    // closes them all.
    std::size_t next = commands.find('\\', pos + 1);
    if (next == std::string_view::npos) next = commands.size();
    out.append(commands.substr(pos, next - pos)).append("{");
    ++count;
    pos = next;
  }
  out.append(text);
  out.append(count, '}');
  return out;
}

bool is_function(std::string_view text) {
  return std::find(std::begin(kFunctions), std::end(kFunctions), text) != std::end(kFunctions);
}

CharTex character_tex(char32_t c, Faces faces) {
  // A styled letter inside its own face is the plain letter, which in turn
  // may have an entry (a bold alpha inside bold is "\alpha").
  for (int guard = 0; guard < 4; ++guard) {
    auto entry = symbols::symbol(c);
    if (!entry) return {unicode::encode(c), 0};
    auto plain = within_face(entry->tex, faces);
    if (!plain) return {std::string(entry->tex), entry->cls};
    // `within_face` has checked that this is one character, so a single decode reads all of it;
    // the loop then looks that character up anew.
    c = unicode::decode(*plain, 0).code_point;
  }
  // Reached after four unwrappings, which bounds the loop whatever the table holds.
  return {unicode::encode(c), 0};
}

std::string map_characters(std::string_view text, Faces faces) {
  Tokens tokens;
  for (std::size_t pos = 0; pos < text.size();) {
    auto d = unicode::decode(text, pos);
    CharTex ct = character_tex(d.code_point, faces);
    pos += d.length;
    // Pushing per character puts a space between a command and a following letter, as in `\alpha
    // x`.
    tokens.push(ct.tex, ct.cls == symbols::kSpace ? 1 : 0);
  }
  return tokens.take();
}

Piece render_operator(std::string_view text, Faces faces) {
  Piece p;
  // The invisible operators (function application, times, separator, plus) give an empty but
  // simple piece.
  if (text == "\u2061" || text == "\u2062" || text == "\u2063" || text == "\u2064") {
    p.simple = true;
    return p;
  }
  if (auto c = single_code_point(text)) {
    CharTex ct = character_tex(*c, faces);
    p.tex = std::move(ct.tex);
    p.simple = ct.cls != symbols::kStretchy;
    p.spaced = ct.cls == symbols::kOperator;
    // Tested on the source character, since the TeX text no longer tells which one it was.
    p.takes_limits = symbols::is_large_operator(*c);
    p.kind = ct.cls == symbols::kSpace ? 1 : 0;
    return p;
  }
  if (auto row = symbols::operator_entry(text)) {
    p.tex = row->tex;
    p.simple = true;
    // No row of that table has the spaced class, so an operator such as "<=" is set tight.
    p.spaced = row->cls == symbols::kOperator;
    return p;
  }
  // What remains is taken as a name: "max" gives "\max" and "rank" gives "\operatorname{rank}",
  // and both take limits.
  p.takes_limits = true;
  if (is_function(text)) {
    p.tex = "\\" + std::string(text);
  } else {
    p.tex = "\\operatorname{" + map_characters(text, faces) + "}";
  }
  return p;
}

Piece render_identifier(std::string_view text, std::string_view command, Faces faces) {
  Piece p;
  if (text.empty()) return p;
  if (is_function(text)) {
    p.tex = "\\" + std::string(text);
    if (!command.empty()) p.tex = std::string(command) + "{" + p.tex + "}";
    p.takes_limits = true;
    return p;
  }
  // The identifier's own face counts as already in force, so its letters do not repeat the command
  // inside the braces.
  Faces own = faces.with(Faces::bit(command));
  std::string chars = map_characters(text, own);
  p.simple = true;
  if (!command.empty()) {
    p.tex = std::string(command) + "{" + chars + "}";
    return p;
  }
  auto one = single_code_point(text);
  // Without a face command, a longer name or a styled letter is braced in a row, so "ab" becomes
  // "{ab}" while "x" stays bare.
  p.grouped = !one || character_tex(*one, own).cls == symbols::kStyled;
  p.tex = std::move(chars);
  return p;
}

std::optional<std::int32_t> space_mu(std::string_view width) {
  for (const auto& [name, mu] : kNamedSpaces) {
    if (width == name) return mu;
    // "negative" has 8 letters; "negativethinmathspace" gives -3.
    if (width.size() == name.size() + 8 && width.starts_with("negative") && width.substr(8) == name) {
      return -mu;
    }
  }
  if (!width.ends_with("em")) return std::nullopt;
  std::string_view number = width.substr(0, width.size() - 2);
  if (number.empty() || number.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // The number must be used up, so "1 em" with its inner space has no width; `from_chars` also
  // accepts "inf" and "nan", which are turned away here.
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  // Rounds to whole mu: "0.5em" is 9, and "0.1667em" is 3.0006 and so 3, which `space_command`
  // writes as `\,`.
  double mu = std::nearbyint(value * 18.0);
  // The limits are tested before the cast, because converting a double that does not fit the
  // integer is undefined.
  if (!std::isfinite(mu) || mu >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (mu <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(mu);
}

// Widths with a short TeX command use it, and zero writes nothing; 7 gives "\mspace{7mu}".
std::string space_command(std::int32_t mu) {
  switch (mu) {
    case -3: return "\\!";
    case 0: return "";
    case 3: return "\\,";
    case 4: return "\\ ";
    case 5: return "\\;";
    case 18: return "\\quad";
    case 36: return "\\qquad";
    default: return "\\mspace{" + std::to_string(mu) + "mu}";
  }
}

std::optional<std::string_view> enclose_command(std::string_view notation) {
  bool up = false, down = false, box = false;
  for (std::size_t pos = 0; pos < notation.size();) {
    auto d = unicode::decode(notation, pos);
    if (unicode::is_white_space(d.code_point)) {
      pos += d.length;
      continue;
    }
    std::size_t end = pos;
    while (end < notation.size()) {
      auto e = unicode::decode(notation, end);
      if (unicode::is_white_space(e.code_point)) break;
      end += e.length;
    }
    std::string_view word = notation.substr(pos, end - pos);
    // Flags are gathered over the whole list, so order, repeats and unknown words do not matter.
    up |= word == "updiagonalstrike";
    down |= word == "downdiagonalstrike";
    box |= word == "box";
    pos = end;
  }
  // One command is chosen, strikes before the box: "box updiagonalstrike" gives "\cancel".
  if (up && down) return "\\xcancel";
  if (down) return "\\bcancel";
  if (up) return "\\cancel";
  if (box) return "\\boxed";
  return std::nullopt;
}

std::optional<std::vector<std::string_view>> accent_commands(std::string_view text) {
  auto c = single_code_point(text);
  // An overscript of several characters is never an accent.
  if (!c) return std::nullopt;
  for (const Accent& a : kAccents) {
    if (a.c != *c) continue;
    std::vector<std::string_view> out{a.first};
    if (!a.second.empty()) out.push_back(a.second);
    return out;
  }
  return std::nullopt;
}

}  // namespace velto_readers::mathml
