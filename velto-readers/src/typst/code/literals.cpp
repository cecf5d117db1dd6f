// The lexical layer of code: the space between tokens, keywords, and number
// and string literals.
#include <charconv>
#include <cstdlib>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/typst/markup/shared.hpp"
#include "velto-readers/src/typst/parser.hpp"

namespace velto_readers::typst {

namespace {

// Moves the parser's shared cursor `pos` over spaces, comments, keywords, and number and string
// literals, and turns the literals into values. The functions advance the cursor past what they
// consume, except that a keyword that does not match puts it back where it was. string_literal
// steps over one character unchecked, so it must be called with the cursor on the opening quote.
// Malformed input raises no error here: an unclosed comment or string simply runs to the end of
// the range being parsed.
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

bool is_letter(char32_t c) { return is_ascii_letter(c) || (c >= 0x80 && velto_ast::unicode::is_alphabetic(c)); }

}  // namespace

bool markup::is_identifier_start(char32_t c) { return is_letter(c) || c == U'_'; }

bool markup::is_identifier_char(char32_t c) { return markup::is_letter_or_digit(c) || c == U'-' || c == U'_'; }

using markup::is_identifier_char;

void Parser::skip_spaces() {
  while (!at_end() && markup::is_space_or_tab(chars[pos])) ++pos;
}

void Parser::skip_argument_space() {
  while (!at_end()) {
    char32_t c = chars[pos];
    if (markup::is_space_or_tab(c)) {
      ++pos;
    } else if (c == U'\n') {
      // In line mode the newline ends the expression, so it is left in place for the caller. A
      // `//` comment also stops before its newline, which leaves the decision to this branch on
      // the next turn.
      if (line_mode) return;
      ++pos;
    } else if (c == U'/' && at(pos + 1) == U'*') {
      std::size_t level = 1;
      pos += 2;
      while (!at_end() && level > 0) {
        if (chars[pos] == U'/' && at(pos + 1) == U'*') {
          ++level;
          pos += 2;
        } else if (chars[pos] == U'*' && at(pos + 1) == U'/') {
          --level;
          pos += 2;
        } else {
          ++pos;
        }
      }
    } else if (c == U'/' && at(pos + 1) == U'/') {
      while (!at_end() && chars[pos] != U'\n') ++pos;
    } else {
      return;
    }
  }
}

bool Parser::eat_keyword(std::u32string_view keyword) {
  std::size_t start = pos;
  skip_argument_space();
  std::size_t at_word = pos;
  // The first test guards the unsigned subtraction in the second, which would wrap if the cursor
  // stood past the limit.
  bool matches = at_word <= limit() && limit() - at_word >= keyword.size() &&
                 std::u32string_view(chars).substr(at_word, keyword.size()) == keyword;
  // The word must end here: `in` is not taken from `index`, nor from `in-place`, since a hyphen
  // continues an identifier.
  if (matches && !is_identifier_char(at(at_word + keyword.size()))) {
    pos = at_word + keyword.size();
    skip_argument_space();
    return true;
  }
  pos = start;
  return false;
}

Value Parser::number_literal() {
  std::size_t start = pos;
  auto digits = [&] {
    while (markup::is_digit(at(pos))) ++pos;
  };
  digits();
  bool is_float = false;
  // "1.max(2)" reads 1 and leaves the method call.
  if (at(pos) == U'.' && !(is_letter(at(pos + 1)) || at(pos + 1) == U'_')) {
    // Digits after the point are optional, so `1.` is a float too.
    ++pos;
    digits();
    is_float = true;
  }
  char32_t e = at(pos);
  // An exponent needs a digit after the `e` or its sign. In `2em` there is none, so the `e` stays
  // for the unit.
  if ((e == U'e' || e == U'E') &&
      (markup::is_digit(at(pos + 1)) ||
       ((at(pos + 1) == U'+' || at(pos + 1) == U'-') && markup::is_digit(at(pos + 2))))) {
    pos += markup::is_digit(at(pos + 1)) ? 1 : 2;
    digits();
    is_float = true;
  }
  std::string text = slice(start, pos);
  std::string unit;
  if (at(pos) == U'%') {
    unit = "%";
    ++pos;
  } else {
    std::size_t unit_start = pos;
    while (!at_end() && is_letter(chars[pos])) ++pos;
    unit = slice(unit_start, pos);
  }
  // A unit makes a Number even without a point: `50%` gives 50 with the unit `%`. Bare digits go
  // on to become an Int of unbounded text length.
  if (!unit.empty() || is_float) {
    double value = 0;
    auto [end_ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // from_chars leaves `value` untouched when the result is out of range, so the text is read a
      // second time.
      value = std::strtod(text.c_str(), nullptr);  // infinite or zero, as the literal says
    } else if (ec != std::errc() || end_ptr != text.data() + text.size()) {
      value = 0;
    }
    return Value::Number{std::move(unit), value};
  }
  return Value::Int{Integer::from_str(text).value_or(Integer())};
}

Value Parser::string_literal() {
  ++pos;  // the opening quote
  std::string out;
  while (!at_end()) {
    char32_t c = chars[pos];
    if (c == U'"') {
      ++pos;
      break;
    }
    if (c != U'\\') {
      velto_ast::unicode::append_utf8(out, c);
      ++pos;
      continue;
    }
    // With nothing after the backslash, the read of the next character below would leave the
    // range.
    if (pos + 1 >= limit()) {
      ++pos;  // a backslash at the very end is dropped
      break;
    }
    char32_t next = chars[pos + 1];
    switch (next) {
      case U'"':
      case U'\'':
      case U'\\':
        velto_ast::unicode::append_utf8(out, next);
        pos += 2;
        // This continues the outer loop, whereas the `break` of the default case leaves only the
        // switch.
        continue;
      case U'n':
        out.push_back('\n');
        pos += 2;
        continue;
      case U'r':
        out.push_back('\r');
        pos += 2;
        continue;
      case U't':
        out.push_back('\t');
        pos += 2;
        continue;
      default:
        break;
    }
    if (next == U'u' && at(pos + 2) == U'{') {
      std::size_t i = pos + 3;
      std::uint64_t value = 0;
      bool fits = true;
      while (i < limit() && markup::hex_digit(chars[i]) >= 0) {
        value = value * 16 + static_cast<std::uint64_t>(markup::hex_digit(chars[i]));
        fits = fits && value <= 0xFFFFFFFF;
        // Pinning the value just above 32 bits keeps the next multiplication by 16 from
        // overflowing, however many digits follow, and keeps `fits` false.
        if (!fits) value = 0x100000000;
        ++i;
      }
      bool scalar = fits && i > pos + 3 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
      if (scalar && at(i) == U'}') {
        velto_ast::unicode::append_utf8(out, static_cast<char32_t>(value));
        pos = i + 1;
        continue;
      }
      out += "\\u";
      pos += 2;
      continue;
    }
    // An unknown escape keeps its backslash, so `\q` yields both characters.
    out.push_back('\\');
    velto_ast::unicode::append_utf8(out, next);
    pos += 2;
  }
  return Value::Str{std::move(out)};
}

}  // namespace velto_readers::typst
