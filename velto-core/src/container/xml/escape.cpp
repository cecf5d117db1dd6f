#include "velto-core/src/container/xml/element.hpp"

namespace velto_core::container::xml {

namespace {

// Length and code of the UTF-8 character at `i`; length 1 and an invalid
// code for a malformed byte, so it is dropped like any disallowed character.
std::pair<std::size_t, char32_t> decode(std::string_view s, std::size_t i) {
  constexpr char32_t kInvalid = 0xFFFF;
  auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (len == 0 || b < 0xC2 || b > 0xF4 || i + len > s.size()) return {1, kInvalid};
  char32_t c = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return {1, kInvalid};
    c = (c << 6) | (cont & 0x3F);
  }
  return {len, c};
}

// Copies unchanged stretches in one piece; `replace` returns the text for an
// ASCII character that needs one, or nullptr.
template <class Replace>
void escape(std::string& out, std::string_view s, Replace replace) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = 1;
    const char* replacement = nullptr;
    bool drop = false;
    if (b < 0x80) {
      replacement = replace(static_cast<char>(b));
      drop = replacement == nullptr && !is_xml_char(b);
    } else {
      auto [n, c] = decode(s, i);
      len = n;
      drop = !is_xml_char(c);
    }
    if (replacement != nullptr || drop) {
      out.append(s.substr(run, i - run));
      if (replacement != nullptr) out += replacement;
      run = i + len;
    }
    i += len;
  }
  out.append(s.substr(run));
}

}  // namespace

bool is_xml_char(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void escape_text(std::string& out, std::string_view s) {
  escape(out, s, [](char c) -> const char* {
    switch (c) {
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      default: return nullptr;
    }
  });
}

void escape_attribute(std::string& out, std::string_view s) {
  escape(out, s, [](char c) -> const char* {
    switch (c) {
      case '\t': return "&#9;";
      case '\n': return "&#10;";
      case '\r': return "&#13;";
      case '"': return "&quot;";
      case '&': return "&amp;";
      case '<': return "&lt;";
      case '>': return "&gt;";
      default: return nullptr;
    }
  });
}

}  // namespace velto_core::container::xml
