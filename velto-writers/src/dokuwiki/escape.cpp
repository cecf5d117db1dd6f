/*
 * Protects plain text from DokuWiki markup and turns size attributes into pixel counts, two jobs
 * that share no state. Text is scanned once from left to right: a marker run at the line start
 * comes first, then each position is tested for "%%", for a two-character pair and for a single
 * risky character, and the rest is copied. A size is trimmed, split into number and unit and
 * converted, giving nothing when either part is not understood.
 */
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "velto-writers/src/dokuwiki/dokuwiki.hpp"

namespace velto_writers::dokuwiki {

namespace {

// Pairs the wiki reads as markup openers or closers anywhere in a line.
constexpr std::array<std::string_view, 12> kPairs = {"//", "**", "__", "[[", "]]", "{{",
                                                     "}}", "((", "))", "''", "\\\\", "~~"};

void wrap(std::string& out, std::string_view piece) {
  out += "%%";
  out += piece;
  out += "%%";
}

// Whether text at "&" reads as a character reference ("&amp;", "&#38;"),
// which the reader decodes while the wiki shows it as written.
bool reference_like(std::string_view rest) {
  // Starts past the "&" and stops at 40, so a long run of letters costs a bounded scan; "&;" fails
  // because a name needs at least one character.
  std::size_t i = 1;
  while (i < rest.size() && i < 40 &&
         ((rest[i] >= 'a' && rest[i] <= 'z') || (rest[i] >= 'A' && rest[i] <= 'Z') ||
          (rest[i] >= '0' && rest[i] <= '9') || rest[i] == '#'))
    ++i;
  return i > 1 && i < rest.size() && rest[i] == ';';
}

}  // namespace

std::string escape(std::string_view text, bool line_start, bool in_table) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  if (line_start && !text.empty()) {
    // Markers that only count at the start of a line: tables, quotes,
    // headings, rules and the two-space indentation of preformatted text.
    const char c = text[0];
    std::size_t end = 1;
    while (end < text.size() && text[end] == c) ++end;
    // A single "=" or up to three "-" falls through with i still 0, so the main loop handles it;
    // "==" or "----" is wrapped as one run.
    if (c == '^' || c == '|' || c == '>' || c == ' ' || c == '\t' || (c == '=' && end >= 2) ||
        (c == '-' && end >= 4)) {
      wrap(out, text.substr(0, end));
      i = end;
    }
  }
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    // Tested first because "%%" is itself the wrapper and cannot quote itself.
    if (rest.starts_with("%%")) {
      out += "<nowiki>%%</nowiki>";
      i += 2;
      continue;
    }
    bool paired = false;
    // An odd run leaves one character over: "***" gives "%%**%%*".
    for (std::string_view pair : kPairs) {
      if (rest.starts_with(pair)) {
        wrap(out, pair);
        i += 2;
        paired = true;
        break;
      }
    }
    if (paired) continue;
    const char c = text[i];
    // A backslash ending the text would pair with a forced break after it.
    if (c == '<' || (c == '\\' && i + 1 == text.size()) || (in_table && (c == '|' || c == '^')) || (c == '&' && reference_like(rest))) {
      wrap(out, text.substr(i, 1));
    } else {
      out += c;
    }
    ++i;
  }
  return out;
}

std::optional<std::uint64_t> attr_dimension(const velto_ast::ast::Attr& attr, std::string_view key) {
  const std::string* value = nullptr;
  for (const auto& [k, v] : attr.attributes) {
    if (k == key) {
      value = &v;
      break;
    }
  }
  if (value == nullptr) return std::nullopt;
  std::string_view text = *value;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::size_t split = 0;
  while (split < text.size() &&
         ((text[split] >= '0' && text[split] <= '9') || text[split] == '+' || text[split] == '-' ||
          text[split] == '.'))
    ++split;
  const std::string number(text.substr(0, split));
  const std::string_view unit = text.substr(split);
  if (number.empty()) return std::nullopt;
  char* end = nullptr;
  const double parsed = std::strtod(number.c_str(), &end);
  // "1-2" is refused here because strtod stops after the 1, and a digit run too large for a double
  // is refused as infinite.
  if (end != number.c_str() + number.size() || !std::isfinite(parsed) || parsed < 0) return std::nullopt;
  double factor = 0;
  if (unit.empty() || unit == "px") factor = 1;
  else if (unit == "in") factor = 96;
  else if (unit == "cm") factor = 96 / 2.54;
  else if (unit == "mm") factor = 96 / 25.4;
  else if (unit == "pc") factor = 16;
  else if (unit == "pt") factor = 96.0 / 72;
  else if (unit == "em") factor = 16.5;
  else return std::nullopt;
  // Fractions are cut, not rounded: "1.5in" gives 144 and "10.9px" gives 10.
  const double pixels = std::trunc(parsed * factor);
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // The bound is 2^64; casting a double that large to uint64_t is undefined, so the result is
  // capped instead.
  if (!(pixels < 18446744073709551616.0)) return kMax;
  return static_cast<std::uint64_t>(pixels);
}

}  // namespace velto_writers::dokuwiki
