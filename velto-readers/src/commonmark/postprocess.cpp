/*
 * Answers small questions about raw text: what a fence's info string means, which TeX environment
 * a line opens or closes, and whether an ordered marker fits an open list. The functions share no
 * state and can be called in any order; only `tighten_last_block` changes its argument.
 * `fence_attr` also runs late, when the resolver reaches a fenced block whose info string was kept
 * as text.
 */
#include "velto-readers/src/commonmark/postprocess.hpp"

#include <array>

#include "velto-readers/src/commonmark/attr.hpp"
#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::postprocess {
namespace {

using velto_core::Extension;

bool is_raw_format_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::optional<std::string> raw_tex_env_name(std::string_view text, std::string_view keyword) {
  if (text.empty() || text[0] != '\\' || !text.substr(1).starts_with(keyword)) return std::nullopt;
  std::size_t p = 1 + keyword.size();
  while (p < text.size() && text[p] == ' ') ++p;
  if (p >= text.size() || text[p] != '{') return std::nullopt;
  // The first closing brace ends the name, and what follows it is not looked at: "\begin{align} x"
  // gives "align".
  std::size_t close = text.find('}', p + 1);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(text.substr(p + 1, close - p - 1));
}

bool is_math_environment(std::string_view name) {
  static constexpr std::array<std::string_view, 10> kMath = {
      "math", "align", "dmath", "gather", "flalign", "alignat", "equation", "multline",
      "eqnarray", "displaymath"};
  // Only one star goes: "align*" is found as "align", while "align**" is not found.
  if (name.ends_with('*')) name.remove_suffix(1);
  for (std::string_view m : kMath) {
    if (m == name) return true;
  }
  return false;
}

std::optional<std::string> raw_block_format(std::string_view info) {
  info = scan::trim_unicode(info);
  // The size test comes first, as `front` needs a character and `size() - 2` must not wrap.
  if (info.size() < 2 || info.front() != '{' || info.back() != '}') return std::nullopt;
  std::string_view inner = info.substr(1, info.size() - 2);
  while (!inner.empty() && (inner.front() == ' ' || inner.front() == '\t')) inner.remove_prefix(1);
  if (inner.empty() || inner.front() != '=') return std::nullopt;
  // Space is allowed before the "=" and after the name, not between them: "{ =html }" gives
  // "html", but "{= html}" fails the character test below.
  std::string_view name = scan::trim_unicode_end(inner.substr(1));
  if (name.empty()) return std::nullopt;
  for (char c : name) {
    if (!is_raw_format_char(c)) return std::nullopt;
  }
  return std::string(name);
}

velto_ast::ast::Attr fence_attr(std::string_view info, velto_core::Extensions ext) {
  info = scan::trim_unicode(info);
  if (info.empty()) return {};
  if ((ext.contains(Extension::FencedCodeAttributes) || ext.contains(Extension::Attributes)) &&
      info.front() == '{') {
    if (auto parsed = attr::parse_attributes_bytes_with(info, 0, true)) {
      // Attributes count only if nothing but white space follows them; otherwise the first word
      // becomes the class, braces included.
      if (scan::trim_unicode(info.substr(parsed->second)).empty()) return std::move(parsed->first);
    }
  }
  std::size_t end = info.find_first_of(" \t\n");
  return velto_ast::ast::make_attr({}, {std::string(info.substr(0, end))});
}

// Changes only a final paragraph; an empty list or a last block of another kind stays as it is.
void tighten_last_block(IrBlocks& blocks) {
  if (!blocks.empty() && blocks.back().kind == IrBlock::Kind::Para) blocks.back().kind = IrBlock::Kind::Plain;
}

std::string strip_one_trailing_newline(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return std::string(text);
}

std::vector<std::string> owned_lines(std::span<const std::string_view> lines) {
  return std::vector<std::string>(lines.begin(), lines.end());
}

bool single_line(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return !text.empty() && text.find('\n') == std::string_view::npos;
}

std::string_view last_nonempty_line(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  for (;;) {
    std::size_t lf = text.rfind('\n');
    std::string_view line = lf == std::string_view::npos ? text : text.substr(lf + 1);
    if (!scan::trim_unicode(line).empty()) return line;
    if (lf == std::string_view::npos) return {};
    // Steps back over a blank line: "a\n \nb" stops at "b", while "a\n " drops the blank end and
    // returns "a".
    text = text.substr(0, lf);
  }
}

namespace {

// These must match the numbers of the model's number styles, which callers pass as `list_style`.
constexpr std::uint8_t kExample = 1, kDecimal = 2, kLowerRoman = 3, kUpperRoman = 4,
                       kLowerAlpha = 5, kUpperAlpha = 6;

// A single letter that a roman list can take as its next item: a, c, d, e,
// i, j, l, m, v and x by alphabet position.
bool is_roman_letter_value(std::uint32_t v) {
  switch (v) {
    case 1: case 3: case 4: case 5: case 9: case 10: case 12: case 13: case 22: case 24: return true;
    default: return false;
  }
}

}  // namespace

bool continues_ordered(std::uint8_t list_style, const cursor::ListMarker& m) {
  bool single = m.ambiguous;
  switch (list_style) {
    case kExample: return m.style == kExample;
    case kDecimal: return m.style == kDecimal;
    case kLowerRoman:
      return m.style == kLowerRoman || (m.style == kLowerAlpha && single && is_roman_letter_value(m.start));
    case kUpperRoman:
      return m.style == kUpperRoman || (m.style == kUpperAlpha && single && is_roman_letter_value(m.start));
    // An alphabetic list takes even its own style only when the marker is ambiguous. A roman list
    // also takes ambiguous letters, but only at roman positions: "c" (3) continues it, "b" (2)
    // does not.
    case kLowerAlpha: return (m.style == kLowerRoman || m.style == kLowerAlpha) && single;
    case kUpperAlpha: return (m.style == kUpperRoman || m.style == kUpperAlpha) && single;
    default: return false;
  }
}

}  // namespace velto_readers::commonmark::postprocess
