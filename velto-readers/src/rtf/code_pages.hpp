// The code pages an RTF document's bytes are written in: the Windows ANSI
// pages (single-byte, and the double-byte pages of Japanese, Chinese and
// Korean), the DOS pages and the Mac pages, and a decoder that turns the
// bytes of one into characters.
#pragma once

#include <cstdint>
#include <optional>

namespace velto_readers::rtf::code_pages {

struct SinglePage;
struct DoublePage;

// A code page, or the default (1252) for a number the reader does not know.
class CodePage {
 public:
  static CodePage of(std::int32_t number);
  // The code page a font character set (\fcharset) names; nothing for the
  // sets that name none (default, symbol, OEM).
  static std::optional<std::int32_t> of_charset(std::int32_t charset);

  bool double_byte() const { return double_ != nullptr; }
  bool is_lead(std::uint8_t byte) const;
  char32_t single(std::uint8_t byte) const;
  // The character of a lead and a trail byte (U+FFFD for a pair the page
  // leaves undefined).
  char32_t pair(std::uint8_t lead, std::uint8_t trail) const;

 private:
  const SinglePage* single_ = nullptr;
  const DoublePage* double_ = nullptr;
};

// Bytes turned into characters, a double-byte page's lead byte held until
// its trail byte comes.
class Decoder {
 public:
  // The character the byte completes in `page`, or nothing (a lead byte
  // is held).
  std::optional<char32_t> feed(const CodePage& page, std::uint8_t byte);
  bool holds_lead() const { return lead_.has_value(); }
  // Drops a held lead byte, giving U+FFFD in its place when there was one.
  std::optional<char32_t> flush();

 private:
  std::optional<std::uint8_t> lead_;
};

}  // namespace velto_readers::rtf::code_pages
