/*
 * Trims and compares lines without copying: each trim returns a view into its argument. ASCII
 * bytes are tested directly and only bytes from 0x80 up are decoded, as white space there can take
 * several bytes. Comparisons fold A to Z alone, so other bytes must match exactly.
 */
#include "velto-readers/src/org/lines.hpp"

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_readers::org::lines {

namespace unicode = velto_ast::unicode;

namespace {
bool is_ascii_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

// The result is a suffix of the input, which lets list_marker take line.size() - rest.size() as
// the indent in bytes.
std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (!is_ascii_white(c)) break;
      ++i;
      continue;
    }
    unicode::Decoded d = unicode::decode(s, i);
    if (!unicode::is_white_space(d.code_point)) break;
    i += d.length;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    unsigned char c = static_cast<unsigned char>(s[end - 1]);
    if (c < 0x80) {
      if (!is_ascii_white(c)) break;
      --end;
      continue;
    }
    // The last byte may end a longer sequence, so the character is decoded backwards and removed
    // whole.
    unicode::Decoded d = unicode::decode_before(s, end);
    if (!unicode::is_white_space(d.code_point)) break;
    end -= d.length;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_blank(std::string_view s) { return trim_start(s).empty(); }

namespace {
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  // The size test comes first, so a line shorter than the prefix is simply no match.
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool is_drawer_end(std::string_view line) { return iequals(trim(line), ":end:"); }

}  // namespace velto_readers::org::lines
