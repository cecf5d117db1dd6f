#include "velto-readers/src/rst/inline_helpers.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/url_schemes.hpp"

namespace velto_readers::rst::inline_helpers {

namespace unicode = velto_ast::unicode;

namespace {

bool is_space_or_break(const ast::Inline& node) {
  return std::holds_alternative<ast::Space>(node) || std::holds_alternative<ast::SoftBreak>(node);
}

}  // namespace

namespace {

// Outside ASCII, opening and closing punctuation, quotes, dashes and other
// punctuation may stand next to markup, as docutils has it.
bool unicode_delimiter(char32_t c, bool start) {
  using G = unicode::GeneralCategory;
  if (c < 0x80) return false;
  const G g = unicode::general_category(c);
  return g == G::Pi || g == G::Pf || g == G::Pd || g == G::Po || g == (start ? G::Ps : G::Pe);
}

}  // namespace

bool inline_start_ok(Char c) {
  if (!c || unicode::is_white_space(*c)) return true;
  return std::u32string_view(U"\"'(-/:<[{").find(*c) != std::u32string_view::npos ||
         unicode_delimiter(*c, true);
}

bool inline_end_ok(Char c) {
  if (!c || unicode::is_white_space(*c)) return true;
  return std::u32string_view(U"\"'\\!),-./:;>?]}").find(*c) != std::u32string_view::npos ||
         unicode_delimiter(*c, false);
}

bool quote_pair(Char before, Char after) {
  if (!before || !after) return false;
  // Openers and the closers that answer them, quotes of the languages that
  // open with a closing mark or a low one included.
  static constexpr std::pair<char32_t, char32_t> kPairs[] = {
      {'(', ')'},       {'[', ']'},       {'{', '}'},       {'<', '>'},       {'\'', '\''},
      {'"', '"'},       {0xAB, 0xBB},     {0xBB, 0xAB},     {0xBB, 0xBB},     {0x2018, 0x2019},
      {0x2019, 0x2019}, {0x201A, 0x2018}, {0x201A, 0x2019}, {0x201C, 0x201D}, {0x201D, 0x201D},
      {0x201E, 0x201C}, {0x201E, 0x201D}, {0x2039, 0x203A}, {0x203A, 0x2039}, {0x203A, 0x203A}};
  return std::ranges::find(kPairs, std::pair{*before, *after}) != std::end(kPairs);
}

void push_text(ast::Inlines& out, std::string_view text) {
  std::size_t word = 0;
  auto flush = [&](std::size_t at) {
    if (at > word) out.push_back(ast::Str{std::string(text.substr(word, at - word))});
    word = at + 1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') {
      flush(i);
      out.push_back(ast::SoftBreak{});
    } else if (c == ' ' || c == '\t') {
      flush(i);
      if (out.empty() || !is_space_or_break(out.back())) out.push_back(ast::Space{});
    }
  }
  flush(text.size());
}

std::string unescaped(std::u32string_view text) {
  std::string resolved;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      if (!unicode::is_white_space(text[i])) unicode::append_utf8(resolved, text[i]);
    } else {
      unicode::append_utf8(resolved, text[i]);
    }
  }
  return resolved;
}

ast::Inlines literal_text(std::u32string_view text) {
  ast::Inlines out;
  push_text(out, unescaped(text));
  trim_spaces(out);
  return out;
}

void trim_spaces(ast::Inlines& inlines) {
  std::size_t from = 0;
  while (from < inlines.size() && is_space_or_break(inlines[from])) ++from;
  std::size_t to = inlines.size();
  while (to > from && is_space_or_break(inlines[to - 1])) --to;
  if (to < inlines.size()) inlines.erase(inlines.begin() + static_cast<std::ptrdiff_t>(to), inlines.end());
  if (from > 0) inlines.erase(inlines.begin(), inlines.begin() + static_cast<std::ptrdiff_t>(from));
}

std::u32string_view trim_chars(std::u32string_view text) {
  while (!text.empty() && unicode::is_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && unicode::is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<TrailingName> trailing_reference_name(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t start = text.size();
  auto last = unicode::decode_before(text, start);
  if (!unicode::is_alphanumeric(last.code_point)) return std::nullopt;
  while (start > 0) {
    auto d = unicode::decode_before(text, start);
    if (unicode::is_alphanumeric(d.code_point)) {
      start -= d.length;
      continue;
    }
    const bool joiner = std::u32string_view(U"+-.:_").find(d.code_point) != std::u32string_view::npos;
    if (joiner && start > d.length &&
        unicode::is_alphanumeric(unicode::decode_before(text, start - d.length).code_point)) {
      start -= d.length;
      continue;
    }
    return TrailingName{start, d.code_point};
  }
  return TrailingName{0, std::nullopt};
}

std::pair<std::u32string_view, std::optional<std::u32string_view>> split_embedded_uri(std::u32string_view text) {
  if (!trim_chars(text).ends_with(U'>')) return {text, std::nullopt};
  const std::size_t l = text.rfind(U'<');
  const std::size_t r = text.rfind(U'>');
  if (l == std::u32string_view::npos || l >= r) return {text, std::nullopt};
  // The URI opens the text or follows white space; an escaped bracket is
  // text.
  if (l > 0 && !unicode::is_white_space(text[l - 1])) return {text, std::nullopt};
  if (text[r - 1] == U'\\') return {text, std::nullopt};
  return {trim_chars(text.substr(0, l)), trim_chars(text.substr(l + 1, r - l - 1))};
}

namespace {

bool ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::optional<std::size_t> standalone_uri(std::u32string_view c, std::size_t i) {
  if (i >= c.size() || !ascii_letter(c[i])) return std::nullopt;
  std::size_t j = i;
  std::string scheme;
  while (j < c.size() && (ascii_alnum(c[j]) || c[j] == '-' || c[j] == '.' || c[j] == '+')) {
    scheme += static_cast<char>(c[j] >= 'A' && c[j] <= 'Z' ? c[j] - 'A' + 'a' : c[j]);
    ++j;
  }
  if (j + 2 >= c.size() || c[j] != ':' || c[j + 1] != '/' || c[j + 2] != '/') return std::nullopt;
  if (!url_schemes::is_scheme(scheme)) return std::nullopt;
  std::size_t fwd = i;
  while (fwd < c.size() && !unicode::is_white_space(c[fwd]) && c[fwd] != '<' && c[fwd] != '>') ++fwd;
  const std::size_t end = trim_trailing(c, j + 3, fwd);
  if (end <= j + 3) return std::nullopt;
  return end;
}

std::optional<std::size_t> email_address(std::u32string_view c, std::size_t i, std::size_t& local_end) {
  static constexpr std::u32string_view kLocal = U"!#$%&'*+-./=?^_`{|}~";
  std::size_t j = i;
  while (j < c.size() && (ascii_alnum(c[j]) || kLocal.find(c[j]) != std::u32string_view::npos)) ++j;
  local_end = j;
  if (j == i || j >= c.size() || c[j] != '@') return std::nullopt;
  std::size_t p = j + 1;
  if (p >= c.size() || !ascii_alnum(c[p])) return std::nullopt;
  bool dotted = false;
  while (true) {
    std::size_t q = p;
    while (q < c.size() && (ascii_alnum(c[q]) || c[q] == '-')) ++q;
    std::size_t label_end = q;
    while (label_end > p && c[label_end - 1] == '-') --label_end;
    if (label_end == q && q < c.size() && c[q] == '.') {
      dotted = true;
      if (q + 1 < c.size() && ascii_alnum(c[q + 1])) {
        p = q + 1;
        continue;
      }
    }
    if (!dotted) return std::nullopt;
    return label_end;
  }
}

std::size_t trim_trailing(std::u32string_view c, std::size_t start, std::size_t end) {
  // Bracket counts in [start, end), kept as characters are cut off, so a
  // run of closing brackets is not recounted at each step.
  std::optional<std::size_t> counts[6];
  static constexpr std::u32string_view kBrackets = U")]}([{";
  auto count = [&](std::size_t k) {
    if (!counts[k]) {
      std::size_t n = 0;
      for (std::size_t p = start; p < end; ++p) n += c[p] == kBrackets[k];
      counts[k] = n;
    }
    return *counts[k];
  };
  while (start < end) {
    const char32_t last = c[end - 1];
    if (std::u32string_view(U"!\"'*,.:?_~").find(last) != std::u32string_view::npos) {
      --end;
      continue;
    }
    if (std::size_t k = kBrackets.substr(0, 3).find(last); k != std::u32string_view::npos) {
      if (count(k + 3) >= count(k)) break;
      --*counts[k];
      --end;
      continue;
    }
    if (last == ';') {
      std::size_t p = end - 1;
      while (p > start && (c[p - 1] == '#' || ascii_alnum(c[p - 1]))) --p;
      end = p > start && c[p - 1] == '&' ? p - 1 : end - 1;
      continue;
    }
    break;
  }
  return end;
}

std::u32string to_chars(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = unicode::decode(text, i);
    out.push_back(d.code_point);
    i += d.length;
  }
  return out;
}

std::string to_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) unicode::append_utf8(out, c);
  return out;
}

std::optional<RoleName> parse_role(std::u32string_view c, std::size_t p) {
  if (p + 1 >= c.size() || c[p + 1] == U':') return std::nullopt;
  RoleName role;
  for (std::size_t k = p + 1; k < c.size(); ++k) {
    const char32_t ch = c[k];
    if (ch == U':') {
      role.end = k + 1;
      return role;
    }
    if (!(unicode::is_alphabetic(ch) || unicode::is_numeric(ch) || ch == U'+' || ch == U'-' || ch == U'.' ||
          ch == U'_'))
      return std::nullopt;
    role.name += ch;
  }
  return std::nullopt;
}

}  // namespace velto_readers::rst::inline_helpers
