/*
 * Decodes and encodes UTF-8 and answers character property and case questions from the sorted
 * tables that tables.inc defines. String functions walk their input with decode, which turns each
 * malformed byte into U+FFFD and moves on by one, and write through append_utf8. Case mapping goes
 * through map_string to append_mapped, which tries a cached ASCII row before it searches the
 * table. Those caches are function-local statics, filled on first use and then only read.
 * tables.inc is included after the row structs because its tables use them.
 */
#include "velto-ast/src/unicode/unicode.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace velto_ast::unicode {
namespace {

// Both ends are inclusive. Code points between runs have no row and read as Cn.
struct CategoryRun {
  char32_t first;
  char32_t last;
  GeneralCategory category;
};

// A full case mapping of up to three characters, zero-padded.
struct CaseMapping {
  char32_t from;
  // A zero second entry marks a one-character mapping; ascii_rows and simple_lower rely on that.
  std::array<char32_t, 3> to;
};

// A non-ASCII character whose canonical decomposition holds one ASCII
// character.
struct DecompositionAscii {
  char32_t from;
  char ascii;
};

#include "velto-ast/src/unicode/tables.inc"

// Returns a pointer into the table, or null when the character has no row, which callers read as
// "maps to itself". The rows must be sorted by `from`.
const CaseMapping* find_mapping(std::span<const CaseMapping> table, char32_t c) {
  auto it = std::lower_bound(table.begin(), table.end(), c,
                             [](const CaseMapping& m, char32_t v) { return m.from < v; });
  return it != table.end() && it->from == c ? &*it : nullptr;
}

// The ASCII rows of a mapping table: the one ASCII character each maps to,
// or -1 where the full lookup must answer.
using AsciiRows = std::array<std::int16_t, 128>;

AsciiRows ascii_rows(std::span<const CaseMapping> table) {
  AsciiRows rows{};
  for (char32_t c = 0; c < 128; ++c) {
    const CaseMapping* m = find_mapping(table, c);
    if (m == nullptr) {
      // No row means the character is unchanged, so digits, for example, map to themselves.
      rows[c] = static_cast<std::int16_t>(c);
    } else if (m->to[0] < 0x80 && m->to[1] == 0) {
      rows[c] = static_cast<std::int16_t>(m->to[0]);
    } else {
      rows[c] = -1;
    }
  }
  return rows;
}

void append_mapped(std::string& out, std::span<const CaseMapping> table, const AsciiRows& ascii,
                   char32_t c) {
  // Text is mostly ASCII, whose rows are looked up once per table.
  if (c < 0x80 && ascii[c] >= 0) {
    out.push_back(static_cast<char>(ascii[c]));
    return;
  }
  const CaseMapping* m = find_mapping(table, c);
  if (m == nullptr) {
    append_utf8(out, c);
    return;
  }
  // Zeros are padding; writing them would put NUL bytes into the text.
  for (char32_t t : m->to) {
    if (t != 0) append_utf8(out, t);
  }
}

// Passes each character to per_char with its byte offset, so a mapping can look at its neighbours
// in the input. Malformed bytes arrive as U+FFFD, so they come out as its three-byte form.
template <typename F>
std::string map_string(std::string_view s, F&& per_char) {
  std::string out;
  // Only a first guess, since a mapping may lengthen the text.
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    per_char(out, d.code_point, i);
    i += d.length;
  }
  return out;
}

bool is_cased(char32_t c) { return in_ranges(cased_ranges, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(case_ignorable_ranges, c); }

// Final_Sigma: a cased letter (past case-ignorables) before, and none after.
bool is_final_sigma(std::string_view s, std::size_t pos, std::size_t len) {
  bool cased_before = false;
  // Here i is the byte just past the character to examine next, as decode_before expects.
  for (std::size_t i = pos; i > 0;) {
    Decoded d = decode_before(s, i);
    i -= d.length;
    char32_t c = d.code_point;
    // This test comes before is_cased, so a character found in both tables is skipped and does not
    // decide the result.
    if (is_case_ignorable(c)) continue;
    cased_before = is_cased(c);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t i = pos + len; i < s.size();) {
    Decoded d = decode(s, i);
    // The first character that is not ignorable decides: a cased one means the word goes on.
    if (!is_case_ignorable(d.code_point)) return !is_cased(d.code_point);
    i += d.length;
  }
  // Only ignorable characters, or nothing, follow, so the sigma ends its word.
  return true;
}

}  // namespace

Decoded decode(std::string_view s, std::size_t pos) {
  // Plain char may be signed, and a byte such as 0xE2 would then be negative and fail the range
  // checks below.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t c = 0;
  // The smallest code point that needs a sequence of this length; a lower result is an overlong
  // form.
  char32_t min = 0;
  // Lead bytes 0xC0 and 0xC1 could encode only values below 0x80, so they fall through to the
  // malformed case, as do stray continuation bytes and 0xF5 upwards.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return {replacement_character, 1};
  }
  // Must come before the loop, which would otherwise read past the end of the view.
  if (pos + len > s.size()) return {replacement_character, 1};
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char b = byte(pos + k);
    if ((b & 0xC0) != 0x80) return {replacement_character, 1};
    // Each continuation byte adds six bits. For E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  // Examples: E0 80 80 gives 0, below min; F4 90 80 80 gives 0x110000, above the limit; ED A0 80
  // gives the surrogate 0xD800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return {replacement_character, 1};
  }
  return {c, len};
}

Decoded decode_before(std::string_view s, std::size_t end) {
  // Steps back over continuation bytes, to at most four bytes before `end`, the longest sequence
  // there is.
  std::size_t i = end - 1;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  Decoded d = decode(s, i);
  // The forward decode must stop exactly at `end`. For "a" followed by a lone 0x80 and end 2, it
  // finds "a" ending at 1, so the tail counts as malformed.
  if (i + d.length == end) return d;
  return {replacement_character, 1};
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacement_character;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    // U+00E9, for example, becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    // A real U+FFFD in the text takes three bytes, so length 1 tells a decoding failure from it.
    if (d.code_point == replacement_character && d.length == 1 &&
        static_cast<unsigned char>(s[i]) >= 0x80) {
      return false;
    }
    i += d.length;
  }
  return true;
}

std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += decode(s, i).length) ++n;
  return n;
}

namespace {

GeneralCategory category_from_runs(char32_t c) {
  std::span<const CategoryRun> runs(category_runs);
  auto it = std::upper_bound(runs.begin(), runs.end(), c,
                             [](char32_t v, const CategoryRun& r) { return v < r.first; });
  // The run before the first one that starts after c is the only one that can hold c; c may still
  // lie in the gap behind it.
  if (it == runs.begin() || c > std::prev(it)->last) return GeneralCategory::Cn;
  return std::prev(it)->category;
}

}  // namespace

GeneralCategory general_category(char32_t c) {
  // Text is mostly ASCII, so its categories are looked up once.
  static const std::array<GeneralCategory, 128> ascii = [] {
    std::array<GeneralCategory, 128> t{};
    for (char32_t a = 0; a < 128; ++a) t[a] = category_from_runs(a);
    return t;
  }();
  return c < 128 ? ascii[c] : category_from_runs(c);
}

std::string_view category_name(GeneralCategory cat) {
  // Indexed by the enum value, so the names must keep the declaration order of GeneralCategory.
  static constexpr std::array<std::string_view, 30> names = {
      "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
      "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
  return names[static_cast<std::size_t>(cat)];
}

// This and the group tests below compare enum values, so the categories of a group must stay
// adjacent in GeneralCategory.
bool is_letter(char32_t c) { return general_category(c) <= GeneralCategory::Lo; }
bool is_mark(char32_t c) {
  GeneralCategory g = general_category(c);
  return g >= GeneralCategory::Mn && g <= GeneralCategory::Me;
}
bool is_punctuation(char32_t c) {
  GeneralCategory g = general_category(c);
  return g >= GeneralCategory::Pc && g <= GeneralCategory::Po;
}
bool is_symbol(char32_t c) {
  GeneralCategory g = general_category(c);
  return g >= GeneralCategory::Sm && g <= GeneralCategory::So;
}
bool is_numeric(char32_t c) {
  GeneralCategory g = general_category(c);
  return g >= GeneralCategory::Nd && g <= GeneralCategory::No;
}
bool is_white_space(char32_t c) {
  // Scanners ask this of nearly every byte, most of them ASCII.
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return in_ranges(white_space_ranges, c);
}
bool is_alphabetic(char32_t c) { return in_ranges(alphabetic_ranges, c); }
// Uses the Alphabetic property, which is not the same set as the L* categories of is_letter.
bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// Each of the three append functions builds its own ASCII rows on the first call; C++ makes that
// initialisation run once even with several threads.
void append_lower(std::string& out, char32_t c) {
  static const AsciiRows ascii = ascii_rows(lower_mappings);
  append_mapped(out, lower_mappings, ascii, c);
}
void append_upper(std::string& out, char32_t c) {
  static const AsciiRows ascii = ascii_rows(upper_mappings);
  append_mapped(out, upper_mappings, ascii, c);
}
void append_fold(std::string& out, char32_t c) {
  static const AsciiRows ascii = ascii_rows(fold_mappings);
  append_mapped(out, fold_mappings, ascii, c);
}

char32_t simple_lower(char32_t c) {
  const CaseMapping* m = find_mapping(lower_mappings, c);
  // U+0130 lowers to "i" plus a combining dot, two characters, so it is returned unchanged.
  return m != nullptr && m->to[1] == 0 ? m->to[0] : c;
}

std::string to_lower(std::string_view s) {
  return map_string(s, [s](std::string& out, char32_t c, std::size_t pos) {
    // The 2 is the UTF-8 length of U+03A3, the bytes CE A3; decode rejects longer forms, so it
    // holds here.
    if (c == 0x03A3 && is_final_sigma(s, pos, 2)) {
      append_utf8(out, 0x03C2);
    } else {
      append_lower(out, c);
    }
  });
}

std::string to_upper(std::string_view s) {
  return map_string(s, [](std::string& out, char32_t c, std::size_t) { append_upper(out, c); });
}

std::string fold(std::string_view s) {
  return map_string(s, [](std::string& out, char32_t c, std::size_t) { append_fold(out, c); });
}

std::string nfd_ascii(std::string_view s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    Decoded d = decode(s, pos);
    pos += d.length;
    if (d.code_point < 0x80) {
      out.push_back(static_cast<char>(d.code_point));
      continue;
    }
    auto it = std::lower_bound(
        std::begin(decomposition_ascii), std::end(decomposition_ascii), d.code_point,
        [](const DecompositionAscii& row, char32_t c) { return row.from < c; });
    // A non-ASCII character without a row is dropped: "é" leaves "e", while "日" leaves nothing.
    if (it != std::end(decomposition_ascii) && it->from == d.code_point) out.push_back(it->ascii);
  }
  return out;
}

// The Emoji property also covers the ASCII digits, "#" and "*", so a true result does not by
// itself mean a pictograph.
bool is_emoji(char32_t c) { return in_ranges(emoji_ranges, c); }
bool is_emoji_presentation(char32_t c) { return in_ranges(emoji_presentation_ranges, c); }
bool is_emoji_modifier(char32_t c) { return in_ranges(emoji_modifier_ranges, c); }
bool is_emoji_modifier_base(char32_t c) { return in_ranges(emoji_modifier_base_ranges, c); }
bool is_emoji_component(char32_t c) { return in_ranges(emoji_component_ranges, c); }
bool is_extended_pictographic(char32_t c) { return in_ranges(extended_pictographic_ranges, c); }

}  // namespace velto_ast::unicode
