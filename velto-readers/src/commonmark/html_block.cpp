/*
 * Decides from a single line whether an HTML block starts there and whether its content ends one.
 * The start test goes from cheap to costly: the byte after "<" settles kinds 2 to 5, then names
 * are compared for kinds 1 and 6, and only then is a whole tag scanned for kind 7. No state is
 * kept between calls, so the caller has to remember the kind it was given and hand it back when
 * asking about the end.
 */
#include "velto-readers/src/commonmark/html_block.hpp"

#include <array>
#include <string>

#include "velto-readers/src/commonmark/html_element.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::html_block {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space_tab(char c) { return c == ' ' || c == '\t'; }

std::size_t skip_space_tab(std::string_view s, std::size_t p) {
  while (p < s.size() && is_space_tab(s[p])) ++p;
  return p;
}

// Whether `s` starts with `prefix` (lower-case ASCII), whatever the case
// of its letters.
bool starts_with_folded(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Expects "<" in front, which `start_kind` has checked. The name must be followed by a blank, ">"
// or the end of the line, so "<pre>" matches and "<prefix>" does not.
bool kind1(std::string_view rest) {
  // Most lines that open with "<" open none of these.
  if (rest.size() < 2) return false;
  // Setting bit 0x20 folds an ASCII capital to lower case, "S" (0x53) to "s" (0x73). It is only a
  // filter; the full comparison below decides.
  const char first = static_cast<char>(rest[1] | 0x20);
  if (first != 's' && first != 'p' && first != 't') return false;
  static constexpr std::array<std::string_view, 4> kOpeners = {"<script", "<pre", "<style", "<textarea"};
  for (std::string_view o : kOpeners) {
    if (!starts_with_folded(rest, o)) continue;
    if (rest.size() == o.size()) return true;
    char next = rest[o.size()];
    if (next == ' ' || next == '\t' || next == '>') return true;
  }
  return false;
}

// Takes opening and closing tags alike and looks no further than the end of the name, so the tag
// need not be complete: "<div" alone on a line is enough.
bool kind6(std::string_view rest) {
  if (rest.empty() || rest[0] != '<') return false;
  std::size_t p = rest.size() > 1 && rest[1] == '/' ? 2 : 1;
  std::size_t start = p;
  while (p < rest.size() && (is_alpha(rest[p]) || is_digit(rest[p]))) ++p;
  // No block name is longer than this; the name is folded in place.
  constexpr std::size_t kLongestName = 16;
  // This check must come before the copy, because the buffer holds just that many bytes.
  if (p == start || p - start > kLongestName) return false;
  char name[kLongestName];
  for (std::size_t i = start; i < p; ++i) {
    const char c = rest[i];
    name[i - start] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (!html_element::is_block_name(std::string_view(name, p - start))) return false;
  if (p == rest.size()) return true;
  char next = rest[p];
  // A slash counts only as part of "/>": "<hr/>" matches, "<hr/x" does not.
  return next == ' ' || next == '\t' || next == '>' ||
         (next == '/' && p + 1 < rest.size() && rest[p + 1] == '>');
}

}  // namespace

std::optional<std::size_t> scan_optional_attribute_value(std::string_view line, std::size_t offset) {
  std::size_t p = skip_space_tab(line, offset);
  // The offset given comes back, not the one past the blanks, so that those blanks can still
  // separate the next attribute.
  if (p >= line.size() || line[p] != '=') return offset;
  p = skip_space_tab(line, p + 1);
  if (p >= line.size()) return std::nullopt;
  if (line[p] == '"' || line[p] == '\'') {
    // The closing quote must be the same character and lie in this line. For ` = "x"` from offset
    // 0 the quotes are at 3 and 5, and the result is 6.
    std::size_t close = line.find(line[p], p + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return close + 1;
  }
  std::size_t start = p;
  while (p < line.size()) {
    char c = line[p];
    if (is_space_tab(c) || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' || c == '`') break;
    ++p;
  }
  if (p == start) return std::nullopt;
  return p;
}

// Any name will do, not just a block name. A closing tag may hold blanks before ">" but no
// attributes.
std::optional<std::size_t> scan_complete_tag(std::string_view line) {
  if (line.size() < 3 || line[0] != '<') return std::nullopt;
  bool closing = line[1] == '/';
  std::size_t p = closing ? 2 : 1;
  if (p >= line.size() || !is_alpha(line[p])) return std::nullopt;
  while (p < line.size() && (is_alpha(line[p]) || is_digit(line[p]) || line[p] == '-')) ++p;
  if (closing) {
    p = skip_space_tab(line, p);
    if (p < line.size() && line[p] == '>') return p + 1;
    return std::nullopt;
  }
  for (;;) {
    std::size_t q = skip_space_tab(line, p);
    // An attribute needs a blank before it. In `<a b="x"c>` the loop stops at "c", which is
    // neither "/" nor ">", so the tag is refused.
    if (q == p || q >= line.size()) break;
    char c = line[q];
    if (!(is_alpha(c) || c == '_' || c == ':')) break;
    ++q;
    while (q < line.size() && (is_alpha(line[q]) || is_digit(line[q]) || line[q] == '_' ||
                               line[q] == '.' || line[q] == ':' || line[q] == '-')) {
      ++q;
    }
    auto after = scan_optional_attribute_value(line, q);
    if (!after) return std::nullopt;
    p = *after;
  }
  p = skip_space_tab(line, p);
  if (p < line.size() && line[p] == '/') ++p;
  if (p < line.size() && line[p] == '>') return p + 1;
  return std::nullopt;
}

std::optional<std::uint8_t> start_kind(std::string_view rest, bool paragraph_open, bool allow_6_7) {
  // Every kind opens with "<"; the line loop asks this of most lines.
  if (rest.size() < 2 || rest[0] != '<') return std::nullopt;
  // Kinds 2 to 5 are told by the byte after "<", and no other opens there.
  if (rest[1] == '?') return 3;
  if (rest[1] == '!') {
    const std::string_view after = rest.substr(2);
    if (after.starts_with(std::string_view("--"))) return 2;
    if (after.starts_with(std::string_view("[CDATA["))) return 5;
    if (!after.empty() && is_alpha(after[0])) return 4;
    // Nothing else can match after "<!", since the remaining kinds need a letter or a slash there.
    return std::nullopt;
  }
  if (kind1(rest)) return 1;
  if (!allow_6_7) return std::nullopt;
  // Kind 6 is asked before kind 7, so "<div>" is 6 and can start even while a paragraph is open,
  // although it is a complete tag as well.
  if (kind6(rest)) return 6;
  if (!paragraph_open) {
    // Only white space may follow the tag: "<span>" starts kind 7, "<span> x" does not.
    if (auto end = scan_complete_tag(rest); end && scan::trim_ascii(rest.substr(*end)).empty()) return 7;
  }
  return std::nullopt;
}

// The end may stand anywhere in the line.
bool closes(std::uint8_t kind, std::string_view line) {
  switch (kind) {
    case 1: {
      // "</" cannot overlap itself, so the search steps over each one found.
      for (std::size_t p = line.find("</"); p != std::string_view::npos; p = line.find("</", p + 2)) {
        const std::string_view name = line.substr(p + 2);
        // Any of the four end tags will do, whichever one opened the block: "</PRE>" also ends a
        // block begun by "<script>". No blank is allowed before ">".
        for (std::string_view end : {"script>", "pre>", "style>", "textarea>"}) {
          if (starts_with_folded(name, end)) return true;
        }
      }
      return false;
    }
    case 2: return line.find("-->") != std::string_view::npos;
    case 3: return line.find("?>") != std::string_view::npos;
    case 4: return line.find('>') != std::string_view::npos;
    case 5: return line.find("]]>") != std::string_view::npos;
    // Nothing in a line's text ends kinds 6 and 7, so the caller needs another rule for them.
    default: return false;
  }
}

}  // namespace velto_readers::commonmark::html_block
