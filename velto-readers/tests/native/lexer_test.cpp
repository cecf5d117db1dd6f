/*
 * Checks how the lexer of the native format splits text into tokens and how it words its errors.
 * Most tests pass through one helper that turns a whole result into a line of text, so that a case
 * is a pair of strings; the escape test compares tokens directly, because the decoded text matters
 * there and not its printed form.
 */
#include "velto-readers/src/native/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto_readers::native {
namespace {

// The tokens in their message forms, joined with spaces, or "error: " and
// the message.
std::string lex(std::string_view input) {
  auto tokens = lexer::tokenize(input);
  // A failed read yields the message alone; tokens found before the error do not appear.
  if (!tokens) return "error: " + tokens.error().message();
  std::string out;
  for (const Token& t : *tokens) {
    if (!out.empty()) out += ' ';
    out += describe(t);
  }
  return out;
}

struct Case {
  std::string input;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(lex(c.input), c.expected) << "input: " << c.input;
}

// Token borders need no blanks: "12abc" is a number and then an identifier. An apostrophe, a
// non-ASCII digit or a letter-like number may continue an identifier, and no-break and ideographic
// spaces count as blanks. A number takes one fraction, so "1.5.5" fails at its second point.
TEST(NativeLexer, PunctuationIdentifiersAndNumbers) {
  run({
      {"", ""},
      {" \t\n\u00a0\u3000 ", ""},
      {"( ) [ ] { } , =", "LParen RParen LBracket RBracket LBrace RBrace Comma Equals"},
      {"[Para[]]", "LBracket Ident(\"Para\") LBracket RBracket RBracket"},
      {"Str\"a\"", "Ident(\"Str\") Str(\"a\")"},
      {"12abc", "Num(\"12\") Ident(\"abc\")"},
      {"Para'", "Ident(\"Para'\")"},
      {"\u00c9mphase _x1 a\u0663\u2167", "Ident(\"\u00c9mphase\") Ident(\"_x1\") Ident(\"a\u0663\u2167\")"},
      // Numbers keep their text; fraction and exponent need no digits.
      {"-1.5e-3 1. 1e 007 2E+", "Num(\"-1.5e-3\") Num(\"1.\") Num(\"1e\") Num(\"007\") Num(\"2E+\")"},
      // A lexical error anywhere ends the read.
      {"[ Para [] ] 1.5.5", "error: I/O error: unexpected character '.'"},
  });
}

// A minus belongs to the number and needs a digit right after it. Character codes must lie within
// Unicode and outside the surrogates: hex 110000 is one past the last code point. A control escape
// subtracts 64 from its character, so U+E000 gives 57280, a surrogate. A gap of blanks inside a
// string must end with a second backslash. Octal 40000000000 is exactly 2 to the 32nd, the first
// value that no longer fits, while 4294967295 fits and is refused as a character.
TEST(NativeLexer, LexicalErrors) {
  run({
      {"-", "error: I/O error: expected a digit"},
      {"- 1", "error: I/O error: expected a digit"},
      {"--1", "error: I/O error: expected a digit"},
      {"a.b", "error: I/O error: unexpected character '.'"},
      {"+1", "error: I/O error: unexpected character '+'"},
      {"[] +", "error: I/O error: unexpected character '+'"},
      {"Para \u00a7", "error: I/O error: unexpected character '\u00a7'"},
      {"\"abc", "error: I/O error: unterminated string literal"},
      {"\"abc\\", "error: I/O error: dangling escape at end of string"},
      {"\"\\^", "error: I/O error: dangling control escape"},
      {"\"\\^ \"", "error: I/O error: invalid control escape"},
      {"\"\\x\"", "error: I/O error: empty numeric escape"},
      {"\"\\o8\"", "error: I/O error: empty numeric escape"},
      {"\"\\x", "error: I/O error: empty numeric escape"},
      {"\"\\x110000\"", "error: I/O error: invalid character code 1114112"},
      {"\"\\xD800\"", "error: I/O error: invalid character code 55296"},
      {"\"\\55296\"", "error: I/O error: invalid character code 55296"},
      // Overflow of 32 bits fails before the value is checked.
      {"\"\\x100000000\"", "error: I/O error: character code out of range"},
      {"\"\\4294967296\"", "error: I/O error: character code out of range"},
      {"\"\\4294967295\"", "error: I/O error: invalid character code 4294967295"},
      {"\"\\o40000000000\"", "error: I/O error: character code out of range"},
      {"\"\\^\ue000\"", "error: I/O error: invalid character code 57280"},
      {"\"\\Q\"", "error: I/O error: unknown control-code escape"},
      {"\"\\NU", "error: I/O error: unknown control-code escape"},
      {"\"a\\  b\"", "error: I/O error: unterminated string gap"},
      {"\"a\\  ", "error: I/O error: unterminated string gap"},
      {"\"\\q\"", "error: I/O error: unknown string escape '\\q'"},
      {"\"\\\u00e9\"", "error: I/O error: unknown string escape '\\\u00e9'"},
  });
}

// Names of control codes match the longest form: "\SOH" is one character, and the empty escape
// "\&" is needed to write SO followed by H. The same escape ends a numeric one, which otherwise
// takes all digits that follow. For "\^a" the result is 97 - 64 = 33, an exclamation mark. A gap
// of blanks and newlines between backslashes adds nothing, while a bare newline is kept. Texts
// with a NUL are built with an explicit length, since the literal alone would end there.
TEST(NativeLexer, StringEscapes) {
  struct Body {
    std::string body;
    std::string text;
  };
  const Body bodies[] = {
      {"a\\&b", "ab"},
      {"\\1234\\&5", "\u04d25"},
      {"\\12345", "\u3039"},
      {"\\SOH", "\x01"},
      {"\\SO\\&H", "\x0eH"},
      {"\\SOX", "\x0eX"},
      {"\\SO", "\x0e"},
      {"\\DEL\\NUL\\SP\\US\\EM\\ESC", std::string("\x7f\0 \x1f\x19\x1b", 6)},
      {"\\^a\\^@\\^A\\^[\\^_", std::string("!\0\x01\x1b\x1f", 5)},
      {"\\x000000041\\o101\\65\\x1F600", "AAA\U0001F600"},
      {"\\a\\b\\f\\n\\r\\t\\v\\\"\\'\\\\", "\a\b\f\n\r\t\v\"'\\"},
      {"a\\   \\b", "ab"},
      {"a\\ \n\t \\b", "ab"},
      {"line\nbreak", "line\nbreak"},
  };
  for (const Body& b : bodies) {
    auto tokens = lexer::tokenize("\"" + b.body + "\"");
    ASSERT_TRUE(tokens) << b.body << ": " << tokens.error().message();
    // One token must cover the whole literal, so that no escape ends the string early.
    ASSERT_EQ(tokens->size(), 1u) << b.body;
    EXPECT_EQ((*tokens)[0], (Token{TokenKind::Str, b.text})) << b.body;
  }
}

TEST(NativeLexer, MessageForms) {
  EXPECT_EQ(describe(Token{TokenKind::Comma, {}}), "Comma");
  EXPECT_EQ(describe(Token{TokenKind::Num, "-1"}), "Num(\"-1\")");
  // The 14 bytes include a NUL, so the length is given. Quotes, backslashes and common controls
  // get short escapes, other control or invisible characters their hex code, and a printable é
  // stays as it is.
  EXPECT_EQ(describe(Token{TokenKind::Str, std::string("q\"b\\\0\t\r\n\x01\u200b\u00e9", 14)}),
            "Str(\"q\\\"b\\\\\\0\\t\\r\\n\\u{1}\\u{200b}\u00e9\")");
}

}  // namespace
}  // namespace velto_readers::native
