/*
 * Prepares a parser's input and starting limits, and converts between UTF-8 and the char32_t text
 * it works on. The copy and step budgets grow with the character count on top of a fixed base, so
 * short inputs get a usable allowance too.
 */
#include "velto-readers/src/typst/parser.hpp"

#include <limits>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::typst {

namespace {

// 64 x the characters + 1,048,576, saturating.
std::uint64_t initial_copy_budget(std::size_t characters) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = characters;
  // Tested before multiplying, so the sum below cannot wrap. A text of 1,000 characters gets
  // 64,000 + 1,048,576 = 1,112,576.
  if (n > (kMax - 1'048'576) / 64) return kMax;
  return n * 64 + 1'048'576;
}

// 64 x the characters + 16,777,216, saturating.
std::uint64_t initial_steps(std::size_t characters) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t n = characters;
  if (n > (kMax - 16'777'216) / 64) return kMax;
  return n * 64 + 16'777'216;
}

}  // namespace

// The sizes are read from `chars` because `text` has been moved from. This needs `chars` to be
// declared before the members computed from it, as members initialise in declaration order.
Parser::Parser(std::u32string text, std::optional<std::string> base)
    : chars(std::move(text)), end(chars.size()), base_dir(std::move(base)),
      copy_budget(initial_copy_budget(chars.size())), steps_left(initial_steps(chars.size())) {}

std::u32string normalize(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = velto_ast::unicode::decode(text, i);
    i += d.length;
    if (d.code_point == U'\r') {
      // CR LF and a lone CR each become one newline, so "a\r\nb" yields three characters.
      if (i < text.size() && text[i] == '\n') ++i;
      out.push_back(U'\n');
    } else {
      out.push_back(d.code_point);
    }
  }
  return out;
}

std::string to_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) velto_ast::unicode::append_utf8(out, c);
  return out;
}

}  // namespace velto_readers::typst
