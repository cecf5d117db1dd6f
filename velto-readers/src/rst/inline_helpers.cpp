#include "velto-readers/src/rst/inline_helpers.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::rst::inline_helpers {

namespace unicode = velto_ast::unicode;

namespace {

bool is_space_or_break(const ast::Inline& node) {
  return std::holds_alternative<ast::Space>(node) || std::holds_alternative<ast::SoftBreak>(node);
}

}  // namespace

bool inline_start_ok(Char c) {
  if (!c || unicode::is_white_space(*c)) return true;
  return std::u32string_view(U"\"'(-/:<[{").find(*c) != std::u32string_view::npos;
}

bool inline_end_ok(Char c) {
  if (!c || unicode::is_white_space(*c)) return true;
  return std::u32string_view(U"\"'\\!),-./:;>?]}").find(*c) != std::u32string_view::npos;
}

bool quote_pair(Char before, Char after) {
  if (!before || !after) return false;
  if (*before == '<') return *after == '>';
  return (*before == '\'' || *before == '"') && *after == *before;
}

void push_text(ast::Inlines& out, std::string_view text) {
  std::size_t word = 0;
  auto flush = [&](std::size_t at) {
    if (at > word) out.push_back(ast::Str{std::string(text.substr(word, at - word))});
    word = at + 1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      flush(i);
      out.push_back(ast::SoftBreak{});
    } else if (c == ' ' || c == '\t') {
      flush(i);
      if (out.empty() || !is_space_or_break(out.back())) out.push_back(ast::Space{});
    }
  }
  flush(text.size());
}

ast::Inlines literal_text(std::u32string_view text) {
  std::string resolved;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      if (!unicode::is_white_space(text[i])) unicode::append_utf8(resolved, text[i]);
    } else {
      unicode::append_utf8(resolved, text[i]);
    }
  }
  ast::Inlines out;
  push_text(out, resolved);
  trim_spaces(out);
  return out;
}

void trim_spaces(ast::Inlines& inlines) {
  std::size_t from = 0;
  while (from < inlines.size() && is_space_or_break(inlines[from])) ++from;
  std::size_t to = inlines.size();
  while (to > from && is_space_or_break(inlines[to - 1])) --to;
  if (to < inlines.size()) inlines.erase(inlines.begin() + static_cast<std::ptrdiff_t>(to), inlines.end());
  if (from > 0) inlines.erase(inlines.begin(), inlines.begin() + static_cast<std::ptrdiff_t>(from));
}

std::u32string to_chars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode(text, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

std::string to_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) unicode::append_utf8(out, c);
  return out;
}

}  // namespace velto_readers::rst::inline_helpers
