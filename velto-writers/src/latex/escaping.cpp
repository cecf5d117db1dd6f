#include "velto-writers/src/latex/escaping.hpp"

#include <array>
#include <optional>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-writers/src/common/clean_prefix.hpp"
#include "velto-writers/src/latex/labels.hpp"

namespace velto_writers::latex::escaping {

namespace unicode = velto_ast::unicode;

namespace {

// Bytes that leave the copied run: the characters TeX treats specially,
// every byte of a non-ASCII character and, in code mode, blanks and grave
// accents.
constexpr std::array<bool, 256> flag_table(bool code) {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("#$%&'-<>[\\]^_{|}~")) t[c] = true;
  // Characters that start a ligature of the fonts with the next one.
  for (unsigned char c : std::string_view(",!?`")) t[c] = true;
  // Control characters: TeX refuses most of them, and a line feed in a
  // word would end its paragraph.
  for (std::size_t c = 0; c < 0x20; ++c) t[c] = true;
  t[0x7F] = true;
  for (std::size_t c = 0x80; c < 256; ++c) t[c] = true;
  if (code) {
    t[' '] = true;
    t['`'] = true;
  }
  return t;
}

constexpr auto kTextFlags = flag_table(false);
constexpr auto kCodeFlags = flag_table(true);

// Characters the readers make that the default template's fonts and input
// encoding do not set up: spaces of other widths as TeX's spacing commands,
// and symbols as their math forms.  Sorted by code point.
struct Replacement {
  char32_t code_point;
  std::string_view tex;
};
constexpr Replacement kReplacements[] = {
    {0x0391, "$\\mathrm{A}$"}, {0x0392, "$\\mathrm{B}$"}, {0x0393, "$\\Gamma$"},
    {0x0394, "$\\Delta$"}, {0x0395, "$\\mathrm{E}$"}, {0x0396, "$\\mathrm{Z}$"},
    {0x0397, "$\\mathrm{H}$"}, {0x0398, "$\\Theta$"}, {0x0399, "$\\mathrm{I}$"},
    {0x039A, "$\\mathrm{K}$"}, {0x039B, "$\\Lambda$"}, {0x039C, "$\\mathrm{M}$"},
    {0x039D, "$\\mathrm{N}$"}, {0x039E, "$\\Xi$"}, {0x039F, "$\\mathrm{O}$"},
    {0x03A0, "$\\Pi$"}, {0x03A1, "$\\mathrm{P}$"}, {0x03A3, "$\\Sigma$"},
    {0x03A4, "$\\mathrm{T}$"}, {0x03A5, "$\\Upsilon$"}, {0x03A6, "$\\Phi$"},
    {0x03A7, "$\\mathrm{X}$"}, {0x03A8, "$\\Psi$"}, {0x03A9, "$\\Omega$"},
    {0x03B1, "$\\alpha$"}, {0x03B2, "$\\beta$"}, {0x03B3, "$\\gamma$"},
    {0x03B4, "$\\delta$"}, {0x03B5, "$\\varepsilon$"}, {0x03B6, "$\\zeta$"},
    {0x03B7, "$\\eta$"}, {0x03B8, "$\\theta$"}, {0x03B9, "$\\iota$"},
    {0x03BA, "$\\kappa$"}, {0x03BB, "$\\lambda$"}, {0x03BC, "$\\mu$"},
    {0x03BD, "$\\nu$"}, {0x03BE, "$\\xi$"}, {0x03BF, "$o$"}, {0x03C0, "$\\pi$"},
    {0x03C1, "$\\rho$"}, {0x03C2, "$\\varsigma$"}, {0x03C3, "$\\sigma$"},
    {0x03C4, "$\\tau$"}, {0x03C5, "$\\upsilon$"}, {0x03C6, "$\\varphi$"},
    {0x03C7, "$\\chi$"}, {0x03C8, "$\\psi$"}, {0x03C9, "$\\omega$"},
    {0x03D1, "$\\vartheta$"}, {0x03D5, "$\\phi$"}, {0x03D6, "$\\varpi$"},
    {0x03F0, "$\\varkappa$"}, {0x03F1, "$\\varrho$"}, {0x03F5, "$\\epsilon$"},
    {0x2000, "\\enspace{}"}, {0x2001, "\\quad{}"}, {0x2002, "\\enspace{}"},
    {0x2003, "\\quad{}"}, {0x2004, "\\;"}, {0x2005, "\\:"}, {0x2006, "\\,"},
    {0x2007, "\\enspace{}"}, {0x2008, "\\,"}, {0x2009, "\\,"}, {0x200A, "\\,"},
    {0x200B, "\\hspace{0pt}"}, {0x200C, "{}"}, {0x200D, ""}, {0x2028, " "}, {0x2029, " "},
    {0x202F, "\\,"}, {0x2032, "$\\prime$"}, {0x205F, "\\:"}, {0x2060, ""},
    {0x2190, "$\\leftarrow$"}, {0x2191, "$\\uparrow$"}, {0x2192, "$\\rightarrow$"},
    {0x2193, "$\\downarrow$"}, {0x2194, "$\\leftrightarrow$"}, {0x21D0, "$\\Leftarrow$"},
    {0x21D2, "$\\Rightarrow$"}, {0x21D4, "$\\Leftrightarrow$"}, {0x2200, "$\\forall$"},
    {0x2202, "$\\partial$"}, {0x2203, "$\\exists$"}, {0x2205, "$\\emptyset$"},
    {0x2208, "$\\in$"}, {0x2209, "$\\notin$"}, {0x2211, "$\\sum$"}, {0x2212, "$-$"},
    {0x2217, "$\\ast$"}, {0x221A, "$\\surd$"}, {0x221E, "$\\infty$"},
    {0x2227, "$\\wedge$"}, {0x2228, "$\\vee$"}, {0x2229, "$\\cap$"}, {0x222A, "$\\cup$"},
    {0x222B, "$\\int$"}, {0x2248, "$\\approx$"}, {0x2260, "$\\neq$"},
    {0x2261, "$\\equiv$"}, {0x2264, "$\\leq$"}, {0x2265, "$\\geq$"},
    {0x2282, "$\\subset$"}, {0x2283, "$\\supset$"}, {0x2286, "$\\subseteq$"},
    {0x2287, "$\\supseteq$"}, {0x22C5, "$\\cdot$"}, {0x25A0, "$\\blacksquare$"},
    {0x25A1, "$\\square$"}, {0x2610, "$\\square$"}, {0x2612, "$\\boxtimes$"},
    {0x2713, "$\\checkmark$"}, {0x2714, "$\\checkmark$"}, {0xFEFF, ""},
};

std::optional<std::string_view> replacement(char32_t c) {
  const auto* it = std::ranges::lower_bound(kReplacements, c, {}, &Replacement::code_point);
  if (it == std::end(kReplacements) || it->code_point != c) return std::nullopt;
  return it->tex;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

enum class CjkScript : std::uint8_t { None, Han, Kana, Hangul };

// The CJK scripts pdflatex sets only through the CJK package; punctuation
// and full-width forms go with the text around them.
CjkScript cjk_script(char32_t c) {
  if ((c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F)) {
    return CjkScript::Hangul;
  }
  if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) return CjkScript::Kana;
  if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF60)) {
    return CjkScript::Han;
  }
  return CjkScript::None;
}

bool is_curly_quote(char32_t c) { return c == 0x2018 || c == 0x2019 || c == 0x201C || c == 0x201D; }

struct Escaper {
  std::string_view text;
  bool code;
  bool pass_through;  // typographic characters written as they are
  std::string out;

  // What ends a control word: "{}" in code mode and at the end, a blank
  // before a letter, "{}" before white space, nothing before anything else.
  void terminator(std::optional<char32_t> follower) {
    if (code || !follower) {
      out += "{}";
    } else if (unicode::is_alphabetic(*follower)) {
      out += ' ';
    } else if (unicode::is_white_space(*follower)) {
      out += "{}";
    }
  }

  void control_word(std::string_view word, std::optional<char32_t> follower) {
    out += word;
    terminator(follower);
  }

  void angle(std::string_view word, char32_t self, std::optional<char32_t> follower) {
    control_word(word, follower);
    if (!code && follower == self) out += "{}";
  }

  // "{}" before a grave accent (outside code, where it stays one) or an
  // opening quote.
  void apart(std::optional<char32_t> follower) {
    if (follower && ((*follower == '`' && !code) || *follower == 0x2018 || *follower == 0x201C))
      out += "{}";
  }

  // A thin space keeps a converted quote apart from a quote that follows.
  void quote_spacing(std::optional<char32_t> follower) {
    if (follower && (is_curly_quote(*follower) || *follower == '`')) out += "\\,";
  }

  void typographic(std::string_view original, std::string_view tex, bool spaced,
                   std::optional<char32_t> follower) {
    if (pass_through) {
      out += original;
      return;
    }
    out += tex;
    if (spaced) quote_spacing(follower);
  }

  void character(std::size_t at, const unicode::Decoded& d, std::optional<char32_t> follower) {
    std::string_view original = text.substr(at, d.length);
    switch (d.code_point) {
      case ' ': out += code ? "\\ " : " "; break;
      case '#': case '$': case '%': case '&': case '_': case '{': case '}':
        out += '\\';
        out += static_cast<char>(d.code_point);
        break;
      case '\'': control_word("\\textquotesingle", follower); break;
      case '-':
        out += follower && (*follower == '-' ||
                            (!pass_through && (*follower == 0x2013 || *follower == 0x2014)))
                   ? "-\\/"
                   : "-";
        break;
      // Two of either make a guillemet ligature in the T1 fonts: "{}" keeps
      // them apart.
      case '<': angle("\\textless", '<', follower); break;
      case '>': angle("\\textgreater", '>', follower); break;
      case '[': out += "{[}"; break;
      case '\\': control_word("\\textbackslash", follower); break;
      case ']': out += "{]}"; break;
      case '^': out += "\\^{}"; break;
      case '`':
        if (code) {
          out += "\\textasciigrave{}";
        } else {
          out += '`';
          apart(follower);
        }
        break;
      // The fonts set ",," as a low quote, "!`" and "?`" as inverted marks
      // and "``" as a quote: "{}" keeps the characters as they are.
      case ',':
        out += ',';
        if (follower == U',') out += "{}";
        break;
      case '!': case '?':
        out += static_cast<char>(d.code_point);
        apart(follower);
        break;
      case '|': control_word("\\textbar", follower); break;
      case '~': control_word("\\textasciitilde", follower); break;
      case 0x00A0: out += '~'; break;
      case 0x2013: typographic(original, "--", false, follower); break;
      case 0x2014: typographic(original, "---", false, follower); break;
      case 0x2018: typographic(original, "`", true, follower); break;
      case 0x2019: typographic(original, "'", true, follower); break;
      case 0x201C: typographic(original, "``", true, follower); break;
      case 0x201D: typographic(original, "''", true, follower); break;
      case 0x2026:
        if (pass_through) {
          out += original;
        } else {
          out += "\\ldots";
          // The terminator as in text mode, whatever the mode.
          bool saved = code;
          code = false;
          terminator(follower);
          code = saved;
        }
        break;
      case '\t': case '\n': case '\r': out += code ? "\\ " : " "; break;
      default:
        if (is_control(d.code_point)) break;
        if (d.code_point >= 0x80)
          if (auto tex = replacement(d.code_point)) {
            out += *tex;
            break;
          }
        out += original;
        break;
    }
  }

  // A run of Chinese, Japanese or Korean characters from `i`, in the font
  // of the template's CJK command: Korean where it holds Hangul, Japanese
  // where it holds kana, else Chinese.  Nothing when `i` starts no run.
  bool cjk_run(std::size_t& i) {
    std::size_t end = i;
    bool hangul = false;
    bool kana = false;
    while (end < text.size()) {
      auto d = unicode::decode(text, end);
      CjkScript script = cjk_script(d.code_point);
      if (script == CjkScript::None) break;
      hangul = hangul || script == CjkScript::Hangul;
      kana = kana || script == CjkScript::Kana;
      end += d.length;
    }
    if (end == i) return false;
    out += "\\rizozicjk{";
    out += hangul ? "nanummj" : kana ? "min" : "gbsn";
    out += "}{";
    out.append(text.substr(i, end - i));
    out += "}";
    i = end;
    return true;
  }

  void run() {
    const auto& flags = code ? kCodeFlags : kTextFlags;
    auto flagged = [&](unsigned char c) { return flags[c]; };
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t n = common::clean_prefix_len(text.substr(i), flagged);
      out.append(text.substr(i, n));
      i += n;
      if (i >= text.size()) break;
      if (!pass_through && cjk_run(i)) continue;
      auto d = unicode::decode(text, i);
      std::size_t next = i + d.length;
      std::optional<char32_t> follower;
      if (next < text.size()) follower = unicode::decode(text, next).code_point;
      character(i, d, follower);
      i = next;
    }
  }
};

// How a character takes part in breaking code: letters, digits and other
// characters outside ASCII make the runs that break only reluctantly.
enum class CodeClass : std::uint8_t { Word, Punctuation, Blank };

CodeClass code_class(char32_t c) {
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return CodeClass::Blank;
  if (c < 0x80 && c > 0x20 && !unicode::is_alphanumeric(c) && c != 0x7F) return CodeClass::Punctuation;
  return CodeClass::Word;
}

// A run of letters and digits longer than this may break inside, keeping
// at least `kRunEdge` characters on either side of the break.
constexpr std::size_t kLongRun = 8;
constexpr std::size_t kRunEdge = 3;

// The length in characters of the run of word characters starting at `at`.
std::size_t word_run_length(std::string_view text, std::size_t at) {
  std::size_t n = 0;
  while (at < text.size()) {
    auto d = unicode::decode(text, at);
    if (code_class(d.code_point) != CodeClass::Word) break;
    ++n;
    at += d.length;
  }
  return n;
}

// Whether a line may break freely between `c` and `next`: after blanks
// only where they do not break by themselves, before a backslash (which
// starts a command name), and after punctuation a letter or digit follows;
// never inside a run of backslashes.
bool free_break(char32_t c, CodeClass here, char32_t next, CodeClass then, bool after_blanks) {
  if (here == CodeClass::Blank) return after_blanks && then != CodeClass::Blank;
  if (c == '\\') return false;
  if (next == '\\') return true;
  return here == CodeClass::Punctuation && then == CodeClass::Word;
}

void percent_encode_char(std::string_view text, std::size_t at, std::size_t length,
                         std::string& out) {
  percent_encode(text.substr(at, length), out);
}

}  // namespace

std::string escape_smart(std::string_view text, bool code, bool smart) {
  Escaper e{text, code, code || !smart, {}};
  e.out.reserve(text.size());
  e.run();
  return std::move(e.out);
}

void percent_encode(std::string_view bytes, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out += "\\%";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
}

std::string escape_breakable_code(std::string_view text, const CodeBreaks& breaks) {
  Escaper e{text, true, true, {}};
  e.out.reserve(text.size() + text.size() / 4);
  std::size_t run_length = 0;
  std::size_t run_at = 0;
  CodeClass previous = CodeClass::Blank;
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode(text, i);
    std::size_t next = i + d.length;
    std::optional<char32_t> follower;
    if (next < text.size()) follower = unicode::decode(text, next).code_point;
    CodeClass here = code_class(d.code_point);
    // Each run is measured once, where it starts: linear in the text.
    if (here == CodeClass::Word && previous != CodeClass::Word) {
      run_length = word_run_length(text, i);
      run_at = 0;
    }
    e.character(i, d, follower);
    if (follower) {
      CodeClass then = code_class(*follower);
      if (here == CodeClass::Word && then == CodeClass::Word) {
        ++run_at;
        if (run_length > kLongRun && run_at >= kRunEdge && run_length - run_at >= kRunEdge)
          e.out += breaks.reluctant;
      } else if (free_break(d.code_point, here, *follower, then, breaks.after_blanks)) {
        e.out += breaks.free;
      }
    }
    previous = here;
    i = next;
  }
  return std::move(e.out);
}

std::string escape_url(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size();) {
    auto d = unicode::decode(url, i);
    char32_t c = d.code_point;
    switch (c) {
      case ' ': case '"': case '<': case '>': case '[': case ']': case '^': case '`':
      case '{': case '|': case '}':
        percent_encode_char(url, i, d.length, out);
        break;
      case '#': out += "\\#"; break;
      case '%': out += "\\%"; break;
      case '\\': out += '/'; break;
      default:
        if (c >= 0x20 && c < 0x7F && d.length == 1) out += static_cast<char>(c);
        else percent_encode_char(url, i, d.length, out);
        break;
    }
    i += d.length;
  }
  return out;
}

std::string image_path(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size();) {
    auto d = unicode::decode(url, i);
    std::string_view ch = url.substr(i, d.length);
    i += d.length;
    if (d.code_point == ' ' || (d.code_point >= 0x80 && !is_control(d.code_point))) {
      out += ch;
    } else {
      out += escape_url(ch);
    }
  }
  return out;
}

std::string cross_reference_label(std::string_view target) {
  std::string pass;
  pass.reserve(target.size());
  for (std::size_t i = 0; i < target.size();) {
    auto d = unicode::decode(target, i);
    switch (d.code_point) {
      case '#': pass += "\\#"; break;
      case '%': pass += "\\%"; break;
      case '[': case ']': case '^': case '`': case '{': case '|': case '}':
        percent_encode_char(target, i, d.length, pass);
        break;
      case '\\': pass += '/'; break;
      default: pass.append(target.substr(i, d.length)); break;
    }
    i += d.length;
  }
  return to_label(pass);
}

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode(text, i);
    if (!is_control(d.code_point) || d.code_point == '\t' || d.code_point == '\n')
      out.append(text.substr(i, d.length));
    i += d.length;
  }
  return out;
}

std::string math_text(std::string_view tex) {
  std::string out;
  out.reserve(tex.size());
  for (std::size_t i = 0; i < tex.size();) {
    auto d = unicode::decode(tex, i);
    char32_t c = d.code_point;
    if (c == '\\' && i + 1 < tex.size() && static_cast<unsigned char>(tex[i + 1]) < 0x80) {
      // A control symbol such as "\$" is copied whole.
      out.append(tex.substr(i, 2));
      i += 2;
      continue;
    }
    if (c == '$') {
      // A bare dollar would end the math early.
      out += "\\$";
    } else if (c == '\t' || c == '\n' || !is_control(c)) {
      auto r = c >= 0x80 ? replacement(c) : std::nullopt;
      if (r && r->size() >= 2 && r->front() == '$' && r->back() == '$') {
        // Already in math: the symbol without its dollars, kept apart from
        // a letter after it.
        out += r->substr(1, r->size() - 2);
        out += ' ';
      } else if (r) {
        out += *r;
      } else {
        out.append(tex.substr(i, d.length));
      }
    }
    i += d.length;
  }
  return out;
}

std::string optional_argument(std::string_view text) {
  std::size_t depth = 0;
  bool bare_bracket = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      ++i;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (depth > 0) --depth;
    } else if (c == ']' && depth == 0) {
      bare_bracket = true;
      break;
    }
  }
  std::string out = bare_bracket ? "[{" : "[";
  out += text;
  out += bare_bracket ? "}]" : "]";
  return out;
}

}  // namespace velto_writers::latex::escaping
