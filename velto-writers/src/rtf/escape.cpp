/*
 * Escapes text for RTF in one pass, copying stretches of plain ASCII whole and replacing the
 * characters between them.
 */
#include "velto-writers/src/rtf/escape.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_writers::rtf {

namespace {

// One UTF-16 unit as an unsigned "\u" escape with the fallback "?".
void unit(std::string& out, std::uint32_t u) {
  out += "\\u";
  out += std::to_string(u);
  out += " ?";
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // A newline counts as plain here, which is why code_block splits its lines before calling.
    if (c < 0x80 && c != '\\' && c != '{' && c != '}' && c != '\t') {
      ++i;
      continue;
    }
    out.append(text.substr(run, i - run));
    if (c < 0x80) {
      if (c == '\t') {
        out += "\\tab ";
      } else {
        out += '\\';
        out += static_cast<char>(c);
      }
      ++i;
      run = i;
      continue;
    }
    const auto d = velto_ast::unicode::decode(text, i);
    // Moves on at least one byte, so the loop ends even if nothing was decoded.
    i += d.length == 0 ? 1 : d.length;
    run = i;
    const std::uint32_t cp = d.code_point;
    switch (cp) {
      // The ASCII lookalike is the fallback and also ends the number, so no space is needed.
      case 0x2013: out += "\\u8211-"; break;
      case 0x2014: out += "\\u8212-"; break;
      case 0x2018: out += "\\u8216'"; break;
      case 0x2019: out += "\\u8217'"; break;
      case 0x201C: out += "\\u8220\""; break;
      case 0x201D: out += "\\u8221\""; break;
      default:
        if (cp <= 0xFFFF) {
          unit(out, cp);
        } else {
          // Splits into surrogates: U+1F600 gives 55357 and 56832.
          unit(out, 55296 + (cp - 65536) / 1024);
          unit(out, 56320 + cp % 1024);
        }
    }
  }
  // Writes the plain stretch after the last escape, which may be empty.
  out.append(text.substr(run));
}

}  // namespace velto_writers::rtf
