// Roff text to inlines: escapes, fonts, special characters and strings.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"

namespace velto_readers::man::inline_text {

enum class Font : std::uint8_t { Roman, Bold, Italic, BoldItalic, Mono, MonoBold, MonoItalic };

using Strings = std::map<std::string, std::string, std::less<>>;

// What a conversion reads: the string table, and the document-wide budget of
// interpolated string text, spent by every expansion.
struct Env {
  const Strings& strings;
  std::uint64_t& string_bytes_left;
};

velto_ast::ast::Inlines tokenize(std::string_view text, Env env);
// The scanned characters with their blanks kept and fonts dropped.
std::string flatten(std::string_view text, Env env);
velto_ast::ast::Inlines wrap_forced(Font font, velto_ast::ast::Inlines inlines);
velto_ast::ast::Inlines font_macro(Font font, std::string_view text, Env env);
velto_ast::ast::Inlines alternating(std::string_view args, Font even, Font odd, Env env);
velto_ast::ast::Inlines option_synopsis(std::string_view args, Env env);

std::optional<char32_t> special_char(std::string_view name);
std::optional<char32_t> bracket_char(std::string_view name);

// The interpolation budget of one document.
inline constexpr std::uint64_t kStringBudget = 4'194'304;

}  // namespace velto_readers::man::inline_text
