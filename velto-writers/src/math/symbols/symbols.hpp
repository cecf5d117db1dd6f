// What the math renderers ask about a TeX command name: Greek letters, named
// functions, limit operators, negations, accents, spacing and the letters of
// the mathematical alphabets.  Names come without their backslash and match
// exactly, with case.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "velto-writers/src/math/symbols/class.hpp"

namespace velto_writers::math::symbols {

struct Greek {
  std::string_view glyph;
  bool italic;
};

struct NamedFunction {
  std::string_view text;
  bool limits;
};

struct GreekRow {
  std::string_view name;
  std::string_view glyph;
};

struct NegationRow {
  std::string_view text;
  std::string_view glyph;
  std::string_view typst;
};

std::optional<Greek> greek(std::string_view name);
std::optional<NamedFunction> named_function(std::string_view name);
bool is_limit_operator(std::string_view name);
bool is_unnegatable(std::string_view name);
bool command_negatable(std::string_view name);
// `text` is what follows a \not: one character or a command name.
std::optional<std::string_view> negated_relation(std::string_view text);
std::optional<std::string_view> negated_relation_typst(std::string_view text);
// The combining mark of an accent command.
std::optional<char32_t> accent(std::string_view name);
std::optional<std::string_view> spacing(std::string_view name);

// Alphabets of `styled_letter`.
enum Alphabet : std::uint8_t {
  DoubleStruck = 0,
  Script = 1,
  Fraktur = 2,
  BoldScript = 3,
  BoldFraktur = 4,
};

// `c` in the alphabet: ASCII letters and digits only.
std::optional<std::string> styled_letter(std::uint8_t alphabet, char32_t c);

// Each ASCII letter to its own one-letter text; built once on first use.
const std::map<char32_t, std::string_view>& bare_base();

// The tables, for their checks.
std::span<const GreekRow> greek_rows();
std::span<const NamedFunction> named_function_rows();
std::span<const NegationRow> negation_rows();

}  // namespace velto_writers::math::symbols
