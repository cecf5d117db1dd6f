/*
 * Resolves the TeX commands that change how letters look and turns text commands into runs.
 * `styled_style` only computes the style for a command's argument and lowers nothing, while `text`
 * builds the elements itself and goes back to `lower_seq` for math embedded in the text. Both
 * search a constant table by name and give nothing for a name they do not know.
 */
#include "velto-writers/src/math/omml/wrappers.hpp"

#include <string>

#include "velto-writers/src/math/parse/text.hpp"

namespace velto_writers::math::omml::wrappers {

namespace {

namespace piece = parse::piece;

// How a style command sets the style of its argument.  `copy` takes the
// script, the normal-text and the bold flag over from the surrounding style
// (the class commands such as \mathrel).
struct StyleRow {
  std::string_view name;
  std::string_view script;  // empty: none
  ItalicMode italic;
  bool bold;
  bool copy;
};

constexpr ItalicMode kUp = ItalicMode::Upright;
constexpr ItalicMode kIt = ItalicMode::Italic;
constexpr ItalicMode kByGlyph = ItalicMode::Unset;

// Rows with `copy` set leave the script and bold columns blank, because `styled_style` does not
// read them there.
constexpr StyleRow kStyles[] = {
    {"bm", "", kByGlyph, true, false},
    {"pmb", "", kByGlyph, true, false},
    {"symbf", "", kByGlyph, true, false},
    {"boldsymbol", "", kByGlyph, true, false},
    {"mathbf", "", kByGlyph, true, false},
    {"mathbfup", "", kByGlyph, true, false},
    {"mathbfit", "", kIt, true, false},
    {"mathit", "", kIt, false, false},
    {"mathrm", "", kUp, false, false},
    {"mathup", "", kUp, false, false},
    {"mathbb", "double-struck", kUp, false, false},
    {"mathds", "double-struck", kUp, false, false},
    {"mathcal", "script", kUp, false, false},
    {"mathscr", "script", kUp, false, false},
    {"mathfrak", "fraktur", kUp, false, false},
    {"mathsf", "sans-serif", kUp, false, false},
    {"mathsfup", "sans-serif", kUp, false, false},
    {"mathsfit", "sans-serif", kIt, false, false},
    {"mathtt", "monospace", kUp, false, false},
    {"mathbfcal", "script", kUp, true, false},
    {"mathbfscr", "script", kUp, true, false},
    {"mathbffrak", "fraktur", kUp, true, false},
    {"mathbfsfup", "sans-serif", kUp, true, false},
    {"mathbfsfit", "sans-serif", kIt, true, false},
    {"mathop", "", kUp, false, true},
    {"mathord", "", kUp, false, true},
    {"mathrel", "", kUp, false, true},
    {"mathbin", "", kUp, false, true},
    {"mathopen", "", kUp, false, true},
    {"mathclose", "", kUp, false, true},
    {"mathpunct", "", kUp, false, true},
};

struct TextRow {
  std::string_view name;
  std::string_view script;
  ItalicMode italic;
  bool bold;
};

constexpr TextRow kTexts[] = {
    {"text", "", kUp, false},   {"mbox", "", kUp, false},
    {"textrm", "", kUp, false}, {"textbf", "", kUp, true},
    {"textit", "", kIt, false}, {"texttt", "monospace", kUp, false},
    {"textsf", "sans-serif", kUp, false},
};

// Turns the table's empty string into an absent script, since a script that is present stands for
// an "m:scr" value.
std::optional<std::string_view> script_of(std::string_view s) {
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

// A font command replaces the surrounding style and does not add to it: \mathbf inside \mathsf
// gives bold without the sans-serif script. A class command keeps script, normal-text and bold but
// sets the slant upright, so \mathrel inside \mathbfit stays bold and loses the italic.
std::optional<OmmlStyle> styled_style(std::string_view name, const OmmlStyle& current) {
  for (const StyleRow& r : kStyles) {
    if (r.name != name) continue;
    OmmlStyle s;
    s.has_style = true;
    s.italic_mode = r.italic;
    if (r.copy) {
      s.script = current.script;
      s.normal_text = current.normal_text;
      s.bold = current.bold;
    } else {
      s.script = script_of(r.script);
      s.bold = r.bold;
    }
    return s;
  }
  return std::nullopt;
}

// Operator names become one run, so a math piece among them gives nothing. The other commands add
// elements piece by piece, in order; with no pieces they return an empty list, which is a success
// and not the same as nothing.
std::optional<Elements> text(std::string_view name, const std::vector<parse::TextPiece>& pieces,
                             int depth) {
  if (name == "operatorname" || name == "operatorname*") {
    std::string joined;
    for (const auto& p : pieces) {
      if (auto* t = std::get_if<piece::Text>(&p)) {
        joined += t->text;
      } else if (auto* sp = std::get_if<piece::Space>(&p)) {
        // A space has only a width, so it is turned into characters to fit in the same run as the
        // name.
        joined += parse::text::space_text(sp->width);
      } else {
        return std::nullopt;
      }
    }
    return Elements{upright_run(joined)};
  }
  for (const TextRow& r : kTexts) {
    if (r.name != name) continue;
    OmmlStyle style;
    style.has_style = true;
    style.normal_text = true;
    style.script = script_of(r.script);
    style.italic_mode = r.italic;
    style.bold = r.bold;
    Elements out;
    for (const auto& p : pieces) {
      if (auto* t = std::get_if<piece::Text>(&p)) {
        // Text pieces go in as `Symbol` whatever they contain, letters and digits included, so a
        // whole piece stays one run with one set of properties.
        out.push_back(leaf(t->text, GlyphKind::Symbol, style));
      } else if (auto* sp = std::get_if<piece::Space>(&p)) {
        out.push_back(leaf(parse::text::space_text(sp->width), GlyphKind::Symbol, style));
      } else {
        // Math inside text starts from a default style, so the x in \textbf{a $x$} does not
        // inherit the bold. `std::get` relies on `Math` being the only kind left after the two
        // tests above; any other would throw.
        auto lowered = lower_seq(std::get<piece::Math>(p).atoms, OmmlStyle{}, depth + 1, false);
        if (!lowered) return std::nullopt;
        for (Element& e : *lowered) out.push_back(std::move(e));
      }
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace velto_writers::math::omml::wrappers
