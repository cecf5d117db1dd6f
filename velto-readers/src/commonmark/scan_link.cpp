#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/commonmark/scan.hpp"
#include "velto-readers/src/commonmark/scan_inline.hpp"

namespace velto_readers::commonmark::scan {
namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skip_ws(std::string_view text, std::size_t p) {
  while (p < text.size() && is_ws(text[p])) ++p;
  return p;
}

}  // namespace

std::optional<char32_t> char_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) return std::nullopt;
  return velto_ast::unicode::decode(text, pos).code_point;
}

std::optional<std::pair<std::string, std::size_t>> scan_following_label(std::string_view text,
                                                                        std::size_t pos) {
  if (pos >= text.size() || text[pos] != '[') return std::nullopt;
  for (std::size_t p = pos + 1; p < text.size(); ++p) {
    char c = text[p];
    if (c == '\\' && p + 1 < text.size() && is_ascii_punctuation(text[p + 1])) {
      ++p;
    } else if (c == '[') {
      return std::nullopt;
    } else if (c == ']') {
      return std::pair{std::string(text.substr(pos + 1, p - pos - 1)), p + 1};
    }
  }
  return std::nullopt;
}

std::optional<InlineTarget> scan_inline_target(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '(') return std::nullopt;
  std::size_t p = skip_ws(text, pos + 1);
  auto dest = scan_destination(text, p);
  if (!dest) return std::nullopt;
  p = skip_ws(text, dest->end);
  std::string title;
  if (p < text.size() && (text[p] == '"' || text[p] == '\'' || text[p] == '(')) {
    auto t = scan_title(text, p);
    if (!t) return std::nullopt;
    title = std::move(t->text);
    p = skip_ws(text, t->end);
  }
  if (p >= text.size() || text[p] != ')') return std::nullopt;
  return InlineTarget{{unescape_string(dest->text), unescape_string(title)}, p + 1};
}

std::string escape_uri(std::string_view text) {
  static constexpr std::string_view kEscaped = "\t\n\f\r \"<>[]^`{|}";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (kEscaped.find(c) != std::string_view::npos) {
      out.push_back('%');
      out.push_back(kHex[(static_cast<unsigned char>(c) >> 4) & 0xF]);
      out.push_back(kHex[static_cast<unsigned char>(c) & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace velto_readers::commonmark::scan
