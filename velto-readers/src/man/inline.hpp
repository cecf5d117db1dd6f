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

// What a conversion reads: the string table, the document-wide budget of
// produced text, spent by every expansion, and the name of the first bound
// the document went past (null while none was), which fails the read.
struct Env {
  const Strings& strings;
  std::uint64_t& string_bytes_left;
  const char*& limit_passed;
};

velto_ast::ast::Inlines tokenize(std::string_view text, Env env);
// The scanned characters with their blanks kept and fonts dropped.
std::string flatten(std::string_view text, Env env);
velto_ast::ast::Inlines wrap_forced(Font font, velto_ast::ast::Inlines inlines);
velto_ast::ast::Inlines font_macro(Font font, std::string_view text, Env env);
velto_ast::ast::Inlines alternating(std::string_view args, Font even, Font odd, Env env);
velto_ast::ast::Inlines option_synopsis(std::string_view args, Env env);

// The bounds on what one document may produce, as the read's error names them.
inline constexpr const char* kTextLimit =
    "man macro and string expansion passed 64 bytes per input byte plus 16 MiB";
inline constexpr const char* kLineLimit =
    "man macro expansion passed 100,000 lines plus 64 per input line";
inline constexpr const char* kCellLimit =
    "man table rows padded past 1,048,576 cells plus 16 per input byte";

std::optional<char32_t> special_char(std::string_view name);
std::optional<char32_t> bracket_char(std::string_view name);

}  // namespace velto_readers::man::inline_text
