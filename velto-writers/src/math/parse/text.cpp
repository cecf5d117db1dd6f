/*
 * Reads the argument of a text command from math tokens into text, space and embedded math pieces.
 * parse_verbatim_group starts a Reader after the opening brace; its read loop collects characters
 * in `run`, and close_run turns them into a piece before anything that is not plain text. Commands
 * go through command, which may call accent or embedded_math, the latter going back to
 * parse_atoms. Strict mode accepts far less, refusing nested groups, accents and embedded math,
 * and leaves the characters of a run unconverted. Any failure inside the group abandons the whole
 * argument.
 */
#include "velto-writers/src/math/parse/text.hpp"

#include <algorithm>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/math/parse/parse.hpp"
#include "velto-writers/src/math/symbols/symbols.hpp"

namespace velto_writers::math::parse::text {

namespace {

namespace uc = velto_ast::unicode;

// The letter at index k of `bases` pairs with the k-th form, so both lists must change together.
struct AccentTable {
  std::string_view command;
  // The base letters, and their accented forms separated by blanks.
  std::string_view bases;
  // Blanks separate the forms because they differ in byte length, and one of them is a letter plus
  // a combining mark.
  std::string_view forms;
};

const AccentTable kAccentTables[] = {
    {"\"", "aeiouAEIOU", "ä ë ï ö ü Ä Ë Ï Ö Ü"},
    {"=", "aeiouAEIOU", "ā ē ī ō ū Ā Ē Ī Ō Ū"},
    {".", "cegzCEGIZ", "ċ ė ġ ż Ċ Ė Ġ İ Ż"},
    {"'", "aceilnorsuyzACEILNORSUYZ",
     "á ć é í ĺ ń ó ŕ ś ú ý ź Á Ć É Í Ĺ Ń Ó Ŕ Ś Ú Ý Ź"},
    {"^", "aceghijosuwyACEGHIJOSUWY",
     "â ĉ ê ĝ ĥ î ĵ ô ŝ û ŵ ŷ Â Ĉ Ê Ĝ Ĥ Î Ĵ Ô Ŝ Û Ŵ Ŷ"},
    {"v", "acdeghijklnorstuzACDEGHIKLNORSTUZ",
     "ǎ č ď ě ǧ ȟ ǐ ǰ ǩ ľ ň ǒ ř š ť ǔ ž Ǎ Č Ď Ě Ǧ Ȟ Ǐ Ǩ Ľ Ň Ǒ Ř Š Ť Ǔ Ž"},
    {"c", "cehostCEHOST",
     "ç ȩ ḩ o\u0327 ş ţ Ç Ȩ Ḩ O\u0327 Ş Ţ"},
    {"~", "ainouAINOU", "ã ĩ ñ õ ũ Ã Ĩ Ñ Õ Ũ"},
    {"`", "aeiouAEIOU", "à è ì ò ù À È Ì Ò Ù"},
    {"u", "aegiouAEGIOU", "ă ĕ ğ ĭ ŏ ŭ Ă Ĕ Ğ Ĭ Ŏ Ŭ"},
};

std::optional<std::string_view> accented(std::string_view command, char32_t base) {
  for (const auto& t : kAccentTables) {
    if (t.command != command) continue;
    // The range check comes before the narrowing cast, which could otherwise turn a character such
    // as U+0161 into the letter a (0x61).
    auto at = base < 0x80 ? t.bases.find(static_cast<char>(base)) : std::string_view::npos;
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view forms = t.forms;
    // Drops one form per step: for the command . and base g the index is 2, so ċ and ė go and ġ is
    // left in front.
    for (std::size_t k = 0; k < at; ++k) forms.remove_prefix(forms.find(' ') + 1);
    return forms.substr(0, forms.find(' '));
  }
  return std::nullopt;
}

struct Replacement {
  std::string_view command;
  std::string_view text;
  // False makes the command fail a strict read.
  bool strict_ok;
};

// Commands that stand for a fixed text; each skips one space after it.
constexpr Replacement kReplacements[] = {
    {"#", "#", true},       {"$", "$", true},       {"%", "%", true},
    {"&", "&", true},       {"_", "_", true},       {"{", "{", true},
    {"}", "}", true},       {"ldots", "\u2026", true},
    {"L", "\u0141", false}, {"O", "\u00D8", false}, {"l", "\u0142", false},
    {"o", "\u00F8", false}, {"oe", "\u0153", false}, {"OE", "\u0152", false},
    {"ae", "\u00E6", false}, {"AE", "\u00C6", false}, {"ss", "\u00DF", false},
    {"aa", "\u00E5", false}, {"AA", "\u00C5", false}, {"quad", "\u2000", false},
    {"textbackslash", "\\", false}, {"textasciitilde", "~", false},
    {"textasciicircum", "^", false}, {"i", "\u0131", false}, {"j", "\u0237", false},
    {"nobreakspace", "\u00A0", false}, {"\\", " ", false}, {"newline", " ", false},
    {"enspace", "\u2002", false}, {"qquad", "\u2000\u2000", false},
};

// Commands of text mode that set only the face or size of what follows (or
// of the group after them): their text reads on as it stands.
constexpr std::string_view kTextSwitches[] = {
    "rm",       "it",     "bf",     "sf",       "tt",         "sl",         "sc",     "em",
    "normalfont", "upshape", "itshape", "slshape", "scshape", "bfseries",   "mdseries", "rmfamily",
    "sffamily", "ttfamily", "tiny",   "scriptsize", "footnotesize", "small",  "normalsize", "large",
    "Large",    "LARGE",  "huge",   "Huge",     "textrm",     "textbf",     "textit", "textsf",
    "texttt",   "textup", "textmd", "textnormal", "textsl",   "textsc",     "emph",   "text",
    "mbox",     "hbox",   "relax",
};

std::optional<SpaceWidth> math_space(std::string_view name) {
  if (name == ",") return SpaceWidth::Thin;
  if (name == ";") return SpaceWidth::Thick;
  if (name == ":") return SpaceWidth::Medium;
  if (name == "!") return SpaceWidth::NegativeThin;
  return std::nullopt;
}

template <class T>
const T* as(const Token& t) {
  return std::get_if<T>(&t);
}

// `pos` is the next unread token, `run` the text still open and `pieces` the finished output in
// source order. parse_verbatim_group fills the members by position, so their order matters.
struct Reader {
  const Tokens& tokens;
  std::size_t end;
  std::size_t pos;
  bool strict;
  std::vector<TextPiece> pieces;
  std::string run;

  // Dashes and quotes are joined over a whole run, so where a run is closed matters: -- gives one
  // en dash, while -{}- stays two hyphens. An empty run adds no piece.
  void close_run() {
    if (run.empty()) return;
    pieces.push_back(piece::Text{finish_text_run(run, strict)});
    run.clear();
  }

  void skip_one_space() {
    if (pos < end && as<tok::Space>(tokens[pos])) ++pos;
  }

  // Embedded math from `pos` (just after the opener) to the first closer.
  template <class IsCloser>
  bool embedded_math(IsCloser is_closer) {
    // The closer of this math, not one of a text group inside it.
    std::size_t close = pos;
    // While this count is above zero a closer is ignored, so the dollar signs in a nested \text{a
    // $y$ b} do not end the outer math.
    std::size_t groups = 0;
    while (close < end && (groups > 0 || !is_closer(tokens[close]))) {
      if (as<tok::BeginGroup>(tokens[close])) ++groups;
      if (as<tok::EndGroup>(tokens[close]) && groups > 0) --groups;
      ++close;
    }
    if (close >= end) return false;
    std::size_t cursor = pos;
    auto atoms = parse_atoms(tokens, close, cursor, 0, false);
    // The atoms must use up every token before the closer; a parse that stops early counts as a
    // failure.
    if (!atoms || cursor != close) return false;
    // The text before the math has to become a piece first, or the order would be reversed.
    close_run();
    pieces.push_back(piece::Math{std::move(*atoms)});
    pos = close + 1;
    return true;
  }

  // The accent command has been consumed.
  bool accent(std::string_view command) {
    skip_one_space();
    if (pos >= end) return false;
    std::optional<char32_t> base;
    std::optional<char32_t> dotless;
    auto dotless_of = [](const Token& t) -> std::optional<char32_t> {
      auto* cmd = as<tok::Command>(t);
      if (cmd && (cmd->name == "i" || cmd->name == "j")) return static_cast<char32_t>(cmd->name[0]);
      return std::nullopt;
    };
    if (auto* ch = as<tok::Char>(tokens[pos])) {
      base = ch->c;
      pos += 1;
    } else if (auto d = dotless_of(tokens[pos])) {
      dotless = d;
      pos += 1;
    } else if (as<tok::BeginGroup>(tokens[pos]) && pos + 2 < end && as<tok::EndGroup>(tokens[pos + 2])) {
      if (auto* inner = as<tok::Char>(tokens[pos + 1])) {
        base = inner->c;
      } else if (auto d2 = dotless_of(tokens[pos + 1])) {
        dotless = d2;
      } else {
        return false;
      }
      pos += 3;
    } else {
      return false;
    }
    // The dotless letter is looked up under plain i or j: \'\i gives í, while \c\i finds no form
    // and gives ı without the accent.
    if (dotless) {
      // An accent on a dotless letter sits where the dot was: the accented
      // letter itself, or the dotless letter when the accent has no form.
      if (auto form = accented(command, *dotless)) {
        run += *form;
      } else {
        uc::append_utf8(run, *dotless == 'i' ? 0x0131 : 0x0237);
      }
      return true;
    }
    if (auto form = accented(command, *base)) {
      run += *form;
      return true;
    }
    // A base with no accented form must have an entry in this table, or the read fails.
    const auto& bare = symbols::bare_base();
    auto it = bare.find(*base);
    if (it == bare.end()) return false;
    run += it->second;
    return true;
  }

  // Handles a command whose token is already consumed, so `pos` is just after it. The tests run in
  // order and the first match decides; an unknown name fails the read.
  bool command(const std::string& name) {
    if (name == "(" || name == "[") {
      if (strict) return false;
      std::string_view closer = name == "(" ? ")" : "]";
      return embedded_math([closer](const Token& t) {
        auto* c = as<tok::Command>(t);
        return c && c->name == closer;
      });
    }
    if (name == " ") {
      run += strict ? "\u00A0" : " ";
      skip_one_space();
      return true;
    }
    if (auto width = math_space(name)) {
      // Strict mode writes the space as a character into the run, while otherwise it becomes its
      // own piece and keeps its width.
      if (strict) {
        run += space_text(*width);
        skip_one_space();
      } else {
        close_run();
        pieces.push_back(piece::Space{*width});
      }
      return true;
    }
    if (is_text_accent_command(name)) return !strict && accent(name);
    // Only the name is dropped. For \textbf{ab} the braces are then read by the main loop as an
    // ordinary nested group.
    if (!strict && std::find(std::begin(kTextSwitches), std::end(kTextSwitches), name) !=
                       std::end(kTextSwitches)) {
      skip_one_space();
      return true;
    }
    for (const auto& r : kReplacements) {
      if (r.command != name) continue;
      if (strict && !r.strict_ok) return false;
      run += r.text;
      skip_one_space();
      return true;
    }
    return false;
  }

  // Reads up to the brace that closes the argument and leaves `pos` after it. Pieces of nested
  // groups land in the same flat list.
  bool read() {
    // Nested groups are read in the same loop; `starts` holds the piece
    // count at each open brace, so nesting costs no stack.
    std::vector<std::size_t> starts;
    while (pos < end) {
      // `pos` moves on before the token is handled, so the helpers start at the token after it.
      const Token& t = tokens[pos++];
      if (auto* ch = as<tok::Char>(t)) {
        char32_t c = ch->c;
        if (c == '~') {
          run += "\u00A0";
          if (strict) skip_one_space();
        } else if (c == '"' || c == '`') {
          if (strict) return false;
          uc::append_utf8(run, c);
        } else if (c == '$') {
          if (strict) return false;
          if (!embedded_math([](const Token& x) {
                auto* d = as<tok::Char>(x);
                return d && d->c == '$';
              })) {
            return false;
          }
        } else {
          uc::append_utf8(run, c);
        }
      } else if (auto* num = as<tok::Number>(t)) {
        run += num->text;
      } else if (as<tok::Subscript>(t)) {
        run += "_";
      } else if (as<tok::Superscript>(t)) {
        run += "^";
      } else if (as<tok::Space>(t)) {
        if (!strict) run += " ";
      } else if (as<tok::BeginGroup>(t)) {
        if (strict) return false;
        close_run();
        starts.push_back(pieces.size());
      } else if (as<tok::EndGroup>(t)) {
        close_run();
        // With no nested group open, this brace ends the argument itself.
        if (starts.empty()) return true;
        // A group that added nothing still leaves an empty text piece, so {} remains visible in
        // the list.
        if (pieces.size() == starts.back()) pieces.push_back(piece::Text{});
        starts.pop_back();
      } else if (auto* cmd = as<tok::Command>(t)) {
        if (!command(cmd->name)) return false;
      }
    }
    // The tokens ran out before the closing brace.
    return false;
  }
};

}  // namespace

bool is_text_command(std::string_view name) {
  static constexpr std::string_view kNames[] = {"text",   "mbox",   "textrm", "textbf",
                                                "textit", "texttt", "textsf", "operatorname"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The names must match the commands of kAccentTables: one missing here never reaches the accent
// lookup.
bool is_text_accent_command(std::string_view name) {
  static constexpr std::string_view kNames[] = {"\"", "'", ".", "=", "^", "`", "c", "u", "v", "~"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// A character cannot have negative width, so the negative thin space becomes the very narrow
// U+200A.
std::string_view space_text(SpaceWidth width) {
  switch (width) {
    case SpaceWidth::Thin: return "\u2006";
    case SpaceWidth::Thick: return "\u2005";
    case SpaceWidth::Medium: return "\u00A0";
    case SpaceWidth::NegativeThin: return "\u200A";
  }
  return "";
}

// On success `pos` is just after the argument. On failure it may already have passed leading
// spaces, but nothing more.
std::optional<std::vector<TextPiece>> parse_verbatim_group(const Tokens& tokens, std::size_t end,
                                                           std::size_t& pos, bool strict) {
  while (pos < end && as<tok::Space>(tokens[pos])) ++pos;
  if (pos >= end) return std::nullopt;
  if (!strict && !as<tok::BeginGroup>(tokens[pos])) {
    // An argument without braces is one character.
    auto* ch = as<tok::Char>(tokens[pos]);
    // A dollar sign or closing brace cannot be the argument itself; numbers and commands without
    // braces fail too.
    if (!ch || ch->c == '$' || ch->c == '}') return std::nullopt;
    std::string one;
    uc::append_utf8(one, ch->c);
    ++pos;
    return std::vector<TextPiece>{piece::Text{std::move(one)}};
  }
  if (!as<tok::BeginGroup>(tokens[pos])) return std::nullopt;
  Reader reader{tokens, end, pos + 1, strict, {}, {}};
  if (!reader.read()) return std::nullopt;
  pos = reader.pos;
  return std::move(reader.pieces);
}

// Applies the TeX ligatures for dashes and quotes to one run. It can work bytewise because these
// marks are ASCII and never occur inside a multibyte UTF-8 character.
std::string finish_text_run(std::string_view run, bool strict) {
  if (strict) return std::string(run);
  std::string out;
  std::size_t i = 0;
  auto run_of = [&](char c) {
    std::size_t n = 0;
    while (i < run.size() && run[i] == c) ++i, ++n;
    return n;
  };
  while (i < run.size()) {
    char c = run[i];
    if (c == '-') {
      std::size_t n = run_of('-');
      // Threes are taken first: five hyphens give an em dash and an en dash, four an em dash and a
      // hyphen.
      for (std::size_t k = 0; k < n / 3; ++k) out += "\u2014";
      if (n % 3 == 2) out += "\u2013";
      if (n % 3 == 1) out += "-";
    } else if (c == '\'') {
      std::size_t n = run_of('\'');
      // Pairs come first, so three marks give one double quote followed by a single one.
      for (std::size_t k = 0; k < n / 2; ++k) out += "\u201D";
      if (n % 2) out += "\u2019";
    } else if (c == '`') {
      std::size_t n = run_of('`');
      for (std::size_t k = 0; k < n / 2; ++k) out += "\u201C";
      if (n % 2) out += "\u2018";
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Embedded math has no plain text form here and is left out of the result.
std::string text_pieces_to_string(const std::vector<TextPiece>& pieces) {
  std::string out;
  for (const auto& p : pieces) {
    if (auto* t = std::get_if<piece::Text>(&p)) {
      out += t->text;
    } else if (auto* s = std::get_if<piece::Space>(&p)) {
      out += space_text(s->width);
    }
  }
  return out;
}

}  // namespace velto_writers::math::parse::text
