/*
 * Turns roff text into AST inlines in two stages. A Scanner first walks the decoded text, resolves
 * escapes, fonts and named strings, and emits a flat list of atoms, each tagged with its font.
 * Then tokenize groups the atoms into words and same-font runs and wraps each run, while flatten
 * keeps just the characters. The macro helpers build on tokenize and add their own fonts around
 * its result. Env is passed by value but holds references, so string expansions in separate calls
 * draw on one budget and report into one limit_passed.
 */
#include "velto-readers/src/man/inline.hpp"

#include <utility>
#include <vector>

#include "velto-readers/src/man/requests.hpp"

namespace velto_readers::man::inline_text {

namespace ast = velto_ast::ast;

namespace {

// A two-byte escape name and the character it stands for. The third byte of name holds the
// literal's terminator and takes no part in lookups.
struct SpecialChar {
  char name[3];
  char32_t ch;
};

constexpr SpecialChar kSpecialChars[] = {
    {"hy", 0x2010}, {"en", 0x2013}, {"em", 0x2014}, {"lq", 0x201C}, {"rq", 0x201D},
    {"oq", 0x2018}, {"cq", 0x2019}, {"aq", 0x0027}, {"dq", 0x0022}, {"Bq", 0x201E},
    {"bq", 0x201A}, {"Fo", 0x00AB}, {"Fc", 0x00BB}, {"fo", 0x2039}, {"fc", 0x203A},
    {"ga", 0x0060}, {"aa", 0x00B4}, {"ha", 0x005E}, {"ti", 0x007E}, {"ul", 0x005F},
    {"ru", 0x005F}, {"rs", 0x005C}, {"sl", 0x002F}, {"a-", 0x00AF}, {"a.", 0x02D9},
    {"ad", 0x00A8}, {"ah", 0x02C7}, {"a^", 0x005E},
    {"bu", 0x00B7}, {"ci", 0x25CB}, {"sq", 0x25A1}, {"lz", 0x25CA}, {"dg", 0x2020},
    {"dd", 0x2021}, {"ps", 0x00B6}, {"sc", 0x00A7}, {"lh", 0x261C}, {"rh", 0x261E},
    {"co", 0x00A9}, {"rg", 0x00AE}, {"tm", 0x2122}, {"fm", 0x2032}, {"sd", 0x2033},
    {"de", 0x00B0}, {"mc", 0x00B5}, {"%0", 0x2030}, {"at", 0x0040}, {"sh", 0x0023},
    {"or", 0x007C}, {"ba", 0x007C}, {"br", 0x2502}, {"bb", 0x00A6}, {"rn", 0x203E},
    {"ct", 0x00A2}, {"Do", 0x0024}, {"Eu", 0x20AC}, {"eu", 0x20AC}, {"Po", 0x00A3},
    {"Ye", 0x00A5}, {"Cs", 0x00A4},
    {"12", 0x00BD}, {"14", 0x00BC}, {"34", 0x00BE},
    {"ff", 0xFB00}, {"fi", 0xFB01}, {"fl", 0xFB02}, {"Fi", 0xFB03}, {"Fl", 0xFB04},
    {"oA", 0x00C5}, {"oa", 0x00E5}, {"/L", 0x0141}, {"/l", 0x0142}, {"/O", 0x00D8},
    {"/o", 0x00F8}, {"ss", 0x00DF}, {"ae", 0x00E6}, {"AE", 0x00C6}, {"oe", 0x0153},
    {"OE", 0x0152}, {"-D", 0x00D0}, {"Sd", 0x00F0}, {"TP", 0x00DE}, {"Tp", 0x00FE},
    {":a", 0x00E4}, {":e", 0x00EB}, {":i", 0x00EF}, {":o", 0x00F6}, {":u", 0x00FC},
    {":y", 0x00FF}, {":A", 0x00C4}, {":E", 0x00CB}, {":I", 0x00CF}, {":O", 0x00D6},
    {":U", 0x00DC}, {":Y", 0x0178},
    {"'a", 0x00E1}, {"'c", 0x0107}, {"'e", 0x00E9}, {"'i", 0x00ED}, {"'o", 0x00F3},
    {"'u", 0x00FA}, {"'y", 0x00FD}, {"'A", 0x00C1}, {"'C", 0x0106}, {"'E", 0x00C9},
    {"'I", 0x00CD}, {"'O", 0x00D3}, {"'U", 0x00DA}, {"'Y", 0x00DD},
    {"`a", 0x00E0}, {"`e", 0x00E8}, {"`i", 0x00EC}, {"`o", 0x00F2}, {"`u", 0x00F9},
    {"`A", 0x00C0}, {"`E", 0x00C8}, {"`I", 0x00CC}, {"`O", 0x00D2}, {"`U", 0x00D9},
    {"^a", 0x00E2}, {"^e", 0x00EA}, {"^i", 0x00EE}, {"^o", 0x00F4}, {"^u", 0x00FB},
    {"^A", 0x00C2}, {"^E", 0x00CA}, {"^I", 0x00CE}, {"^O", 0x00D4}, {"^U", 0x00DB},
    {"~a", 0x00E3}, {"~n", 0x00F1}, {"~o", 0x00F5}, {"~A", 0x00C3}, {"~N", 0x00D1},
    {"~O", 0x00D5}, {",c", 0x00E7}, {",C", 0x00C7},
    {"pl", 0x002B}, {"mi", 0x2212}, {"mu", 0x00D7}, {"di", 0x00F7}, {"+-", 0x00B1},
    {"**", 0x2217}, {"c*", 0x2297}, {"c+", 0x2295}, {"<=", 0x2264}, {">=", 0x2265},
    {"!=", 0x2260}, {"==", 0x2261}, {"->", 0x2192}, {"<-", 0x2190}, {"eq", 0x003D},
    {"no", 0x00AC}, {"sr", 0x221A}, {"is", 0x222B}, {"pd", 0x2202}, {"gr", 0x2207},
    {"fa", 0x2200}, {"te", 0x2203}, {"if", 0x221E}, {"pt", 0x221D}, {"es", 0x2205},
    {"ca", 0x2229}, {"cu", 0x222A}, {"sb", 0x2282}, {"sp", 0x2283}, {"ib", 0x2286},
    {"ip", 0x2287}, {"mo", 0x2208}, {"nm", 0x2209}, {"pp", 0x22A5}, {"3d", 0x2234},
    {"Ah", 0x2135}, {"Im", 0x2111}, {"Re", 0x211C}, {"wp", 0x2118}, {"la", 0x27E8},
    {"ra", 0x27E9}, {"va", 0x2195}, {"an", 0x23AF},
    {"*a", 0x03B1}, {"*b", 0x03B2}, {"*g", 0x03B3}, {"*d", 0x03B4}, {"*e", 0x03B5},
    {"*z", 0x03B6}, {"*y", 0x03B7}, {"*h", 0x03B8}, {"*i", 0x03B9}, {"*k", 0x03BA},
    {"*l", 0x03BB}, {"*m", 0x03BC}, {"*n", 0x03BD}, {"*c", 0x03BE}, {"*o", 0x03BF},
    {"*p", 0x03C0}, {"*r", 0x03C1}, {"*s", 0x03C3}, {"*t", 0x03C4}, {"*u", 0x03C5},
    {"*f", 0x03C6}, {"*x", 0x03C7}, {"*q", 0x03C8}, {"*w", 0x03C9}, {"ts", 0x03C2},
    {"*A", 0x0391}, {"*B", 0x0392}, {"*G", 0x0393}, {"*D", 0x0394}, {"*E", 0x0395},
    {"*Z", 0x0396}, {"*Y", 0x0397}, {"*H", 0x0398}, {"*I", 0x0399}, {"*K", 0x039A},
    {"*L", 0x039B}, {"*M", 0x039C}, {"*N", 0x039D}, {"*C", 0x039E}, {"*O", 0x039F},
    {"*P", 0x03A0}, {"*R", 0x03A1}, {"*S", 0x03A3}, {"*T", 0x03A4}, {"*U", 0x03A5},
    {"*F", 0x03A6}, {"*X", 0x03A7}, {"*Q", 0x03A8}, {"*W", 0x03A9},
};
// Pins the table size, so adding or dropping an entry fails to compile until this count is changed
// too.
static_assert(sizeof(kSpecialChars) / sizeof(kSpecialChars[0]) == 229);

constexpr char32_t kReplacement = 0xFFFD;

// One scanned character with the font in force when it was read. Blanks carry is_break so that
// tokenize can split words on them, while flatten still gets the exact blank from ch.
struct Atom {
  char32_t ch;  // the character, or the blank of a word break
  Font font;
  bool is_break;
};

// Picks the length by range, then puts the top bits in the lead byte and six bits in each
// following byte. For 0x20AC the parts are 0x2, 0x02 and 0x2C, which gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The text as scalar values; a byte that starts no valid sequence reads as
// U+FFFD.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length: 110 means two bytes, 1110 three and
    // 11110 four. A stray continuation byte matches none of them and gets 0.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size()) {
      out += kReplacement;
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte; the loop then shifts in six bits per continuation
    // byte. E2 82 AC goes 0x2, 0x82, 0x20AC.
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (std::size_t k = 1; k < len; ++k) {
      auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    if (!ok) {
      out += kReplacement;
      // Skips one byte, not len, so that a good character after a broken sequence survives: E2 82
      // 41 reads as two replacements and then A.
      ++i;
      continue;
    }
    out += c;
    i += len;
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

// Holds the font state and the output for one scan. step handles one character or escape at a
// time, and scan owns the stack of texts being read.
class Scanner {
 public:
  Scanner(Env env, std::vector<Atom>& atoms) : env_(env), atoms_(atoms) {}

  // Scans one text, and the strings it names up to eight levels deep; the
  // nested strings are scanned from an explicit stack of pending texts.
  void scan(std::string_view text) {
    // Each frame owns its decoded text, because pending_ is overwritten by the next expansion
    // while outer frames are still half read.
    struct Frame {
      std::u32string chars;
      std::size_t pos = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({decode(text), 0});
    while (!stack.empty()) {
      if (stack.size() > 9) {
        stack.pop_back();
        continue;
      }
      // step advances top.pos through this reference, so the outer text resumes just after the
      // string's name once the inner frame is popped. The push below may reallocate the stack and
      // leave top dangling, so top must not be used after it.
      Frame& top = stack.back();
      auto interp = step(top.chars, top.pos, stack.size() - 1);
      if (interp == Step::End) {
        stack.pop_back();
      } else if (interp == Step::Push) {
        std::u32string chars = decode(pending_);
        stack.push_back({std::move(chars), 0});
      }
    }
  }

  // Font state belongs to the scanner and not to a frame, so a font set inside a named string
  // stays in force after that string ends. Every new Scanner starts in Roman.
  Font current = Font::Roman;
  Font previous = Font::Roman;

 private:
  // Tells scan what to do next: stay on the same frame, drop it, or enter the text left in
  // pending_. step cannot push by itself, since growing the stack would invalidate the s and i it
  // is working on.
  enum class Step { Continue, End, Push };

  void put(char32_t c) { atoms_.push_back({c, current, false}); }
  void put_break(char32_t c) { atoms_.push_back({c, current, true}); }

  // Reads an escape's name in one of three forms: [name], (xx or a single character. Leaves i just
  // past it. An unclosed bracket takes the rest of the text, a short (x gives what is there, and
  // the end of the text gives an empty name.
  static std::u32string read_name(const std::u32string& s, std::size_t& i) {
    if (i >= s.size()) return {};
    if (s[i] == U'[') {
      std::size_t end = s.find(U']', i + 1);
      std::u32string name = s.substr(i + 1, end == std::u32string::npos ? end : end - i - 1);
      i = end == std::u32string::npos ? s.size() : end + 1;
      return name;
    }
    if (s[i] == U'(') {
      std::u32string name = s.substr(i + 1, 2);
      i = std::min(s.size(), i + 3);
      return name;
    }
    return std::u32string(1, s[i++]);
  }

  // Returns the text up to delim and moves i past it. Without a closing delimiter it takes
  // everything that is left, so i never exceeds the text size. The caller must already have
  // consumed the opening delimiter.
  static std::u32string read_delimited(const std::u32string& s, std::size_t& i, char32_t delim) {
    std::size_t end = s.find(delim, i);
    std::u32string out = s.substr(i, end == std::u32string::npos ? end : end - i);
    i = end == std::u32string::npos ? s.size() : end + 1;
    return out;
  }

  void set_font(const std::u32string& name) {
    if (name.empty() || name == U"P") {
      // Swapping, rather than just restoring, lets a second P undo the first. After B then I,
      // current is Italic and previous Bold; P makes current Bold and previous Italic.
      std::swap(current, previous);
      return;
    }
    // R and names not listed below end up as Roman, and they still count as a font change for the
    // next P.
    Font f = Font::Roman;
    if (name == U"B") f = Font::Bold;
    else if (name == U"I") f = Font::Italic;
    else if (name == U"C" || name == U"CW" || name == U"CR") f = Font::Mono;
    else if (name == U"BI" || name == U"IB") f = Font::BoldItalic;
    else if (name == U"CB") f = Font::MonoBold;
    else if (name == U"CI") f = Font::MonoItalic;
    previous = current;
    current = f;
  }

  // Consumes one plain character or one whole escape starting at i. An escape's argument must be
  // consumed even when the escape prints nothing, or the argument would show up as text.
  Step step(const std::u32string& s, std::size_t& i, std::size_t depth) {
    if (i >= s.size()) return Step::End;
    char32_t c = s[i++];
    if (c == U' ' || c == U'\t') {
      put_break(c);
      return Step::Continue;
    }
    if (c != U'\\') {
      put(c);
      return Step::Continue;
    }
    // A lone backslash at the end of a text produces nothing.
    if (i >= s.size()) return Step::End;
    char32_t e = s[i++];
    // Outside printable ASCII there are no escapes to match, so the backslash is dropped and the
    // character kept.
    if (e < 0x20 || e > 0x7E) {
      put(e);
      return Step::Continue;
    }
    switch (e) {
      case U' ': put_break(U' '); break;
      case U't': put_break(U'\t'); break;
      case U'\\': case U'e': put(U'\\'); break;
      case U'-': put(U'-'); break;
      case U'.': put(U'.'); break;
      // These fixed-width and no-break blanks go in as ordinary characters, not as breaks, so the
      // words on both sides stay in one Str.
      case U'0': put(0x2007); break;
      case U'|': put(0x2006); break;
      case U'^': put(0x200A); break;
      case U'~': put(0x00A0); break;
      case U'(': {
        // With fewer than two characters left there is no full name, so the remainder is swallowed
        // and shown as a single replacement character.
        if (i + 2 > s.size()) {
          i = s.size();
          put(kReplacement);
        } else {
          std::string name = encode(s.substr(i, 2));
          i += 2;
          put(special_char(name).value_or(kReplacement));
        }
        break;
      }
      case U'[': {
        std::u32string name = read_delimited(s, i, U']');
        put(bracket_char(encode(name)).value_or(kReplacement));
        break;
      }
      case U'C': {
        if (i >= s.size()) {
          put(kReplacement);
          break;
        }
        // The character after C serves as both opening and closing delimiter, so any character can
        // quote the name.
        char32_t delim = s[i++];
        std::u32string name = read_delimited(s, i, delim);
        put(bracket_char(encode(name)).value_or(kReplacement));
        break;
      }
      case U'f': set_font(read_name(s, i)); break;
      case U'*': {
        // The name is read before the depth and lookup checks, so a string that is too deep or
        // undefined vanishes whole instead of leaving its name in the output. Depth 0 is the
        // scanned text itself, hence at most nine frames at once.
        std::string name = encode(read_name(s, i));
        if (depth >= 8) break;
        auto it = env_.strings.find(name);
        if (it == env_.strings.end()) break;
        // The charge is the stored byte size, but at least 1, so that expanding empty strings over
        // and over also uses up the budget.
        std::uint64_t cost = std::max<std::uint64_t>(it->second.size(), 1);
        if (env_.string_bytes_left < cost) {
          // Zeroing the budget makes each later expansion of a defined string fail as well, since
          // the lowest cost is 1. With 10 bytes left, a 12-byte string is skipped and the budget
          // drops to 0. An earlier limit_passed is kept, so the first bound passed is the one
          // reported.
          env_.string_bytes_left = 0;
          if (env_.limit_passed == nullptr) env_.limit_passed = kTextLimit;
          break;
        }
        env_.string_bytes_left -= cost;
        // Read by scan right after Push is returned, before another step can overwrite it.
        pending_ = it->second;
        return Step::Push;
      }
      // Point sizes have no counterpart in the output, so the argument is parsed only to be
      // dropped. It may be quoted, bracketed, a parenthesis with two characters, or an optional
      // sign with up to two digits: in s-2x the x is the first character printed.
      case U's': {
        if (i >= s.size()) break;
        char32_t n = s[i];
        if (n == U'\'') {
          ++i;
          read_delimited(s, i, U'\'');
          break;
        }
        if (n == U'(') {
          // i still points at the parenthesis, so three steps cover it and the two characters
          // after it.
          i = std::min(s.size(), i + 3);
          break;
        }
        if (n == U'[') {
          ++i;
          read_delimited(s, i, U']');
          break;
        }
        if (n == U'+' || n == U'-') ++i;
        if (i < s.size() && s[i] >= U'0' && s[i] <= U'9') {
          ++i;
          if (i < s.size() && s[i] >= U'0' && s[i] <= U'9') ++i;
        }
        break;
      }
      case U'z':
        if (i < s.size()) ++i;
        break;
      // A comment ends the text it stands in. Inside a named string that is just the string's own
      // frame, and the outer text carries on.
      case U'"': case U'#': i = s.size(); return Step::End;
      // These take no argument here and print nothing.
      case U'!': case U'%': case U'&': case U')': case U',': case U'/': case U':':
      case U'a': case U'c': case U'd': case U'p': case U'u': case U'{': case U'}':
        break;
      // These take a name in the same forms as a font escape, which is read and discarded.
      case U'$': case U'F': case U'M': case U'V': case U'Y': case U'g': case U'k':
      case U'm': case U'n':
        read_name(s, i);
        break;
      // These take an argument between two equal delimiters, as in h'2m', and both the delimiters
      // and the argument are discarded.
      case U'A': case U'B': case U'D': case U'L': case U'N': case U'R': case U'X':
      case U'Z': case U'b': case U'h': case U'l': case U'o': case U'v': case U'w': {
        if (i >= s.size()) break;
        char32_t delim = s[i++];
        read_delimited(s, i, delim);
        break;
      }
      // An escape not listed above prints its own character without the backslash, so q gives q.
      default: put(e); break;
    }
    return Step::Continue;
  }

  // A copy of the struct, but its members are references, so spending here lowers the caller's
  // budget.
  Env env_;
  std::vector<Atom>& atoms_;
  std::string pending_;
};

std::vector<Atom> scan_atoms(std::string_view text, Env env) {
  std::vector<Atom> atoms;
  Scanner scanner(env, atoms);
  scanner.scan(text);
  return atoms;
}

bool is_space_like(const ast::Inline& node) {
  return std::holds_alternative<ast::Space>(node) || std::holds_alternative<ast::SoftBreak>(node);
}

// Drops Space and SoftBreak nodes from both ends and leaves inner ones alone. A list made up of
// blanks becomes empty.
void trim_spaces(ast::Inlines& inlines) {
  std::size_t start = 0;
  while (start < inlines.size() && is_space_like(inlines[start])) ++start;
  std::size_t end = inlines.size();
  while (end > start && is_space_like(inlines[end - 1])) --end;
  if (start == 0 && end == inlines.size()) return;
  ast::Inlines kept;
  kept.reserve(end - start);
  for (std::size_t k = start; k < end; ++k) kept.push_back(std::move(inlines[k]));
  inlines = std::move(kept);
}

void collect_code_text(const ast::Inlines& inlines, std::string& out) {
  // Explicit stack: a font wrapper never nests more than two deep here, but
  // the routine takes any inlines.
  std::vector<std::pair<const ast::Inlines*, std::size_t>> stack{{&inlines, 0}};
  while (!stack.empty()) {
    auto& [list, pos] = stack.back();
    if (pos >= list->size()) {
      stack.pop_back();
      continue;
    }
    // pos is advanced before any push, because a push may move the stack and invalidate list and
    // pos. node stays valid, as it lives in the tree and not on the stack.
    const ast::Inline& node = (*list)[pos++];
    if (auto* s = std::get_if<ast::Str>(&node)) {
      out += s->text;
    } else if (std::holds_alternative<ast::Space>(node)) {
      out += ' ';
    } else if (auto* e = std::get_if<ast::Emph>(&node)) {
      stack.push_back({&e->content, 0});
    } else if (auto* st = std::get_if<ast::Strong>(&node)) {
      stack.push_back({&st->content, 0});
    }
  }
}

// A Code node holds a plain string, so Emph and Strong inside the inlines are dissolved and just
// their text is kept.
ast::Inline code_inline(const ast::Inlines& inlines) {
  std::string text;
  collect_code_text(inlines, text);
  return ast::Code{ast::Attr{}, std::move(text)};
}

void append_all(ast::Inlines& out, ast::Inlines more) {
  for (auto& node : more) out.push_back(std::move(node));
}

}  // namespace

// Compares bytes, not characters, so a name is rejected unless it is exactly two bytes long. Gives
// nullopt for an unknown name; the scanner turns that into U+FFFD.
std::optional<char32_t> special_char(std::string_view name) {
  if (name.size() != 2) return std::nullopt;
  for (const auto& entry : kSpecialChars) {
    if (entry.name[0] == name[0] && entry.name[1] == name[1]) return entry.ch;
  }
  return std::nullopt;
}

// Reads u plus hex digits, with an optional + after the u, as a code point, and passes names that
// do not begin with u to the table. For u00E9 the value goes 0, 0, 14, 233, which is 0xE9.
std::optional<char32_t> bracket_char(std::string_view name) {
  if (!name.empty() && name[0] == 'u') {
    std::string_view hex = name.substr(1);
    if (!hex.empty() && hex[0] == '+') hex.remove_prefix(1);
    if (hex.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : hex) {
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      // Checked after each digit, so value has at most 32 bits before the next multiplication and
      // cannot overflow 64 bits however long the name is. Leading zeros do no harm.
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    // Surrogates and values above 0x10FFFF are not scalar values and have no valid UTF-8 form.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
  }
  return special_char(name);
}

// Wraps inlines in the nodes for one font. BoldItalic becomes Emph around Strong, and the mono
// fonts first flatten the content to Code. An empty list would still get a wrapper in the
// non-Roman fonts, so the callers here test for emptiness first.
ast::Inlines wrap_forced(Font font, ast::Inlines inlines) {
  ast::Inlines out;
  switch (font) {
    case Font::Roman: return inlines;
    case Font::Bold: out.push_back(ast::Inline::Strong(std::move(inlines))); break;
    case Font::Italic: out.push_back(ast::Inline::Emph(std::move(inlines))); break;
    case Font::BoldItalic: {
      ast::Inlines inner;
      inner.push_back(ast::Inline::Strong(std::move(inlines)));
      out.push_back(ast::Inline::Emph(std::move(inner)));
      break;
    }
    case Font::Mono: out.push_back(code_inline(inlines)); break;
    case Font::MonoBold:
    case Font::MonoItalic: {
      ast::Inlines inner;
      inner.push_back(code_inline(inlines));
      out.push_back(font == Font::MonoBold ? ast::Inline::Strong(std::move(inner))
                                           : ast::Inline::Emph(std::move(inner)));
      break;
    }
  }
  return out;
}

// Atoms collect into word, words of one font into run, and finished runs go wrapped into result.
// Plain a, bold b c, plain d gives a, Space, Strong of b Space c, Space, d. Blanks are held in
// pending_space until the next word arrives, so blanks in a row make one Space, and leading or
// trailing ones make none.
ast::Inlines tokenize(std::string_view text, Env env) {
  std::vector<Atom> atoms = scan_atoms(text, env);
  ast::Inlines result;
  ast::Inlines run;
  Font run_font = Font::Roman;
  std::string word;
  Font word_font = Font::Roman;
  bool pending_space = false;

  auto flush_word = [&] {
    if (word.empty()) return;
    if (!run.empty() && run_font == word_font) {
      if (pending_space) run.push_back(ast::Space{});
      run.push_back(ast::Str{std::move(word)});
    } else {
      // The font changed, so the old run is closed before the space is added. That puts the space
      // between two fonts outside both wrappers.
      if (!run.empty()) append_all(result, wrap_forced(run_font, std::move(run)));
      // run has been moved from, and clear brings it back to a known empty state before reuse. The
      // same holds for word below.
      run.clear();
      if (pending_space && !result.empty() && !std::holds_alternative<ast::Space>(result.back())) {
        result.push_back(ast::Space{});
      }
      run_font = word_font;
      run.push_back(ast::Str{std::move(word)});
    }
    pending_space = false;
    word.clear();
  };

  for (const Atom& atom : atoms) {
    if (atom.is_break) {
      flush_word();
      pending_space = true;
      continue;
    }
    // A font change inside a word flushes without setting pending_space, so bold foo directly
    // followed by plain bar comes out as two adjacent nodes with no Space between them.
    if (!word.empty() && word_font != atom.font) flush_word();
    if (word.empty()) word_font = atom.font;
    append_utf8(word, atom.ch);
  }
  flush_word();
  // The last run has no following word to close it, so it is wrapped here.
  if (!run.empty()) append_all(result, wrap_forced(run_font, std::move(run)));
  trim_spaces(result);
  return result;
}

// Skips the word and run stage, so blanks come through uncollapsed and tabs stay tabs. String
// expansions are charged to the budget here as well.
std::string flatten(std::string_view text, Env env) {
  std::string out;
  for (const Atom& atom : scan_atoms(text, env)) append_utf8(out, atom.ch);
  return out;
}

// Fonts set by escapes in the text are resolved first and end up nested inside the macro's own
// font. Text that yields nothing gives an empty list and not an empty wrapper.
ast::Inlines font_macro(Font font, std::string_view text, Env env) {
  ast::Inlines inlines = tokenize(text, env);
  if (inlines.empty()) return inlines;
  return wrap_forced(font, std::move(inlines));
}

// Arguments are joined with no Space between them, so foo and (1) print as foo(1) with two fonts.
// Each argument is tokenized by itself, so a font escape in one does not reach the next.
ast::Inlines alternating(std::string_view args, Font even, Font odd, Env env) {
  ast::Inlines out;
  std::size_t k = 0;
  for (const auto& arg : requests::split_args(args)) {
    ast::Inlines piece = tokenize(arg, env);
    if (!piece.empty()) append_all(out, wrap_forced(k % 2 == 0 ? even : odd, std::move(piece)));
    // Counts arguments that yield no inlines too, so an empty one does not shift the fonts of
    // those after it.
    ++k;
  }
  return out;
}

// Builds a bracketed option with the first argument in bold. Arguments -o, file and name give [,
// Space, Strong of -o, Space, file, Space, name, Space, ]. With no arguments the result is the two
// brackets with one Space between them.
ast::Inlines option_synopsis(std::string_view args, Env env) {
  auto parts = requests::split_args(args);
  ast::Inlines out;
  out.push_back(ast::Str{"["});
  if (!parts.empty()) {
    out.push_back(ast::Space{});
    ast::Inlines first = tokenize(parts[0], env);
    if (!first.empty()) out.push_back(ast::Inline::Strong(std::move(first)));
    // The remaining arguments are joined and scanned as one text, so a font set in one of them
    // lasts into the following ones.
    std::string rest;
    for (std::size_t k = 1; k < parts.size(); ++k) {
      if (k > 1) rest += ' ';
      rest += parts[k];
    }
    if (!rest.empty()) {
      out.push_back(ast::Space{});
      append_all(out, tokenize(rest, env));
    }
  }
  out.push_back(ast::Space{});
  out.push_back(ast::Str{"]"});
  return out;
}

}  // namespace velto_readers::man::inline_text
