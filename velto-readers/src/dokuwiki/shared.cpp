/*
 * Converts between UTF-8 and the code point arrays the reader works on, and supplies the blank,
 * trimming and newline rules its parsers share. The finder remembers one answer per marker, so
 * repeated searches moving forward do not rescan the text.
 */
#include "velto-readers/src/dokuwiki/shared.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::dokuwiki {

std::u32string to_chars(std::string_view utf8) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is enough room.
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    auto d = velto_ast::unicode::decode(utf8, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

std::string to_utf8(View text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) velto_ast::unicode::append_utf8(out, c);
  return out;
}

// The wiki's blanks are ASCII ones: it keeps U+00A0 and other spaces as text.
bool is_ws(char32_t c) {
  return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v';
}

bool is_blank(View text) {
  for (char32_t c : text) {
    if (!is_ws(c)) return false;
  }
  return true;
}

View trim(View text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && is_ws(text[b])) ++b;
  while (e > b && is_ws(text[e - 1])) --e;
  return text.substr(b, e - b);
}

std::string normalize_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // A CR LF pair becomes one line feed, and a lone CR becomes one too.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::size_t leading_spaces(View line) {
  std::size_t n = 0;
  while (n < line.size() && line[n] == U' ') ++n;
  return n;
}

bool starts_with(View text, View prefix) { return text.substr(0, prefix.size()) == prefix; }

std::size_t Finder::find(std::size_t from, View needle) {
  for (auto& m : memo_) {
    if (m.needle != needle) continue;
    // After a search from 5 that found 20, starts 5 to 20 are answered from memory and 21 searches
    // again. A miss holds for every later start.
    if (from >= m.from && (m.at == npos || from <= m.at)) return m.at;
    m.from = from;
    m.at = from > text_.size() ? npos : text_.find(needle, from);
    return m.at;
  }
  std::size_t at = from > text_.size() ? npos : text_.find(needle, from);
  // The needle is copied, so the memo does not depend on the caller's view staying alive.
  memo_.push_back(Memo{std::u32string(needle), from, at});
  return at;
}

}  // namespace velto_readers::dokuwiki
