// Colour themes of highlighted code.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace velto_highlight::style {

struct TokenStyle {
  std::optional<std::string> text_color;
  std::optional<std::string> background_color;
  bool bold = false;
  bool italic = false;
  bool underline = false;

  bool operator==(const TokenStyle&) const = default;
};

// Colours are kept exactly as the theme writes them.  `text_styles` is keyed
// by token-kind name.
struct Theme {
  std::optional<std::string> text_color;
  std::optional<std::string> background_color;
  std::optional<std::string> line_number_color;
  std::optional<std::string> line_number_background_color;
  std::map<std::string, TokenStyle> text_styles;

  bool operator==(const Theme&) const = default;
};

}  // namespace velto_highlight::style
