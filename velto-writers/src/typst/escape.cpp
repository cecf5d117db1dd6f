// The leaf escapes of the Typst writer: markup text, string literals, code
// spans, math, lengths and image calls.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "velto-ast/src/plain.hpp"
#include "velto-writers/src/math/math.hpp"
#include "velto-writers/src/typst/render.hpp"

namespace velto_writers::typst {

namespace {

// Characters Typst markup gives a meaning wherever they stand.
bool always_escaped(char c) {
  switch (c) {
    case '"': case '#': case '$': case '\'': case '*': case '<': case '>': case '@':
    case '[': case '\\': case ']': case '_': case '`': case '~':
      return true;
    default:
      return false;
  }
}

// The smart-punctuation characters Typst makes from ASCII of its own, as
// (UTF-8 bytes after E2 80, replacement).
struct SmartRow {
  unsigned char last;
  std::string_view ascii;
};
constexpr SmartRow kSmart[] = {
    {0x93, "--"}, {0x94, "---"}, {0x98, "'"}, {0x99, "'"}, {0x9C, "\""}, {0x9D, "\""},
};

// A number with one of Typst's absolute or font-relative units, which passes
// through; any other text would not parse as an argument.
bool typst_length(std::string_view value) {
  for (const std::string_view unit : {"pt", "mm", "cm", "in", "em"}) {
    if (!value.ends_with(unit)) continue;
    const std::string_view number = value.substr(0, value.size() - unit.size());
    double parsed = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    return !number.empty() && ec == std::errc() && end == number.data() + number.size() &&
           std::isfinite(parsed);
  }
  return false;
}

}  // namespace

std::string escape_text(std::string_view text, bool after_gap, bool run_start, bool smart) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool first = i == 0;
    const bool more = i + 1 < text.size();
    const char previous = first ? '\0' : text[i - 1];
    if (always_escaped(c)) {
      out += '\\';
      out += c;
    } else if (c == '(') {
      // Glued to a call before it, "(" would pass that call more arguments.
      const bool glued = !after_gap && !run_start;
      if (first && ((more && run_start) || glued)) out += '\\';
      out += c;
    } else if (c == '-' || c == '/') {
      if (previous == c) out += '\\';
      out += c;
    } else if (c == '.' || c == ';') {
      // A third "." would make an ellipsis of the run.
      if ((first && more) || (c == '.' && previous == '.')) out += '\\';
      out += c;
    } else if (c == '?') {
      // "-?" is the soft-hyphen shorthand.
      if (previous == '-') out += '\\';
      out += c;
    } else if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      // Typst ends a line at each of these, and a marker after one counts.
      out += "\\u{" + std::string(1, "0123456789abcdef"[c & 0xF]) + "}";
    } else if (c == '\xC2' && more && text[i + 1] == '\x85') {
      out += "\\u{85}";
      ++i;
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
      out += text[i + 2] == '\xA8' ? "\\u{2028}" : "\\u{2029}";
      i += 2;
    } else if (c == '\xC2' && more && text[i + 1] == '\xA0') {
      out += '~';
      ++i;
    } else if (smart && c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80') {
      const auto* row = std::find_if(std::begin(kSmart), std::end(kSmart), [&](const SmartRow& r) {
        return static_cast<unsigned char>(text[i + 2]) == r.last;
      });
      if (row != std::end(kSmart)) {
        out += row->ascii;
        i += 2;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::string escape_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string inline_code(std::string_view code) {
  // Two backticks before a third would open a raw block.
  if (code.empty()) return "#raw(\"\")";
  if (code.find('`') == std::string_view::npos) return "`" + std::string(code) + "`";
  return "#raw(\"" + escape_string(code) + "\")";
}

std::string math(ast::MathType type, std::string_view tex, bool smart) {
  const bool display = type == ast::MathType::DisplayMath;
  if (auto typst = velto_writers::math::to_typst_labeled(tex, display)) {
    std::string out = display ? "$ " + typst->first + " $" : "$" + typst->first + "$";
    if (typst->second) out += *typst->second;
    return out;
  }
  const std::string_view dollars = display ? "$$" : "$";
  std::string literal(dollars);
  literal += tex;
  literal += dollars;
  return escape_text(literal, false, true, smart);
}

std::string trim_decimals(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string dimension(std::string_view value) {
  if (value.empty()) return {};
  if (value.back() == '%') {
    const std::string_view number = value.substr(0, value.size() - 1);
    double parsed = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    // Anything but a plain number before the sign is no ratio Typst reads.
    if (number.empty() || ec != std::errc() || end != number.data() + number.size() || !std::isfinite(parsed)) {
      return {};
    }
    return std::string(number) + (number.find_first_of(".eE") != std::string_view::npos ? "%" : ".0%");
  }
  std::string_view number = value;
  if (number.size() > 1 && number.ends_with("px")) number.remove_suffix(2);
  double pixels = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), pixels);
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(pixels)) {
    return typst_length(value) ? std::string(value) : std::string();
  }
  const int size = std::snprintf(nullptr, 0, "%.5f", pixels / 96);
  std::string text(static_cast<std::size_t>(size), '\0');
  std::snprintf(text.data(), text.size() + 1, "%.5f", pixels / 96);
  return trim_decimals(std::move(text)) + "in";
}

std::string image_call(const ast::Attr& attr, const ast::Inlines& description,
                       const ast::Target& target) {
  std::string out = "image(\"" + escape_string(target.url) + "\"";
  for (const std::string_view key : {"height", "width"}) {
    const auto it = std::find_if(attr.attributes.begin(), attr.attributes.end(),
                                 [&](const auto& kv) { return kv.first == key; });
    if (it == attr.attributes.end()) continue;
    // An empty value would leave the argument without one.
    std::string length = dimension(it->second);
    if (length.empty()) continue;
    out += ", ";
    out += key;
    out += ": ";
    out += length;
  }
  const std::string alt = velto_ast::ast::to_plain_text(description);
  if (!alt.empty()) out += ", alt: \"" + escape_string(alt) + "\"";
  out += ")";
  return out;
}

}  // namespace velto_writers::typst
