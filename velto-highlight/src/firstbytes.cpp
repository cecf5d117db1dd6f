/*
 * Works out which bytes can start a match and stores them as a 256-bit set. of_matcher chooses the
 * set from the matcher's type; a regular expression goes to of_pattern, which drives a recursive
 * scan where alternation unites branches, element reads one atom with its quantifier, and smaller
 * readers handle classes and escapes. They share one cursor and one case flag in Parser, and a
 * step that succeeds leaves the cursor just past what it consumed. An empty optional means the
 * scan gave up, and it is passed up to of_pattern, which then returns the full set.
 */
#include "velto-highlight/src/firstbytes.hpp"

#include <array>
#include <variant>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-highlight/src/utf8.hpp"

namespace velto_highlight::firstbytes {
namespace {

namespace m = grammar::matcher;

// ASCII encodes to itself, so only other characters need the encoder. U+00E9, for example, encodes
// as C3 A9 and yields 0xC3.
std::uint8_t lead_byte(char32_t c) {
  if (c < 0x80) return static_cast<std::uint8_t>(c);
  return static_cast<std::uint8_t>(velto_ast::unicode::encode(c)[0]);
}

// Both ends are inclusive, and nothing is added when from is above to. The counter is wider than a
// byte, so a range ending at 0xFF still terminates. An end above 255 is not allowed, since
// bitset::set throws for it.
void add_range(FirstBytes& set, unsigned from, unsigned to) {
  for (unsigned b = from; b <= to; ++b) set.bits.set(b);
}

void add_non_ascii(FirstBytes& set) { add_range(set, 0x80, 0xFF); }

bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

FirstBytes of_bytes(std::string_view bytes) {
  FirstBytes set;
  for (char c : bytes) set.bits.set(static_cast<unsigned char>(c));
  return set;
}

// Under a case-insensitive flag a set also takes the other case of its ASCII
// letters and every non-ASCII lead byte.
void fold_cases(FirstBytes& set) {
  for (unsigned c = 'a'; c <= 'z'; ++c) {
    if (set.bits.test(c) || set.bits.test(c - 'a' + 'A')) {
      set.bits.set(c);
      set.bits.set(c - 'a' + 'A');
    }
  }
  add_non_ascii(set);
}

// Members are ASCII only. An unknown name, including a negated one such as ^alpha, gives none,
// which makes the caller abandon the pattern.
std::optional<FirstBytes> posix_class(std::string_view name) {
  FirstBytes set;
  auto letters = [&] { add_range(set, 'a', 'z'), add_range(set, 'A', 'Z'); };
  auto digits = [&] { add_range(set, '0', '9'); };
  if (name == "alnum") {
    letters(), digits();
  } else if (name == "alpha") {
    letters();
  } else if (name == "ascii") {
    add_range(set, 0, 127);
  } else if (name == "blank") {
    set = of_bytes("\t ");
  } else if (name == "cntrl") {
    add_range(set, 0, 31), set.bits.set(127);
  } else if (name == "digit") {
    digits();
  } else if (name == "graph") {
    add_range(set, 33, 126);
  } else if (name == "lower") {
    add_range(set, 'a', 'z');
  } else if (name == "print") {
    add_range(set, 32, 126);
  } else if (name == "punct") {
    add_range(set, 33, 47), add_range(set, 58, 64), add_range(set, 91, 96),
        add_range(set, 123, 126);
  } else if (name == "space") {
    set = of_bytes("\t\n\v\f\r ");
  } else if (name == "upper") {
    add_range(set, 'A', 'Z');
  } else if (name == "word") {
    letters(), digits(), set.bits.set('_');
  } else if (name == "xdigit") {
    digits(), add_range(set, 'a', 'f'), add_range(set, 'A', 'F');
  } else {
    return std::nullopt;
  }
  return set;
}

// One end of a class range: a character or a class escape.
struct ClassAtom {
  std::optional<FirstBytes> escape_set;
  char32_t c = 0;
};

// Expects the cursor just past the opening bracket and leaves it past the closing one. A pattern
// that ends inside the class gives none.
std::optional<FirstBytes> character_class(Parser& p) {
  const std::string_view pat = p.pattern;
  bool negated = false;
  if (p.pos < pat.size() && pat[p.pos] == '^') negated = true, ++p.pos;
  FirstBytes members;
  // A closing bracket in first place, also after ^, is an ordinary member: []a] holds ] and a.
  bool first = true;
  auto atom = [&]() -> std::optional<ClassAtom> {
    if (pat[p.pos] == '\\') {
      ++p.pos;
      if (p.pos >= pat.size()) return std::nullopt;
      if (auto cls = escape_class(pat[p.pos])) {
        ++p.pos;
        return ClassAtom{cls, 0};
      }
      auto c = p.escape_char();
      if (!c) return std::nullopt;
      return ClassAtom{std::nullopt, *c};
    }
    return ClassAtom{std::nullopt, p.literal_char()};
  };
  for (;;) {
    if (p.pos >= pat.size()) return std::nullopt;
    char c = pat[p.pos];
    if (c == ']' && !first) {
      ++p.pos;
      break;
    }
    first = false;
    if (c == '[' && p.pos + 1 < pat.size() && pat[p.pos + 1] == ':') {
      std::size_t close = pat.find(":]", p.pos + 2);
      if (close == std::string_view::npos) return std::nullopt;
      auto cls = posix_class(pat.substr(p.pos + 2, close - p.pos - 2));
      if (!cls) return std::nullopt;
      if (p.case_insensitive) fold_cases(*cls);
      members.bits |= cls->bits;
      p.pos = close + 2;
      continue;
    }
    auto from = atom();
    if (!from) return std::nullopt;
    // A hyphen right before the closing bracket is literal, so [a-] holds a and the hyphen. The
    // check also guarantees a character after the hyphen for the second atom call.
    bool range = p.pos + 1 < pat.size() && pat[p.pos] == '-' && pat[p.pos + 1] != ']';
    if (!range) {
      if (from->escape_set) {
        members.bits |= from->escape_set->bits;
      } else {
        members.insert_char(from->c, p.case_insensitive);
      }
      continue;
    }
    ++p.pos;
    auto to = atom();
    if (!to) return std::nullopt;
    if (from->escape_set || to->escape_set) {
      members = FirstBytes::all();
    } else if (from->c < 0x80 && to->c < 0x80) {
      FirstBytes span;
      if (to->c >= from->c) add_range(span, from->c, to->c);
      if (p.case_insensitive) fold_cases(span);
      members.bits |= span.bits;
    } else if (from->c < 0x80) {
      add_range(members, from->c, 127);
      add_non_ascii(members);
    } else {
      add_non_ascii(members);
    }
  }
  if (negated) {
    members.bits.flip();
    // Flipping works on bytes while the class works on characters. Excluding U+00E9 clears 0xC3,
    // yet U+00E8 starts with 0xC3 too and does match, so the upper half is put back whole.
    add_non_ascii(members);
  }
  return members;
}

}  // namespace

FirstBytes FirstBytes::all() {
  FirstBytes set;
  set.bits.set();
  return set;
}

void FirstBytes::insert_char(char32_t c, bool case_insensitive) {
  bits.set(lead_byte(c));
  if (!case_insensitive) return;
  // Only letters may go through the bit trick: 0x20 separates Q (0x51) from q (0x71), but it would
  // also turn [ (0x5B) into { (0x7B).
  if (is_ascii_letter(c)) {
    bits.set(c | 0x20);
    bits.set(c & ~char32_t{0x20});
  }
  add_non_ascii(*this);
}

std::optional<FirstBytes> escape_class(char letter) {
  FirstBytes set;
  switch (letter | 0x20) {
    case 'd':
      add_range(set, '0', '9');
      break;
    case 's':
      set = of_bytes("\t\n\v\f\r ");
      break;
    case 'w':
      add_range(set, 'a', 'z'), add_range(set, 'A', 'Z'), add_range(set, '0', '9');
      set.bits.set('_');
      break;
    default:
      return std::nullopt;
  }
  if (letter >= 'A' && letter <= 'Z') {
    FirstBytes complement;
    // The complement is taken over ASCII alone: for D it keeps the 128 ASCII values except 48 to
    // 57.
    for (unsigned b = 0; b < 128; ++b) complement.bits.set(b, !set.bits.test(b));
    set = complement;
  }
  // Both the plain and the capital form may match characters beyond ASCII, so neither leaves these
  // bytes out.
  add_non_ascii(set);
  return set;
}

char32_t Parser::literal_char() { return utf8::decode_next(pattern, pos); }

// Reads a braced number of any length, or up to count digits. Fewer digits pass only where the
// pattern ends, since a following non-digit falls into the slice and fails the digit test.
std::optional<char32_t> Parser::hex_escape(std::size_t count) {
  std::string_view digits;
  if (pos < pattern.size() && pattern[pos] == '{') {
    std::size_t close = pattern.find('}', pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    digits = pattern.substr(pos + 1, close - pos - 1);
    pos = close + 1;
  } else {
    digits = pattern.substr(pos, count);
    pos += digits.size();
  }
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char d : digits) {
    if (!is_hex_digit(d)) return std::nullopt;
    // The digits 4F give 4 * 16 + 15 = 79, the letter O. Checking the limit after each digit keeps
    // value so small that a long braced number cannot overflow.
    value = value * 16 + static_cast<std::uint64_t>(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value >= 0xD800 && value <= 0xDFFF) return std::nullopt;
  return static_cast<char32_t>(value);
}

std::optional<char32_t> Parser::escape_char() {
  if (pos >= pattern.size()) return std::nullopt;
  char c = pattern[pos];
  if (static_cast<unsigned char>(c) >= 0x80) return literal_char();
  ++pos;
  switch (c) {
    case '0': return U'\0';
    case 'a': return U'\a';
    case 'e': return char32_t{27};
    case 'f': return U'\f';
    case 'n': return U'\n';
    case 'r': return U'\r';
    case 't': return U'\t';
    case 'x': return hex_escape(2);
    case 'u': return hex_escape(4);
    case 'U': return hex_escape(8);
    default: break;
  }
  // Remaining letters and the digits 1 to 9 may have a meaning of their own, such as a back
  // reference, so they are not taken as literals. Other ASCII characters stand for themselves: an
  // escaped dot is a dot.
  if ((c >= '1' && c <= '9') || is_ascii_letter(static_cast<unsigned char>(c))) return std::nullopt;
  return static_cast<char32_t>(c);
}

// Depth counts nested groups: the top level is 0 and the 25th nested group gives up, which bounds
// the recursion.
std::optional<FirstBytes> Parser::alternation(int depth) {
  if (depth >= 25) return std::nullopt;
  FirstBytes result;
  for (;;) {
    FirstBytes branch;
    bool closed = false;  // a non-nullable element ended the branch's set
    while (pos < pattern.size() && pattern[pos] != ')' && pattern[pos] != '|') {
      auto piece = element(depth);
      if (!piece) return std::nullopt;
      // Elements after the closing one add nothing but are still read, since the cursor has to
      // reach the bar or bracket that ends the branch. For a?bc|d the first branch collects a and
      // b, skips c, and the second adds d.
      if (closed) continue;
      branch.bits |= piece->set.bits;
      if (!piece->nullable) closed = true;
    }
    // A branch that never closed, such as an empty one or x*, can match without consuming
    // anything, so whatever byte comes next is acceptable.
    result.bits |= closed ? branch.bits : FirstBytes::all().bits;
    if (pos < pattern.size() && pattern[pos] == '|') {
      ++pos;
      continue;
    }
    return result;
  }
}

// The caller guarantees a character at the cursor; alternation checks this before each call.
std::optional<Parser::Piece> Parser::element(int depth) {
  Piece piece;
  char c = pattern[pos];
  if (c == '^' || c == '$') {
    ++pos;
    piece.nullable = true;
  } else if (c == '.') {
    ++pos;
    piece.set = FirstBytes::all();
  } else if (c == '*' || c == '+' || c == '?') {
    return std::nullopt;
  } else if (c == '(') {
    ++pos;
    // Flags set inside the group must not leak out, so this value is put back after the closing
    // bracket.
    const bool saved_case = case_insensitive;
    bool look_around = false;
    if (pos < pattern.size() && pattern[pos] == '?') {
      ++pos;
      std::string_view rest = pattern.substr(pos);
      if (rest.starts_with(":")) {
        ++pos;
      } else if (rest.starts_with("=") || rest.starts_with("!")) {
        ++pos, look_around = true;
      } else if (rest.starts_with("<=") || rest.starts_with("<!")) {
        pos += 2, look_around = true;
      } else if (rest.starts_with("<")) {
        std::size_t close = pattern.find('>', pos);
        if (close == std::string_view::npos) return std::nullopt;
        pos = close + 1;
      } else {
        // Reads flags up to a colon or closing bracket; those after a hyphen are switched off, so
        // -i clears the case flag. The flags m and s change no set here, because a dot already
        // takes every byte and ^ and $ add none.
        bool negate = false;
        for (;;) {
          if (pos >= pattern.size()) return std::nullopt;
          char f = pattern[pos++];
          if (f == ')') {
            // The flags hold to the end of the enclosing group.
            piece.nullable = true;
            return piece;
          }
          if (f == ':') break;
          if (f == '-') {
            negate = true;
          } else if (f == 'i') {
            case_insensitive = !negate;
          } else if (f == 'x') {
            // Extended syntax lets blanks and comments stand before the
            // first real atom, which this scanner does not read.
            return std::nullopt;
          } else if (f != 'm' && f != 's' && f != 'R' && f != 'U') {
            return std::nullopt;
          }
        }
      }
    }
    auto content = alternation(depth + 1);
    if (!content || pos >= pattern.size() || pattern[pos] != ')') return std::nullopt;
    ++pos;
    case_insensitive = saved_case;
    // A look-around consumes nothing, so its own set is dropped and the next element decides:
    // (?=a)b yields only b.
    if (look_around) {
      piece.nullable = true;
    } else {
      piece.set = *content;
      // alternation reports a group that can match empty as the full set, so a full set has to
      // count as nullable. A group like (.) is caught too, but its set already holds every byte.
      piece.nullable = content->is_all();
    }
  } else if (c == '[') {
    ++pos;
    auto cls = character_class(*this);
    if (!cls) return std::nullopt;
    piece.set = *cls;
  } else if (c == '\\') {
    ++pos;
    if (pos >= pattern.size()) return std::nullopt;
    char e = pattern[pos];
    if (std::string_view("<>ABZbz").find(e) != std::string_view::npos) {
      ++pos;
      piece.nullable = true;
    } else if (auto cls = escape_class(e)) {
      ++pos;
      piece.set = *cls;
    } else if ((e >= '0' && e <= '9') || e == 'g' || e == 'k') {
      // Digits, g and k can refer to an earlier group, whose text or set the scan does not keep.
      return std::nullopt;
    } else {
      auto ch = escape_char();
      if (!ch) return std::nullopt;
      piece.set.insert_char(*ch, case_insensitive);
    }
  } else {
    piece.set.insert_char(literal_char(), case_insensitive);
  }

  if (pos >= pattern.size()) return piece;
  char q = pattern[pos];
  bool quantified = true;
  if (q == '*' || q == '?') {
    ++pos;
    piece.nullable = true;
  } else if (q == '+') {
    ++pos;
  } else if (q == '{') {
    ++pos;
    std::size_t start = pos;
    while (pos < pattern.size() && pattern[pos] >= '0' && pattern[pos] <= '9') ++pos;
    std::string_view min = pattern.substr(start, pos - start);
    if (pos < pattern.size() && pattern[pos] == ',') {
      ++pos;
      while (pos < pattern.size() && pattern[pos] >= '0' && pattern[pos] <= '9') ++pos;
    }
    if (pos >= pattern.size() || pattern[pos] != '}') return std::nullopt;
    ++pos;
    // Both {0,3} and {,3} allow zero repeats: the minimum is all zeros or missing. For {2,5} the
    // minimum 2 keeps the atom required.
    if (min.find_first_not_of('0') == std::string_view::npos) piece.nullable = true;
  } else {
    quantified = false;
  }
  if (quantified && pos < pattern.size() && (pattern[pos] == '?' || pattern[pos] == '+')) ++pos;
  return piece;
}

FirstBytes of_pattern(std::string_view pattern, bool case_insensitive) {
  Parser parser{pattern, 0, case_insensitive};
  auto set = parser.alternation(0);
  // A scan that stops before the end met an unmatched closing bracket, as in a)b, where the cursor
  // rests at 1 of 3.
  if (!set || parser.pos != pattern.size()) return FirstBytes::all();
  return *set;
}

FirstBytes FirstBytes::of_matcher(const grammar::Matcher& matcher,
                                  const grammar::KeywordSettings& keywords, bool dynamic) {
  if (dynamic) return all();
  FirstBytes set;
  auto lead = [&](char32_t c) { set.bits.set(lead_byte(c)); };
  auto literal = [&](std::string_view text, bool insensitive) {
    if (auto c = utf8::first_char(text)) set.insert_char(*c, insensitive);
  };
  std::visit(
      [&]<class M>(const M& r) {
        if constexpr (std::is_same_v<M, m::DetectChar> || std::is_same_v<M, m::LineContinue>) {
          lead(r.c);
        } else if constexpr (std::is_same_v<M, m::Detect2Chars>) {
          lead(r.c1);
        } else if constexpr (std::is_same_v<M, m::RangeDetect>) {
          lead(r.begin);
        } else if constexpr (std::is_same_v<M, m::AnyChar>) {
          std::size_t pos = 0;
          while (pos < r.set.size()) lead(utf8::decode_next(r.set, pos));
        } else if constexpr (std::is_same_v<M, m::StringDetect> ||
                             std::is_same_v<M, m::WordDetect>) {
          literal(r.text, r.insensitive);
        } else if constexpr (std::is_same_v<M, m::RegExpr>) {
          set = of_pattern(r.pattern, r.insensitive);
        } else if constexpr (std::is_same_v<M, m::Keyword>) {
          for (char32_t c = 0; c < 0x80; ++c) {
            // The first call fills the ASCII mask inside keywords and the others read it.
            if (!keywords.is_delimiter(c)) set.bits.set(c);
          }
          add_non_ascii(set);
        } else if constexpr (std::is_same_v<M, m::Int>) {
          set = of_bytes("-0123456789");
        } else if constexpr (std::is_same_v<M, m::Float>) {
          set = of_bytes("+-.0123456789");
        } else if constexpr (std::is_same_v<M, m::HlCOct> || std::is_same_v<M, m::HlCHex>) {
          set = of_bytes("-0");
        } else if constexpr (std::is_same_v<M, m::HlCStringChar>) {
          set = of_bytes("\\");
        } else if constexpr (std::is_same_v<M, m::HlCChar>) {
          set = of_bytes("'");
        } else if constexpr (std::is_same_v<M, m::DetectSpaces>) {
          set = of_bytes("\t\n\v\f\r ");
        } else if constexpr (std::is_same_v<M, m::DetectIdentifier>) {
          add_range(set, 'a', 'z'), add_range(set, 'A', 'Z'), set.bits.set('_');
        } else {
          // Makes a newly added matcher type a compile error until it gets a branch of its own.
          static_assert(std::is_same_v<M, m::IncludeRules>);
          set = all();
        }
      },
      matcher);
  return set;
}

}  // namespace velto_highlight::firstbytes
