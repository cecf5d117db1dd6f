/*
 * Turns identifiers into label names by decoding them one code point at a time and escaping what
 * is not kept, then wraps the result in anchor commands.
 */
#include "velto-writers/src/latex/labels.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_writers::latex {

namespace unicode = velto_ast::unicode;

namespace {

bool keeps(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '+': case '-': case '.': case ':': case ';': case '=': case '_':
      return true;
    default:
      return false;
  }
}

void append_hex(std::string& out, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Eight digits hold any 32-bit value; they are collected lowest first, so the second loop emits
  // them reversed, and zero still gives one digit.
  char buf[8];
  int n = 0;
  do {
    buf[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (n > 0) out += buf[--n];
}

}  // namespace

std::string to_label(std::string_view identifier) {
  std::string out;
  out.reserve(identifier.size());
  for (std::size_t i = 0; i < identifier.size();) {
    auto d = unicode::decode(identifier, i);
    if (keeps(d.code_point)) {
      out += static_cast<char>(d.code_point);
    } else {
      // A space, U+0020, comes out as "ux20", so "a b" becomes "aux20b".
      out += "ux";
      append_hex(out, static_cast<std::uint32_t>(d.code_point));
    }
    i += d.length;
  }
  return out;
}

std::string header_anchor(std::string_view identifier) {
  return "\\protect\\hypertarget{" + to_label(identifier) + "}{}";
}

std::string phantom_label(std::string_view identifier) {
  return "\\protect\\phantomsection\\label{" + to_label(identifier) + "}";
}

}  // namespace velto_writers::latex
