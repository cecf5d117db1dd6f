#include "velto-readers/src/rtf/chars.hpp"

namespace velto_readers::rtf::chars {

using lexer::Word;

std::u32string_view symbol_text(std::uint32_t symbol) {
  switch (symbol) {
    case '\\': return U"\\";
    case '{': return U"{";
    case '}': return U"}";
    case '~': return U"\u00A0";
    case '_': return U"\u2011";
    case '-': return U"\u00AD";
    default: return {};
  }
}

std::optional<char32_t> special_char(Word word) {
  switch (word) {
    case Word::emdash: return U'\u2014';
    case Word::endash: return U'\u2013';
    case Word::bullet: return U'\u2022';
    case Word::lquote: return U'\u2018';
    case Word::rquote: return U'\u2019';
    case Word::ldblquote: return U'\u201C';
    case Word::rdblquote: return U'\u201D';
    case Word::emspace: return U'\u2003';
    case Word::enspace: return U'\u2002';
    case Word::qmspace: return U'\u2005';
    case Word::zwj: return U'\u200D';
    case Word::zwnj: return U'\u200C';
    case Word::ltrmark: return U'\u200E';
    case Word::rtlmark: return U'\u200F';
    default: return std::nullopt;
  }
}

std::optional<char32_t> unicode_char(bool has_param, std::int32_t param, std::optional<std::uint16_t>& high) {
  std::int64_t n = has_param ? param : 0;
  if (n < -65535) {
    n = 0;
  } else if (n < 0) {
    // Negative values wrap as signed 16-bit numbers: -3913 becomes 61623, which is U+F0B7.
    n += 65536;
  }
  if (n >= 0xD800 && n <= 0xDBFF) {
    high = static_cast<std::uint16_t>(n);
    return std::nullopt;
  }
  if (n >= 0xDC00 && n <= 0xDFFF) {
    const auto h = high;
    high.reset();
    if (!h) return std::nullopt;
    // High 0xD83D with low 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    return static_cast<char32_t>(0x10000 + ((std::int64_t{*h} - 0xD800) << 10) + (n - 0xDC00));
  }
  high.reset();
  return static_cast<char32_t>(n);
}

}  // namespace velto_readers::rtf::chars
