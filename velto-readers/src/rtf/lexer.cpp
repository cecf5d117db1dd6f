/*
 * Splits RTF text into a flat list of tokens in one forward pass, without matching braces or
 * giving control words any effect. Control-word names are looked up in a sorted table built from
 * the same macro list as the enum, so table and enum cannot drift apart. Binary data goes into a
 * side buffer that its token points into by offset and length, so a token is only meaningful
 * together with the Tokens it came from.
 */
#include "velto-readers/src/rtf/lexer.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/utf8.hpp"

namespace velto_readers::rtf::lexer {

namespace {

// The blank first entry stands for `unknown`, so that a name's index equals its enum value.
constexpr std::string_view kNames[] = {
    "",
#define VELTO_RTF_NAME(name) #name,
    VELTO_RTF_WORDS(VELTO_RTF_NAME)
#undef VELTO_RTF_NAME
};

// Names such as "template" and "operator" are C++ keywords and carry an underscore in the list; it
// is removed before comparing with input.
std::string_view strip_trailing_underscore(std::string_view s) {
  return !s.empty() && s.back() == '_' ? s.substr(0, s.size() - 1) : s;
}

using Entry = std::pair<std::string_view, Word>;
constexpr std::size_t kWordCount = sizeof(kNames) / sizeof(kNames[0]);

// The known names sorted, for a binary search per control word.
const std::array<Entry, kWordCount - 1>& sorted_words() {
  static const std::array<Entry, kWordCount - 1> table = [] {
    std::array<Entry, kWordCount - 1> t{};
    // Starts at 1 to leave out the blank entry.
    for (std::size_t i = 1; i < kWordCount; ++i) {
      t[i - 1] = {strip_trailing_underscore(kNames[i]), static_cast<Word>(i)};
    }
    std::sort(t.begin(), t.end());
    return t;
  }();
  return table;
}

Word lookup(std::string_view name) {
  const auto& t = sorted_words();
  // The search gives the first name not below the wanted one, hence the equality test: "blue"
  // lands on "bullet" and is unknown. Case matters.
  auto it = std::lower_bound(t.begin(), t.end(), name, [](const Entry& e, std::string_view n) { return e.first < n; });
  return it != t.end() && it->first == name ? it->second : Word::unknown;
}

// ASCII only, which is what lets the tokenizer narrow name characters to char.
bool is_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace

std::string_view word_name(Word w) {
  const auto i = static_cast<std::size_t>(w);
  return i < kWordCount ? strip_trailing_underscore(kNames[i]) : std::string_view{};
}

std::u32string decode_input(velto_core::ByteView input) {
  std::u32string out;
  out.reserve(input.size());
  if (!velto_core::utf8::validate(input)) {
    const std::string_view text = velto_core::as_text(input);
    std::size_t i = 0;
    while (i < text.size()) {
      const auto d = velto_ast::unicode::decode(text, i);
      out.push_back(d.code_point);
      // A decoded length of zero still moves on by one, so the loop ends.
      i += d.length == 0 ? 1 : d.length;
    }
  } else {
    for (const std::uint8_t b : input) out.push_back(b);
  }
  return out;
}

Tokens tokenize(std::u32string_view text) {
  Tokens out;
  out.list.reserve(text.size() / 2 + 16);
  std::string name;
  const std::size_t n = text.size();
  std::size_t i = 0;
  using K = Token::Kind;
  while (i < n) {
    const char32_t c = text[i];
    if (c == '{' || c == '}' || c == ' ') {
      out.list.push_back(Token{c == '{' ? K::GroupStart : c == '}' ? K::GroupEnd : K::Space});
      ++i;
      continue;
    }
    // Bare line ends only break up the source and yield no token.
    if (c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    // A literal tab is a tab, and one character where a "\u" fallback is
    // counted.
    if (c == '\t') {
      out.list.push_back(Token{K::ControlWord, Word::tab});
      ++i;
      continue;
    }
    if (c != '\\') {
      out.list.push_back(Token{K::Text, Word::unknown, false, 0, static_cast<std::uint32_t>(c)});
      ++i;
      continue;
    }
    ++i;
    // A lone backslash at the end of the input is dropped.
    if (i >= n) break;
    const char32_t d = text[i];
    if (d == '\'') {
      ++i;
      // "\'e9" gives 14 * 16 + 9 = 233. Without two hex digits only the backslash and quote are
      // dropped, and what follows is read as usual.
      if (i + 1 < n && hex_value(text[i]) >= 0 && hex_value(text[i + 1]) >= 0) {
        const auto byte = static_cast<std::uint32_t>(hex_value(text[i]) * 16 + hex_value(text[i + 1]));
        out.list.push_back(Token{K::HexByte, Word::unknown, false, 0, byte});
        i += 2;
      }
      continue;
    }
    // A backslash that ends a line ends a paragraph, as "\par" does.
    if (d == '\n' || d == '\r') {
      // After a backslash and CR, a following LF is dropped as a bare line end, so CRLF makes one
      // paragraph end, not two.
      out.list.push_back(Token{K::ControlWord, Word::par});
      ++i;
      continue;
    }
    // A symbol is exactly one character, and a space after it stays a token of its own.
    if (!is_letter(d)) {
      out.list.push_back(Token{K::ControlSymbol, Word::unknown, false, 0, static_cast<std::uint32_t>(d)});
      ++i;
      continue;
    }
    name.clear();
    while (i < n && is_letter(text[i])) name.push_back(static_cast<char>(text[i++]));
    Token t{K::ControlWord, lookup(name)};
    // A minus counts only with a digit behind it; otherwise it stays in the input as text.
    const bool negative = i + 1 < n && text[i] == '-' && is_digit(text[i + 1]);
    if ((i < n && is_digit(text[i])) || negative) {
      if (negative) ++i;
      std::uint64_t value = 0;
      bool overflow = false;
      while (i < n && is_digit(text[i])) {
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tested before multiplying, so the value never wraps. The remaining digits are still
        // consumed, and the word ends up without a parameter.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
        ++i;
      }
      // The run must fit a signed 64-bit integer before it is negated and
      // clamped.
      if (!overflow && value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        t.has_param = true;
        if (negative) {
          // The limit is tested first because 2147483648 does not fit the cast. Beyond the range
          // values clamp: 3000000000 becomes 2147483647, or the minimum when negative.
          t.param = value >= 2147483648ULL ? std::numeric_limits<std::int32_t>::min()
                                           : -static_cast<std::int32_t>(value);
        } else {
          t.param = value > 2147483647ULL ? std::numeric_limits<std::int32_t>::max()
                                          : static_cast<std::int32_t>(value);
        }
      }
    }
    // One space belongs to the control word as its delimiter; a second one is a real space. Binary
    // data starts right after it.
    if (i < n && text[i] == ' ') ++i;
    if (t.word == Word::bin && t.has_param && t.param > 0) {
      // A length beyond the end of the input is cut to what is left.
      const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(t.param), n - i);
      Token raw{K::RawBytes};
      // The offset must be taken before the bytes are appended.
      raw.value = static_cast<std::uint32_t>(out.raw.size());
      raw.length = static_cast<std::uint32_t>(take);
      for (std::size_t j = 0; j < take; ++j) out.raw.push_back(static_cast<std::uint8_t>(text[i + j] & 0xFF));
      i += take;
      out.list.push_back(raw);
      continue;
    }
    out.list.push_back(t);
  }
  return out;
}

}  // namespace velto_readers::rtf::lexer
