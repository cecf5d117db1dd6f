/*
 * Measures number, escape and character literals at the start of a text by moving a position over
 * its bytes and giving the distance covered, or none. The integer forms share an optional minus
 * and a digit run, and the character literal builds on the escape scanner. None of them knows what
 * precedes the text, so a caller has to test the word boundary itself.
 */
#include "velto-highlight/src/highlighter/numbers.hpp"

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-highlight/src/utf8.hpp"

namespace velto_highlight::highlighter::tokenizer {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_oct(char c) { return c >= '0' && c <= '7'; }

template <class Pred>
std::size_t run(std::string_view text, std::size_t pos, Pred pred) {
  std::size_t end = pos;
  while (end < text.size() && pred(text[end])) ++end;
  return end - pos;
}

// The comparison converts to 0 or 1, the number of bytes to step over.
std::size_t optional_minus(std::string_view text) { return !text.empty() && text[0] == '-'; }

// "0" and a marker (empty for octal) then at least one digit of `pred`.
template <class Pred>
std::optional<std::size_t> prefixed(std::string_view text, std::string_view markers, Pred pred) {
  std::size_t pos = optional_minus(text);
  if (pos >= text.size() || text[pos] != '0') return std::nullopt;
  ++pos;
  if (!markers.empty()) {
    if (pos >= text.size() || markers.find(text[pos]) == std::string_view::npos) {
      return std::nullopt;
    }
    ++pos;
  }
  // "-0x1F" gives 5. A bare "0" has no octal digit after it and gives none here, which leaves it
  // to match_decimal.
  std::size_t digits = run(text, pos, pred);
  if (digits == 0) return std::nullopt;
  return pos + digits;
}

}  // namespace

std::optional<std::size_t> match_decimal(std::string_view text) {
  std::size_t pos = optional_minus(text);
  std::size_t digits = run(text, pos, is_digit);
  if (digits == 0) return std::nullopt;
  return pos + digits;
}

std::optional<std::size_t> match_octal(std::string_view text) {
  return prefixed(text, "", is_oct);
}

std::optional<std::size_t> match_hex(std::string_view text) {
  return prefixed(text, "xX", is_hex);
}

std::optional<std::size_t> match_float(std::string_view text) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
  std::size_t int_digits = run(text, pos, is_digit);
  pos += int_digits;
  bool point = pos < text.size() && text[pos] == '.';
  if (point) ++pos;
  std::size_t frac_digits = point ? run(text, pos, is_digit) : 0;
  pos += frac_digits;
  bool exponent = false;
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    // `pos` passes the "e" only once digits are found, so "1.5em" matches just "1.5".
    std::size_t e = pos + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    std::size_t exp_digits = run(text, e, is_digit);
    if (exp_digits > 0) exponent = true, pos = e + exp_digits;
  }
  // A point or an exponent is required: "1.", ".5" and "1e5" pass, while "12" and "1.e5" do not.
  bool ok = int_digits > 0 ? (exponent && !point) || (point && frac_digits > 0) ||
                                 (point && !exponent)
                           : point && frac_digits > 0;
  // A point right after the number refuses all of it, so "1..2" does not yield "1.".
  if (!ok || (pos < text.size() && text[pos] == '.')) return std::nullopt;
  return pos;
}

std::optional<std::size_t> match_c_string_char(std::string_view text) {
  if (text.size() < 2 || text[0] != '\\') return std::nullopt;
  char c = text[1];
  // The octal digits are optional here: "\0" gives 2 and "\012" gives 4.
  if (c == '0') return 2 + run(text, 2, is_oct);
  if (c == 'x' || c == 'X') {
    std::size_t digits = run(text, 2, is_hex);
    if (digits == 0) return std::nullopt;
    return 2 + digits;
  }
  if (std::string_view("abefnrtv\"'?\\").find(c) != std::string_view::npos) return 2;
  return std::nullopt;
}

std::optional<std::size_t> match_c_char(std::string_view text) {
  if (text.size() < 3 || text[0] != '\'') return std::nullopt;
  std::size_t pos = 1;
  // The escape goes first so that the quote in '\'' is taken as content, giving 4; a bare quote or
  // backslash is refused below.
  if (auto escape = match_c_string_char(text.substr(1))) {
    pos += *escape;
  } else {
    if (text[1] == '\'' || text[1] == '\\') return std::nullopt;
    utf8::decode_next(text, pos);
  }
  if (pos >= text.size() || text[pos] != '\'') return std::nullopt;
  return pos + 1;
}

bool is_word_char(char32_t c) { return c == '_' || velto_ast::unicode::is_alphanumeric(c); }

bool is_word_boundary(char32_t a, char32_t b) { return is_word_char(a) != is_word_char(b); }

}  // namespace velto_highlight::highlighter::tokenizer
