/*
 * Replaces XML references in a text with the characters they name. A text without an ampersand is
 * copied at once; otherwise decode_entities goes from one ampersand to the next, takes the name up
 * to the following semicolon and appends either the decoded character or a literal ampersand.
 * Output is not scanned again, so "&amp;lt;" becomes "&lt;".
 */
#include "velto-readers/src/xml_entities.hpp"

#include <cstdint>
#include <cstring>
#include <optional>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::xml_entities {

namespace {

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// The code of "#65", "#x41" or "#X41" (one optional "+" before the digits).
std::optional<char32_t> numeric(std::string_view name) {
  name.remove_prefix(1);
  unsigned base = 10;
  if (!name.empty() && (name[0] == 'x' || name[0] == 'X')) {
    base = 16;
    name.remove_prefix(1);
  }
  if (!name.empty() && name[0] == '+') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : name) {
    auto d = static_cast<unsigned>(digit_value(c));
    // The 99 from digit_value exceeds both bases, so a character that is no digit at all fails
    // here as well.
    if (d >= base) return std::nullopt;
    v = v * base + d;
    // Checked after each digit, so v is below 2^32 before the next multiplication and cannot wrap.
    if (v > UINT32_MAX) return std::nullopt;
  }
  // Surrogates and values past the last code point are no characters.
  if ((v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF) return std::nullopt;
  return static_cast<char32_t>(v);
}

std::optional<char32_t> reference(std::string_view name) {
  if (name == "lt") return U'<';
  if (name == "gt") return U'>';
  if (name == "amp") return U'&';
  if (name == "quot") return U'"';
  if (name == "apos") return U'\'';
  if (!name.empty() && name[0] == '#') return numeric(name);
  return std::nullopt;
}

bool has_ampersand(std::string_view text) {
  if (text.size() <= 15) {
    for (char c : text) {
      if (c == '&') return true;
    }
    return false;
  }
  return std::memchr(text.data(), '&', text.size()) != nullptr;
}

}  // namespace

std::string decode_entities(std::string_view text) {
  if (!has_ampersand(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  // The next ";" is searched once per ";", not once per "&", so a run of
  // ampersands before a distant (or absent) semicolon stays linear.
  std::size_t semi = 0;
  bool semi_known = false;
  while (i < text.size()) {
    std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    // In "a&b&lt;" the semicolon at 6 is found for the ampersand at 1. "b&lt" is no known name,
    // and the same position then serves the ampersand at 3, which gives "<".
    if (!semi_known || (semi != std::string_view::npos && semi <= amp)) {
      semi = text.find(';', amp + 1);
      semi_known = true;
    }
    std::optional<char32_t> code;
    if (semi != std::string_view::npos) code = reference(text.substr(amp + 1, semi - amp - 1));
    // Tests presence, not value, so code 0 counts as decoded.
    if (code) {
      velto_ast::unicode::append_utf8(out, *code);
      i = semi + 1;
    } else {
      out.push_back('&');
      i = amp + 1;
    }
  }
  return out;
}

}  // namespace velto_readers::xml_entities
