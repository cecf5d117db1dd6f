/*
 * Measures and strips Unicode White_Space by decoding one character at a time; both trims return
 * views into the caller's bytes, so a result lives only as long as they do.
 */
#include "velto-core/src/template/text.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_core::tmpl::text {

namespace unicode = velto_ast::unicode;

std::size_t white_space_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  const auto d = unicode::decode(s, pos);
  return unicode::is_white_space(d.code_point) ? d.length : 0;
}

std::string_view trim_start(std::string_view s) {
  std::size_t pos = 0;
  while (std::size_t n = white_space_at(s, pos)) pos += n;
  return s.substr(pos);
}

std::string_view trim(std::string_view s) {
  s = trim_start(s);
  // Scan forwards so multi-byte characters decode from their first byte.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const auto d = unicode::decode(s, pos);
    pos += d.length;
    // For "a b " end goes to 1, then 3, and the last space leaves it there.
    if (!unicode::is_white_space(d.code_point)) end = pos;
  }
  return s.substr(0, end);
}

}  // namespace velto_core::tmpl::text
