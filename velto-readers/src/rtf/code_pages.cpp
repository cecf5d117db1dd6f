/*
 * Picks a code page by number and decodes bytes through lookup tables. A CodePage points at one
 * static table, single-byte or double-byte, and Decoder adds the one piece of state kept between
 * bytes, a held lead byte. Bytes go through feed one at a time; flush has to be called where the
 * byte run is interrupted, or the held lead would pair with an unrelated later byte.
 */
#include "velto-readers/src/rtf/code_pages.hpp"

#include <cstddef>

namespace velto_readers::rtf::code_pages {

struct SinglePage {
  std::uint16_t number;
  std::uint16_t high[128];  // the bytes 0x80 to 0xFF
};

struct LeadRow {
  std::uint32_t offset;  // into kDoubleChars
  std::uint8_t first;    // the first trail byte
  std::uint8_t count;    // zero: not a lead byte
};

struct DoublePage {
  std::uint16_t number;
  std::uint16_t high[128];  // single bytes 0x80 to 0xFF
  LeadRow leads[128];       // lead bytes 0x80 to 0xFF
};

namespace {

#include "velto-readers/src/rtf/code_pages.inc"

}  // namespace

CodePage CodePage::of(std::int32_t number) {
  // The Mac pages of Japanese, Chinese and Korean are read in the Windows
  // pages they grew from.
  switch (number) {
    case 10001: number = 932; break;
    case 10002: number = 950; break;
    case 10003: number = 949; break;
    case 10008: number = 936; break;
    default: break;
  }
  CodePage page;
  for (const DoublePage& d : kDoublePages) {
    if (d.number == number) {
      page.double_ = &d;
      return page;
    }
  }
  for (const SinglePage& s : kSinglePages) {
    if (s.number == number) {
      page.single_ = &s;
      return page;
    }
  }
  // An unknown number falls back to 1252. single() dereferences single_ whenever double_ is null,
  // so a page has to leave here with one of the two set.
  for (const SinglePage& s : kSinglePages) {
    if (s.number == 1252) page.single_ = &s;
  }
  return page;
}

std::optional<std::int32_t> CodePage::of_charset(std::int32_t charset) {
  switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 78: return 932;
    case 79: return 949;
    case 80: return 936;
    case 81: return 950;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return std::nullopt;
  }
}

bool CodePage::is_lead(std::uint8_t byte) const {
  // The range test comes before the lookup because the table starts at byte 0x80.
  return double_ != nullptr && byte >= 0x80 && double_->leads[byte - 0x80].count != 0;
}

char32_t CodePage::single(std::uint8_t byte) const {
  if (byte < 0x80) return byte;
  const std::uint16_t c = double_ != nullptr ? double_->high[byte - 0x80] : single_->high[byte - 0x80];
  // A byte the page leaves undefined stands for itself.
  return c != 0 ? c : byte;
}

char32_t CodePage::pair(std::uint8_t lead, std::uint8_t trail) const {
  if (!is_lead(lead)) return U'\uFFFD';
  const LeadRow& row = double_->leads[lead - 0x80];
  // The first test keeps the difference from going negative, which would pass the second. With
  // first 0x40 and count 3, the trail bytes 0x40 to 0x42 are accepted.
  if (trail < row.first || trail - row.first >= row.count) return U'\uFFFD';
  const std::uint16_t c = kDoubleChars[row.offset + static_cast<std::size_t>(trail - row.first)];
  return c != 0 ? c : U'\uFFFD';
}

std::optional<char32_t> Decoder::feed(const CodePage& page, std::uint8_t byte) {
  if (lead_) {
    const std::uint8_t lead = *lead_;
    // The lead is cleared before the lookup, so an undefined pair uses up both bytes and gives a
    // single U+FFFD.
    lead_.reset();
    return page.pair(lead, byte);
  }
  if (page.is_lead(byte)) {
    lead_ = byte;
    return std::nullopt;
  }
  return page.single(byte);
}

std::optional<char32_t> Decoder::flush() {
  if (!lead_) return std::nullopt;
  lead_.reset();
  return U'\uFFFD';
}

}  // namespace velto_readers::rtf::code_pages
