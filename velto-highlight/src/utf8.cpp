/*
 * Decodes and writes UTF-8 through the velto_ast unicode functions, and rebuilds text with its
 * invalid bytes replaced.
 */
#include "velto-highlight/src/utf8.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_highlight::utf8 {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
}

char32_t decode_multibyte(std::string_view text, std::size_t& pos) {
  velto_ast::unicode::Decoded d = velto_ast::unicode::decode(text, pos);
  pos += d.length;
  return d.code_point;
}

void append(std::string& out, char32_t c) { velto_ast::unicode::append_utf8(out, c); }

std::string to_valid(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    char32_t c = decode_next(text, pos);
    // A U+FFFD properly encoded in the input takes three bytes, so an advance of one byte marks an
    // invalid sequence; decoded characters are copied unchanged.
    if (c == kReplacement && pos - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80) {
      append(out, c);
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  return out;
}

}  // namespace velto_highlight::utf8
