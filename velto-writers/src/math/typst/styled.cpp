/*
 * Turns TeX style, text and accent commands into Typst source. Style commands have their atoms
 * lowered by lower_with first and then wrapped in the strings of a table row; text commands are
 * built piece by piece, with embedded math handed back to lower_with, so nested commands recurse
 * through the general lowering. Accents are only looked up, as a function name or a combining
 * mark. The tables are constant and nothing is kept between calls, so calls may come in any order.
 */
#include "velto-writers/src/math/typst/styled.hpp"

#include <variant>

#include "velto-writers/src/math/symbols/symbols.hpp"
#include "velto-writers/src/math/typst/typst.hpp"

namespace velto_writers::math::typst::styled {

namespace body = parse::body;
namespace piece = parse::piece;

namespace {

struct StyleRow {
  std::string_view command;
  std::string_view before, after;  // around the styled text
};

// The output is before + lowered atoms + after, so the closing brackets in the last column must
// match those opened in the middle one: mathbfsfit around x gives bold(italic(sans(x))). Rows with
// two empty strings pass the text through unchanged, where a missing row would make styled_str
// give no result.
constexpr StyleRow kStyles[] = {
    {"bm", "bold(", ")"},
    {"pmb", "bold(", ")"},
    {"symbf", "bold(", ")"},
    {"mathbfup", "bold(", ")"},
    {"boldsymbol", "bold(", ")"},
    {"mathbf", "upright(bold(", "))"},
    {"mathit", "italic(", ")"},
    {"mathrm", "upright(", ")"},
    {"mathup", "upright(", ")"},
    {"mathsf", "sans(", ")"},
    {"mathsfup", "sans(", ")"},
    {"mathtt", "mono(", ")"},
    {"mathbb", "bb(", ")"},
    {"mathds", "bb(", ")"},
    {"mathcal", "cal(", ")"},
    {"mathscr", "cal(", ")"},
    {"mathfrak", "frak(", ")"},
    {"mathbfit", "bold(italic(", "))"},
    {"mathsfit", "italic(sans(", "))"},
    {"mathbfcal", "bold(cal(", "))"},
    {"mathbfscr", "bold(cal(", "))"},
    {"mathbfsfup", "bold(sans(", "))"},
    {"mathbfsfit", "bold(italic(sans(", ")))"},
    {"mathbffrak", "bold(frak(", "))"},
    {"boxed", "#box(stroke: black, inset: 3pt, [$ ", " $])"},
    {"phantom", "#hide[", "]"},
    {"cancel", "cancel(", ")"},
    {"xcancel", "cancel(", ", cross: #true)"},
    {"bcancel", "cancel(", ", inverted: #true)"},
    {"overparen", "", "^paren.t"},
    {"underparen", "", "_paren.b"},
    {"mathord", "", ""},
    {"mathrel", "", ""},
    {"mathbin", "", ""},
    {"mathopen", "", ""},
    {"mathclose", "", ""},
    {"mathpunct", "", ""},
};

struct AccentRow {
  std::string_view command;
  std::string_view func;  // empty: none
  char32_t mark;          // 0: none
};

// The two value columns are independent: dddot has a mark but no function, overline a function but
// no mark.
constexpr AccentRow kAccents[] = {
    {"bar", "macron", 0x203E},
    {"hat", "hat", 0x0302},
    {"widehat", "hat", 0x0302},
    {"vec", "arrow", 0x20D7},
    {"overrightarrow", "arrow", 0x20D7},
    {"dot", "dot", 0x0307},
    {"ddot", "dot.double", 0x0308},
    {"dddot", "", 0x20DB},
    {"ddddot", "", 0x20DC},
    {"tilde", "tilde", 0x0303},
    {"widetilde", "tilde", 0x0303},
    {"check", "caron", 0x030C},
    {"breve", "breve", 0x0306},
    {"acute", "acute", 0x0301},
    {"grave", "grave", 0x0300},
    {"mathring", "circle", 0x030A},
    {"overline", "overline", 0},
    {"underline", "underline", 0},
    {"overleftarrow", "arrow.l", 0x20D6},
    {"underleftarrow", "", 0x20EE},
    {"underrightarrow", "", 0x20EF},
    {"overleftrightarrow", "arrow.l.r", 0x20E1},
};

// The pointer leads into the constant table, so it stays valid and the caller frees nothing.
const AccentRow* accent_row(std::string_view command) {
  for (const AccentRow& row : kAccents) {
    if (row.command == command) return &row;
  }
  return nullptr;
}

// A Typst string: backslashes doubled, double quotation marks escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Working byte by byte is sound for UTF-8, whose multi-byte sequences never contain an ASCII
    // byte.
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::optional<std::string_view> text_style(std::string_view command) {
  if (command == "text" || command == "mbox" || command == "textrm") return "upright";
  if (command == "textbf") return "bold";
  if (command == "textit") return "italic";
  if (command == "texttt") return "mono";
  if (command == "textsf") return "sans";
  return std::nullopt;
}

// Spaces as Typst math code, for use between pieces; space_char gives characters instead, for
// names that may end up inside a string literal, where code would read as letters.
std::string_view space_text(parse::SpaceWidth width) {
  switch (width) {
    case parse::SpaceWidth::Thin: return "thin";
    case parse::SpaceWidth::Thick: return "#h(0em)";
    case parse::SpaceWidth::Medium: return "med";
    case parse::SpaceWidth::NegativeThin: return "#h(-1em)";
  }
  return "";
}

std::string_view space_char(parse::SpaceWidth width) {
  switch (width) {
    case parse::SpaceWidth::Thin: return "\u2006";
    case parse::SpaceWidth::Thick: return "\u2005";
    case parse::SpaceWidth::Medium: return "\u00A0";
    case parse::SpaceWidth::NegativeThin: return "\u200A";
  }
  return "";
}

}  // namespace

// A formula part in a colour: the colours that xcolor and Typst both name,
// and "#" with six hex digits; another colour leaves the part as it is.
std::string coloured(std::string_view colour, const std::string& part) {
  struct Row {
    std::string_view tex, typst;
  };
  static constexpr Row kColours[] = {
      {"red", "red"},       {"blue", "blue"},     {"green", "green"},   {"black", "black"},
      {"white", "white"},   {"gray", "gray"},     {"yellow", "yellow"}, {"orange", "orange"},
      {"purple", "purple"}, {"teal", "teal"},     {"olive", "olive"},   {"lime", "lime"},
      {"cyan", "aqua"},     {"magenta", "fuchsia"},
  };
  std::string fill;
  for (const Row& r : kColours) {
    if (r.tex == colour) fill = std::string(r.typst);
  }
  // The length test comes first, so colour[0] is not read from an empty view. "#1a2B3c" has 7
  // characters and passes; the short form "#fff" does not and leaves the part uncoloured.
  if (colour.size() == 7 && colour[0] == '#' &&
      std::all_of(colour.begin() + 1, colour.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      })) {
    fill = "rgb(\"" + std::string(colour) + "\")";
  }
  if (fill.empty() || part.empty()) return part;
  // The square brackets switch to markup, so the dollar signs are needed to return to math: red
  // around x gives #text(fill: red)[$x$].
  return "#text(fill: " + fill + ")[$" + part + "$]";
}

std::optional<std::string> styled_str(bool display, std::string_view command, const parse::Atoms& atoms) {
  auto t = lower_with(display, atoms, false);
  if (!t) return std::nullopt;
  // The colour travels inside the command, as whatever follows the prefix.
  if (command.starts_with(parse::kColourPrefix)) return coloured(command.substr(parse::kColourPrefix.size()), *t);
  if (command == "mathop") {
    auto name = operator_name(atoms);
    // Not a plain multi-letter name, for instance one letter or a letter with a script: the
    // ordinary lowering stands.
    if (!name) return t;
    if (symbols::named_function(*name)) return name;
    // No escaping is needed, since operator_name yields only ASCII letters.
    return "\"" + *name + "\"";
  }
  for (const StyleRow& row : kStyles) {
    if (row.command != command) continue;
    // A style function takes one argument: an empty group is the empty text.
    if (t->empty() && row.before.ends_with('(')) *t = "\"\"";
    return std::string(row.before) + *t + std::string(row.after);
  }
  return std::nullopt;
}

std::optional<std::string> text_str(bool display, std::string_view command,
                                    const std::vector<parse::TextPiece>& pieces) {
  if (auto style = text_style(command)) {
    if (pieces.empty()) return std::string(*style) + "(\"\")";
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // The blank keeps neighbouring pieces from running together into one Typst token; it is
      // written even beside an empty text piece.
      if (i > 0) out += ' ';
      if (const auto* t = std::get_if<piece::Text>(&pieces[i])) {
        if (!t->text.empty()) out += std::string(*style) + "(" + quoted(t->text) + ")";
      } else if (const auto* s = std::get_if<piece::Space>(&pieces[i])) {
        out += space_text(s->width);
      } else {
        // std::get throws for anything but Math, so a further piece type would need a branch of
        // its own above.
        auto m = lower_with(display, std::get<piece::Math>(pieces[i]).atoms, false);
        if (!m) return std::nullopt;
        out += *m;
      }
    }
    return out;
  }
  if (command == "operatorname" || command == "operatorname*") {
    std::string name;
    for (const parse::TextPiece& p : pieces) {
      if (const auto* t = std::get_if<piece::Text>(&p)) name += t->text;
      if (const auto* s = std::get_if<piece::Space>(&p)) name += space_char(s->width);
    }
    if (symbols::named_function(name)) return name;
    // Unlike a mathop name, this text can hold quotation marks or backslashes, hence the escaping.
    return quoted(name);
  }
  return std::nullopt;
}

std::optional<std::string_view> accent_func(std::string_view command) {
  const AccentRow* row = accent_row(command);
  // An unknown command and a known one without a function look the same to the caller; accent_mark
  // may still have an answer, as for dddot.
  if (!row || row->func.empty()) return std::nullopt;
  return row->func;
}

std::optional<char32_t> accent_mark(std::string_view command) {
  const AccentRow* row = accent_row(command);
  if (!row || row->mark == 0) return std::nullopt;
  return row->mark;
}

std::optional<std::string> operator_name(const parse::Atoms& atoms) {
  // A single letter stays a variable, and an empty list can never produce an empty name.
  if (atoms.size() < 2) return std::nullopt;
  std::string out;
  for (const parse::Atom& atom : atoms) {
    const auto* c = std::get_if<body::Char>(&atom.nucleus);
    if (!c || atom.sub || atom.sup || !atom.siblings.empty()) return std::nullopt;
    // This range check also makes the narrowing to char below lossless.
    if (!((c->c >= 'a' && c->c <= 'z') || (c->c >= 'A' && c->c <= 'Z'))) return std::nullopt;
    out += static_cast<char>(c->c);
  }
  return out;
}

}  // namespace velto_writers::math::typst::styled
