/*
 * Splits text into words in one pass, decoding character by character so that Unicode white space
 * separates words too.
 */
#include "velto-readers/src/inline_text.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::inline_text {

velto_ast::ast::Inlines words_to_inlines(std::string_view text) {
  namespace ast = velto_ast::ast;
  ast::Inlines out;
  std::size_t word_start = 0;
  bool in_word = false;
  // The space goes in before every word but the first, so " a  b " gives Str, Space, Str with
  // nothing at the ends.
  const auto flush = [&](std::size_t end) {
    if (!out.empty()) out.push_back(ast::Inline(ast::Space{}));
    out.push_back(ast::Inline(ast::Str{std::string(text.substr(word_start, end - word_start))}));
  };
  for (std::size_t i = 0; i < text.size();) {
    velto_ast::unicode::Decoded d = velto_ast::unicode::decode(text, i);
    bool ws = velto_ast::unicode::is_white_space(d.code_point);
    if (ws && in_word) flush(i);
    if (!ws && !in_word) word_start = i;
    in_word = !ws;
    i += d.length;
  }
  // A word that runs to the end has no white space after it to flush it.
  if (in_word) flush(text.size());
  return out;
}

}  // namespace velto_readers::inline_text
