#include "velto-writers/src/latex/math_forms.hpp"

#include <algorithm>
#include <iterator>
#include <map>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/symbols/table.hpp"

#include "velto-writers/src/math/mathml/mathml.hpp"
#include "velto-writers/src/math/parse/parse.hpp"

namespace velto_writers::latex::math_forms {

namespace {

struct LackedCommand {
  std::string_view name;
  // The standard spelling of what the math engine reads the command as;
  // empty where LaTeX has none.
  std::string_view form;
};

// The commands the math engine knows that pdflatex with amsmath, amssymb and
// xcolor leaves undefined, sorted by name.  A symbol whose glyph LaTeX spells
// otherwise takes that spelling (a capital Greek letter that looks Latin is
// the upright Latin letter); the rest have no faithful form.
constexpr LackedCommand kLacked[] = {
    {"Alpha", "\\mathrm{A}"}, {"Aries", ""}, {"Beta", "\\mathrm{B}"}, {"CheckedBox", ""},
    {"Chi", "\\mathrm{X}"}, {"Colon", ""}, {"Coloneq", ""}, {"Coloneqq", ""}, {"DD", ""},
    {"Epsilon", "\\mathrm{E}"}, {"Eta", "\\mathrm{H}"}, {"Gemini", ""}, {"Iota", "\\mathrm{I}"},
    {"Kappa", "\\mathrm{K}"}, {"Leo", ""}, {"Libra", ""}, {"Mapsfrom", ""}, {"Mapsto", ""},
    {"Mu", "\\mathrm{M}"}, {"Nu", "\\mathrm{N}"}, {"Omicron", "\\mathrm{O}"}, {"Pluto", ""},
    {"Rho", "\\mathrm{P}"}, {"Scorpio", ""}, {"Square", ""}, {"Sun", ""}, {"Tau", "\\mathrm{T}"},
    {"Taurus", ""}, {"XBox", ""}, {"Zeta", "\\mathrm{Z}"}, {"anchor", ""}, {"approxident", ""},
    {"astrosun", ""}, {"awint", ""}, {"backcong", ""}, {"bcancel", ""}, {"bigcupdot", ""},
    {"bigsqcap", ""}, {"bigtimes", ""}, {"biohazard", ""}, {"blacksmiley", ""},
    {"bm", "\\boldsymbol"}, {"cancel", ""}, {"circledequal", ""}, {"circledparallel", ""},
    {"coloneq", ""}, {"coloneqq", ""}, {"dashcolon", ""}, {"dd", ""}, {"diameter", ""},
    {"dotminus", ""}, {"earth", ""}, {"ee", ""}, {"eighthnote", ""}, {"eqcolon", ""}, {"eqgtr", ""},
    {"eqless", ""}, {"eqqcolon", ""}, {"euro", ""}, {"female", ""}, {"fint", ""}, {"frownie", ""},
    {"gescc", ""}, {"gt", ">"}, {"hdashline", ""}, {"ii", ""}, {"jj", ""}, {"jupiter", ""},
    {"lAngle", ""}, {"lBrace", ""}, {"leftmoon", ""}, {"lescc", ""}, {"lightning", ""},
    {"llbracket", ""}, {"llparenthesis", ""}, {"longmapsfrom", ""}, {"lparen", "("}, {"lt", "<"},
    {"male", ""}, {"mapsfrom", ""}, {"mathbfcal", ""}, {"mathbffrak", ""}, {"mathbfit", ""},
    {"mathbfscr", ""}, {"mathbfsfit", ""}, {"mathbfsfup", ""}, {"mathbfup", "\\mathbf"},
    {"mathclap", ""}, {"mathds", "\\mathbb"}, {"mathllap", ""}, {"mathrlap", ""}, {"mathscr", ""},
    {"mathsfit", ""}, {"mathsfup", ""}, {"mathup", "\\mathrm"}, {"mercury", ""}, {"napprox", ""},
    {"nasymp", ""}, {"neptune", ""}, {"nequiv", ""}, {"ngtrless", ""}, {"ngtrsim", ""},
    {"nin", "\\notin"}, {"nlessgtr", ""}, {"nlesssim", ""}, {"notni", ""}, {"npreccurlyeq", ""},
    {"nsime", ""}, {"nsimeq", ""}, {"nsubset", ""}, {"nsucccurlyeq", ""}, {"nsupset", ""},
    {"obar", ""}, {"ogreaterthan", ""}, {"oiiint", ""}, {"oiint", ""}, {"ointctrclockwise", ""},
    {"olessthan", ""}, {"omicron", "o"}, {"overbracket", ""}, {"overparen", ""}, {"pencil", ""},
    {"quarternote", ""}, {"rAngle", ""}, {"rBrace", ""}, {"radiation", ""}, {"recycle", ""},
    {"rightmoon", ""}, {"rparen", ")"}, {"rrbracket", ""}, {"rrparenthesis", ""}, {"saturn", ""},
    {"simneqq", ""}, {"skull", ""}, {"smiley", ""}, {"sqint", ""}, {"strictfi", ""},
    {"strictif", ""}, {"sun", ""}, {"symbf", ""}, {"twonotes", ""}, {"underbracket", ""},
    {"underparen", ""}, {"upalpha", ""}, {"upbeta", ""}, {"upchi", ""}, {"updelta", ""},
    {"upepsilon", ""}, {"upeta", ""}, {"upgamma", ""}, {"upiota", ""}, {"upkappa", ""},
    {"uplambda", ""}, {"upmu", ""}, {"upnu", ""}, {"upomega", ""}, {"upomicron", ""}, {"upphi", ""},
    {"uppi", ""}, {"uppsi", ""}, {"uprho", ""}, {"upsigma", ""}, {"uptau", ""}, {"uptheta", ""},
    {"upupsilon", ""}, {"upxi", ""}, {"upzeta", ""}, {"uranus", ""}, {"varclubsuit", ""},
    {"vardiamondsuit", ""}, {"varheartsuit", ""}, {"varointclockwise", ""}, {"varprod", ""},
    {"varspadesuit", ""}, {"wasylozenge", ""}, {"xcancel", ""}, {"yinyang", ""},
};

const LackedCommand* lacked(std::string_view name) {
  auto it = std::lower_bound(std::begin(kLacked), std::end(kLacked), name,
                             [](const LackedCommand& row, std::string_view n) { return row.name < n; });
  return it != std::end(kLacked) && it->name == name ? it : nullptr;
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Control symbols ("\\" in a group, say) are TeX's own; only a control word
// can be a command nobody defined.
bool known_word(std::string_view name) {
  return !std::all_of(name.begin(), name.end(), is_letter) || math::mathml::known_command(name);
}

// For each glyph of the symbol table, the first command in the table's
// order that LaTeX defines: a character in a formula is written as the
// command TeX reads it from.
const std::map<std::string_view, std::string_view, std::less<>>& command_of_glyph() {
  static const std::map<std::string_view, std::string_view, std::less<>> table = [] {
    std::map<std::string_view, std::string_view, std::less<>> m;
    for (std::string_view name : math::symbols::table::command_order()) {
      auto sym = math::symbols::table::symbol(name);
      if (!sym || lacked(name) != nullptr || sym->glyph.empty()) continue;
      if (static_cast<unsigned char>(sym->glyph[0]) < 0x80) continue;
      m.emplace(sym->glyph, name);
    }
    return m;
  }();
  return table;
}

// Environments the math engine reads that amsmath does not define.
constexpr std::string_view kLackedEnvironments[] = {
    "Bmatrix*", "CD",       "bmatrix*", "dcases",   "dcases*",  "darray",  "drcases",
    "matrix*",  "pmatrix*", "rcases",   "rcases*",  "vmatrix*", "Vmatrix*", "smallmatrix*",
};

// Commands whose argument is text, where a character stays a character.
constexpr std::string_view kTextArguments[] = {"text",   "textrm", "textit", "textbf", "texttt",
                                               "textsf", "textup", "textnormal", "mbox", "hbox"};

// Past the braced group at `at` (blanks before it skipped); `at` itself when
// none opens there.
std::size_t past_group(std::string_view tex, std::size_t at) {
  std::size_t i = at;
  while (i < tex.size() && tex[i] == ' ') ++i;
  if (i >= tex.size() || tex[i] != '{') return at;
  std::size_t depth = 0;
  for (; i < tex.size(); ++i) {
    if (tex[i] == '\\') {
      ++i;
    } else if (tex[i] == '{') {
      ++depth;
    } else if (tex[i] == '}' && --depth == 0) {
      return i + 1;
    }
  }
  return tex.size();
}

// The braced name at `at`, or empty.
std::string_view group_text(std::string_view tex, std::size_t at) {
  std::size_t end = past_group(tex, at);
  if (end == at || end > tex.size() || tex[end - 1] != '}') return {};
  std::size_t open = tex.find('{', at);
  return tex.substr(open + 1, end - open - 2);
}

// The text commands LaTeX defines that a formula's text arguments use.
constexpr std::string_view kTextCommands[] = {
    "AA", "AE", "Huge", "L", "LARGE", "LaTeX", "Large", "O", "OE", "P", "S", "TeX", "aa", "ae",
    "bf", "color", "colorbox", "copyright", "dag", "ddag", "dots", "em", "emph", "enspace", "fbox",
    "fcolorbox", "footnotesize", "hbox", "hphantom", "hspace", "huge", "i", "it", "j", "kern", "l",
    "large", "ldots", "mathrm", "mbox", "negthinspace", "nobreakspace", "normalfont", "normalsize",
    "o", "oe", "phantom", "pounds", "qquad", "quad", "raisebox", "rm", "sc", "scriptsize", "sf",
    "sl", "small", "space", "ss", "text", "textasciicircum", "textasciitilde", "textbackslash",
    "textbar", "textbf", "textbraceleft", "textbraceright", "textbullet", "textcolor", "textdagger",
    "textdaggerdbl", "textdollar", "textellipsis", "textemdash", "textendash", "textgreater",
    "textit", "textless", "textnormal", "textparagraph", "textquotedblleft", "textquotedblright",
    "textquoteleft", "textquoteright", "textrm", "textsc", "textsection", "textsf", "textsl",
    "textsubscript", "textsuperscript", "texttt", "textunderscore", "textup", "textvisiblespace",
    "thinspace", "tiny", "tt", "underline", "vphantom",
};

// Whether every control word of a text argument is one LaTeX defines.
bool text_commands_known(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') continue;
    std::size_t e = i + 1;
    while (e < text.size() && is_letter(text[e])) ++e;
    if (e == i + 1) {
      ++i;
      continue;
    }
    std::string_view word = text.substr(i + 1, e - i - 1);
    if (std::find(std::begin(kTextCommands), std::end(kTextCommands), word) == std::end(kTextCommands)) {
      return false;
    }
    i = e - 1;
  }
  return true;
}

}  // namespace

std::optional<std::string> standard_form(std::string_view tex) {
  // Braces that do not pair stop TeX whatever the formula says.
  std::size_t open = 0;
  for (std::size_t i = 0; i < tex.size(); ++i) {
    if (tex[i] == '\\') {
      ++i;
    } else if (tex[i] == '{') {
      ++open;
    } else if (tex[i] == '}' && open-- == 0) {
      return std::nullopt;
    }
  }
  if (open != 0) return std::nullopt;
  // A formula the engine cannot take apart is left to TeX as it is; one it
  // reads whose commands it does not all know is shown as its source.
  if (auto atoms = math::parse::parse(tex)) {
    if (!math::parse::commands_all(*atoms, known_word)) return std::nullopt;
  }
  std::string out;
  bool changed = false;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < tex.size(); ++i) {
    if (static_cast<unsigned char>(tex[i]) >= 0x80) {
      auto d = velto_ast::unicode::decode(tex, i);
      const auto& glyphs = command_of_glyph();
      auto it = glyphs.find(tex.substr(i, d.length));
      if (it == glyphs.end()) {
        i += d.length - 1;
        continue;
      }
      out.append(tex.substr(copied, i - copied));
      out += '\\';
      out.append(it->second);
      copied = i + d.length;
      if (copied < tex.size() && is_letter(tex[copied])) out += ' ';
      changed = true;
      i = copied - 1;
      continue;
    }
    if (tex[i] != '\\') continue;
    std::size_t e = i + 1;
    while (e < tex.size() && is_letter(tex[e])) ++e;
    if (e == i + 1) {
      ++i;  // a control symbol, "\\" included
      continue;
    }
    std::string_view word = tex.substr(i + 1, e - i - 1);
    if (std::find(std::begin(kTextArguments), std::end(kTextArguments), word) !=
        std::end(kTextArguments)) {
      std::size_t end = past_group(tex, e);
      if (!text_commands_known(tex.substr(e, end - e))) return std::nullopt;
      i = end - 1;
      continue;
    }
    // TeX's \vcenter centres a box, not a formula.
    if (word == "vcenter") {
      std::size_t at = e;
      if (at < tex.size() && tex[at] == '{') ++at;
      while (at < tex.size() && tex[at] == ' ') ++at;
      std::string_view rest = tex.substr(at);
      if (!rest.starts_with("\\hbox") && !rest.starts_with("\\vbox")) return std::nullopt;
    }
    // TeX's \above takes a dimension, never a group.
    if ((word == "above" || word == "abovewithdelims") && e < tex.size() && tex[e] == '{') {
      return std::nullopt;
    }
    if (word == "begin") {
      std::string_view env = group_text(tex, e);
      if (std::find(std::begin(kLackedEnvironments), std::end(kLackedEnvironments), env) !=
          std::end(kLackedEnvironments)) {
        return std::nullopt;
      }
      // Dashed column rules are a package's, not LaTeX's.
      if ((env == "array" || env == "subarray") &&
          group_text(tex, past_group(tex, e)).find(':') != std::string_view::npos) {
        return std::nullopt;
      }
    }
    // Math units are TeX's for math glue only; a rule is measured in others.
    if (word == "rule") {
      std::size_t a = past_group(tex, e);
      std::size_t b = past_group(tex, a);
      if (tex.substr(e, b - e).find("mu") != std::string_view::npos) return std::nullopt;
    }
    // TeX's fonts hold 256 characters.
    if (word == "char") {
      std::size_t at = e;
      int base = 10;
      if (at < tex.size() && tex[at] == '"') base = 16, ++at;
      else if (at < tex.size() && tex[at] == '\'') base = 8, ++at;
      unsigned long value = 0;
      std::size_t digits = 0;
      for (; at < tex.size() && digits < 8; ++at, ++digits) {
        char c = tex[at];
        int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
        if (d >= base) break;
        value = value * base + d;
      }
      if (value > 255) return std::nullopt;
    }
    // A colour written "#RRGGBB" is xcolor's HTML model.
    if ((word == "textcolor" || word == "color" || word == "colorbox") && e < tex.size() &&
        tex.substr(e).starts_with("{#")) {
      out.append(tex.substr(copied, e - copied));
      out.append("[HTML]{");
      copied = e + 2;
      changed = true;
      i = e + 1;
      continue;
    }
    const LackedCommand* row = lacked(word);
    if (row == nullptr) {
      i = e - 1;
      continue;
    }
    if (row->form.empty()) return std::nullopt;
    out.append(tex.substr(copied, i - copied));
    out.append(row->form);
    copied = e;
    changed = true;
    i = e - 1;
  }
  if (!changed) return std::string(tex);
  out.append(tex.substr(copied));
  return out;
}

}  // namespace velto_writers::latex::math_forms
