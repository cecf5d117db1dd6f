// The lexical level of the native form: punctuation, identifiers, numbers
// kept as written, and string literals with their escapes resolved.  The
// whole input becomes tokens before any parsing starts, so a lexical error
// anywhere ends the read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "velto-core/src/error.hpp"

namespace velto_readers::native {

enum class TokenKind : std::uint8_t {
  LParen,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  Comma,
  Equals,
  Ident,
  Str,
  Num,
};

// One token; `text` is set for Ident, Str (decoded contents) and Num (the
// characters as written).
struct Token {
  TokenKind kind = TokenKind::LParen;
  std::string text;

  bool operator==(const Token&) const = default;
};

// The variant name: "RParen", "Ident".
std::string_view kind_name(TokenKind kind);

// The token as messages show it: `Comma`, `Ident("Para")`.
std::string describe(const Token& token);

namespace lexer {

// The input as tokens, or the I/O error of the first lexical fault.
velto_core::Result<std::vector<Token>> tokenize(std::string_view input);

}  // namespace lexer

}  // namespace velto_readers::native
