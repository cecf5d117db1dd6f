#include "velto-highlight/src/highlighter/quick.hpp"

#include <string_view>
#include <type_traits>
#include <variant>

#include "velto-highlight/src/utf8.hpp"

namespace velto_highlight::highlighter::tokenizer {
namespace {

// The ASCII characters of a class escape letter as the expressions match
// them with Unicode properties on, and the bytes that answer is sure for;
// false for any other letter.
bool class_escape(char letter, std::bitset<128>& set, std::bitset<128>& sure) {
  std::bitset<128> own;
  switch (letter) {
    case 'w':
      for (unsigned c = 0; c < 128; ++c) {
        if (utf8::is_ascii_alnum(static_cast<char32_t>(c)) || c == '_') own.set(c);
      }
      break;
    case 'd':
      for (unsigned c = '0'; c <= '9'; ++c) own.set(c);
      break;
    case 's':
      // The vertical tab is left to the expression.
      for (char c : std::string_view("\t\n\f\r ")) own.set(static_cast<unsigned char>(c));
      sure.reset(0x0B);
      break;
    default:
      return false;
  }
  set |= own;
  return true;
}

// Reads `pattern` as one character class (".", a class escape or a bracket
// of ASCII literals, ranges and class escapes, maybe negated, maybe with
// other characters), once, "+" or "*", into a Run entry; false for any
// other pattern.
bool read_run(std::string_view pattern, PlanEntry& e) {
  std::bitset<128> set, sure;
  sure.set();
  std::size_t i = 0;
  auto literal = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x80 && !utf8::is_ascii_alnum(b);
  };
  if (pattern.empty()) return false;
  if (pattern[0] == '.') {
    // Control characters are left to the expression: which of them end a
    // line for "." is its business.
    sure.reset();
    for (unsigned c = 0x20; c < 0x7F; ++c) set.set(c), sure.set(c);
    set.set('\t'), sure.set('\t');
    i = 1;
  } else if (pattern[0] == '\\') {
    if (pattern.size() < 2 || !class_escape(pattern[1], set, sure)) return false;
    i = 2;
  } else if (pattern[0] == '[') {
    i = 1;
    const bool negated = i < pattern.size() && pattern[i] == '^';
    if (negated) ++i;
    if (i < pattern.size() && pattern[i] == ']') return false;
    bool closed = false;
    while (i < pattern.size()) {
      const char c = pattern[i];
      if (c == ']') {
        closed = true;
        ++i;
        break;
      }
      if (c == '[') return false;
      if (static_cast<unsigned char>(c) >= 0x80) {
        // A non-ASCII member is matched only by the expression itself.
        ++i;
        continue;
      }
      if (c == '\\') {
        if (i + 1 >= pattern.size()) return false;
        const char x = pattern[i + 1];
        if (class_escape(x, set, sure)) {
          i += 2;
          continue;
        }
        if (!literal(x)) return false;
        if (i + 2 < pattern.size() && pattern[i + 2] == '-') return false;
        set.set(static_cast<unsigned char>(x));
        i += 2;
        continue;
      }
      if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
        const char to = pattern[i + 2];
        if (to == '\\' || to == '[' || static_cast<unsigned char>(to) >= 0x80 || to < c) {
          return false;
        }
        for (unsigned b = static_cast<unsigned char>(c); b <= static_cast<unsigned char>(to); ++b) {
          set.set(b);
        }
        i += 3;
        continue;
      }
      set.set(static_cast<unsigned char>(c));
      ++i;
    }
    if (!closed) return false;
    if (negated) set.flip();
  } else {
    return false;
  }
  PlanEntry::Repeat repeat = PlanEntry::Repeat::One;
  if (i < pattern.size() && (pattern[i] == '+' || pattern[i] == '*')) {
    repeat = pattern[i] == '+' ? PlanEntry::Repeat::Plus : PlanEntry::Repeat::Star;
    ++i;
  }
  if (i != pattern.size()) return false;
  e.quick = PlanEntry::Quick::Run;
  e.set = set & sure;
  e.sure = sure;
  e.repeat = repeat;
  return true;
}

}  // namespace

void set_quick(PlanEntry& e) {
  using Quick = PlanEntry::Quick;
  namespace m = grammar::matcher;
  const grammar::Rule& rule = *e.rule;
  if (rule.column || rule.first_non_space) return;
  std::visit(
      [&]<class M>(const M& r) {
        if constexpr (std::is_same_v<M, m::DetectChar>) {
          if (rule.dynamic || r.c >= 0x80) return;
          e.quick = Quick::Char;
          e.c1 = static_cast<char>(r.c);
        } else if constexpr (std::is_same_v<M, m::Detect2Chars>) {
          if (rule.dynamic || r.c1 >= 0x80 || r.c2 >= 0x80) return;
          e.quick = Quick::TwoChars;
          e.c1 = static_cast<char>(r.c1);
          e.c2 = static_cast<char>(r.c2);
        } else if constexpr (std::is_same_v<M, m::AnyChar>) {
          std::bitset<128> set;
          for (std::size_t p = 0; p < r.set.size();) {
            const char32_t c = utf8::decode_next(r.set, p);
            if (c >= 0x80) return;
            set.set(c);
          }
          e.quick = Quick::CharSet;
          e.set = set;
        } else if constexpr (std::is_same_v<M, m::StringDetect>) {
          if (rule.dynamic || r.insensitive || r.text.empty()) return;
          e.quick = Quick::String;
          e.text = r.text;
          std::size_t chars = 0;
          for (std::size_t p = 0; p < r.text.size();) utf8::decode_next(r.text, p), ++chars;
          e.text_chars = chars;
        } else if constexpr (std::is_same_v<M, m::DetectSpaces>) {
          e.quick = Quick::Spaces;
        } else if constexpr (std::is_same_v<M, m::DetectIdentifier>) {
          e.quick = Quick::Identifier;
        } else if constexpr (std::is_same_v<M, m::Keyword>) {
          e.quick = Quick::Keyword;
        } else if constexpr (std::is_same_v<M, m::RegExpr>) {
          if (rule.dynamic || r.insensitive || r.minimal) return;
          read_run(r.pattern, e);
        }
      },
      rule.matcher);
}

}  // namespace velto_highlight::highlighter::tokenizer
