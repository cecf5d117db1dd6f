// Token kinds of highlighted code and the tokens the line tokenizer emits.
// The numbering, names, CSS classes and default-style names are fixed:
// themes, style sheets and writer output depend on them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto_highlight::token {

enum class TokenKind : std::uint8_t {
  Normal,
  Keyword,
  DataType,
  DecVal,
  BaseN,
  Float,
  Constant,
  Char,
  SpecialChar,
  String,
  VerbatimString,
  SpecialString,
  Import,
  Comment,
  Documentation,
  Annotation,
  CommentVar,
  Function,
  Variable,
  ControlFlow,
  Operator,
  BuiltIn,
  Extension,
  Preprocessor,
  Attribute,
  RegionMarker,
  Information,
  Warning,
  Alert,
  Error,
  Other,
};

inline constexpr std::size_t kTokenKindCount = 31;

// Every kind in numeric order.
const std::array<TokenKind, kTokenKindCount>& all_kinds();

// The kind's name ("Keyword"), the key of its style in a theme.
std::string_view kind_name(TokenKind kind);

// The two-letter CSS class ("kw"); empty for Normal.
std::string_view css_class(TokenKind kind);

// Maps a definition's defStyleNum ("dsKeyword") to its kind by exact
// comparison; any other text gives Normal.
TokenKind from_default_style(std::string_view style);

struct Token {
  TokenKind kind = TokenKind::Normal;
  std::string text;  // never holds a line break

  bool operator==(const Token&) const = default;
};

// A token as a view of the code it was found in (or of the highlighter's
// own room), valid only while its line is handed over.
struct Piece {
  TokenKind kind = TokenKind::Normal;
  std::string_view text;  // never holds a line break
};

}  // namespace velto_highlight::token
