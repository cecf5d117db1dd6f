// Colour themes of highlighted code, read from JSON.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velto-highlight/src/token.hpp"

namespace velto_highlight::style {

struct TokenStyle {
  std::optional<std::string> text_color;
  std::optional<std::string> background_color;
  bool bold = false;
  bool italic = false;
  bool underline = false;

  bool operator==(const TokenStyle&) const = default;
};

// A theme that failed to parse; `message` says what was wrong and where.
struct Error {
  std::string message;

  // "invalid theme: {message}"
  std::string display() const;

  bool operator==(const Error&) const = default;
};

// Colours are kept exactly as the theme writes them.  `text_styles` is keyed
// by token-kind name; keys that name no kind are kept and never consulted.
struct Theme {
  std::optional<std::string> text_color;
  std::optional<std::string> background_color;
  std::optional<std::string> line_number_color;
  std::optional<std::string> line_number_background_color;
  std::map<std::string, TokenStyle> text_styles;

  // Reads a theme file's whole content; both records may be objects or
  // arrays of their five values in field order.
  static std::expected<Theme, Error> from_json(std::string_view json);

  // The style of `kind`, or none when the theme has no entry for it.
  std::optional<TokenStyle> style_for(token::TokenKind kind) const;

  bool operator==(const Theme&) const = default;
};

}  // namespace velto_highlight::style
