/*
 * Rebuilds a URL in one pass, copying most characters and percent-encoding the rest. ASCII bytes
 * are tested singly, while longer sequences are decoded first so that they are kept or encoded
 * whole.
 */
#include "velto-readers/src/uri_escape.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::uri_escape {

namespace {

constexpr std::string_view kEscaped = "\"<>[]^`{|}";
constexpr std::string_view kAsciiSpace = "\t\n\f\r ";
constexpr char kHex[] = "0123456789ABCDEF";

void percent(std::string& out, std::string_view bytes) {
  for (char c : bytes) {
    out.push_back('%');
    out.push_back(kHex[(static_cast<unsigned char>(c) >> 4) & 0xF]);
    out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
  }
}

}  // namespace

std::string escape_uri(std::string_view text, WhiteSpace white_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      // Vertical tab (0x0B) shows the difference: Ascii mode copies it, Unicode mode encodes it as
      // %0B.
      bool space = white_space == WhiteSpace::Ascii ? kAsciiSpace.find(text[i]) != std::string_view::npos
                                                    : velto_ast::unicode::is_white_space(c);
      if (space || kEscaped.find(text[i]) != std::string_view::npos)
        percent(out, text.substr(i, 1));
      else
        out.push_back(text[i]);
      ++i;
      continue;
    }
    auto d = velto_ast::unicode::decode(text, i);
    // A no-break space, bytes C2 A0, becomes %C2%A0 in Unicode mode and is copied unchanged in
    // Ascii mode.
    if (white_space == WhiteSpace::Unicode && velto_ast::unicode::is_white_space(d.code_point))
      percent(out, text.substr(i, d.length));
    else
      out.append(text, i, d.length);
    i += d.length;
  }
  return out;
}

}  // namespace velto_readers::uri_escape
