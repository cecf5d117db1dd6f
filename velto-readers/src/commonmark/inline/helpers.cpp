#include "velto-readers/src/commonmark/inline/helpers.hpp"

#include "velto-readers/src/commonmark/scan.hpp"

namespace velto_readers::commonmark::inline_ {
namespace ast = velto_ast::ast;

std::string normalize_code(std::string_view raw, bool greedy) {
  std::string s(raw);
  for (char& c : s) {
    if (c == '\n') c = ' ';
  }
  if (greedy) return std::string(scan::trim_unicode(s));
  if (s.size() >= 2 && s.front() == ' ' && s.back() == ' ' && s.find_first_not_of(' ') != std::string::npos) {
    return s.substr(1, s.size() - 2);
  }
  return s;
}

ast::Inline classify_angle_autolink(ast::Inline in) {
  if (auto* link = std::get_if<ast::Link>(&in)) {
    const ast::Str* first = link->content.empty() ? nullptr : std::get_if<ast::Str>(&link->content.front());
    link->attr->classes.emplace_back(first && first->text != link->target->url ? "email" : "uri");
  }
  return in;
}

ast::Inline escape_link_destination(ast::Inline in) {
  if (auto* link = std::get_if<ast::Link>(&in)) link->target->url = scan::escape_uri(link->target->url);
  return in;
}

ast::Target def_target(const LinkDef& def) { return ast::Target{def.destination, def.title}; }

std::optional<scan::InlineTarget> scan_markdown_inline_target(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '(') return std::nullopt;
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t p = pos + 1;
  while (p < text.size() && blank(text[p])) ++p;
  if (p < text.size() && text[p] == '<') return scan::scan_inline_target(text, pos);
  std::string dest;
  int depth = 0;
  std::optional<char> quote;
  for (;;) {
    if (p >= text.size()) return std::nullopt;
    char c = text[p];
    if (c == '(') {
      dest.push_back(c);
      ++depth;
      ++p;
    } else if (c == ')') {
      if (depth == 0) break;
      dest.push_back(c);
      --depth;
      ++p;
    } else if (c == '\\' && p + 1 < text.size() && blank(text[p + 1])) {
      dest += "%20";
      p += 2;
    } else if (c == '\\' && p + 1 < text.size() && scan::is_ascii_punctuation(text[p + 1])) {
      dest.append(text.substr(p, 2));
      p += 2;
    } else if (blank(c)) {
      while (p < text.size() && blank(text[p])) ++p;
      if (p >= text.size()) return std::nullopt;
      char n = text[p];
      if (depth == 0 && (n == '"' || n == '\'')) {
        quote = n;
        break;
      }
      if (depth == 0 && n == ')') break;
      dest += "%20";
    } else {
      dest.push_back(c);
      ++p;
    }
  }
  std::string title;
  if (quote) {
    ++p;
    for (;;) {
      if (p >= text.size()) return std::nullopt;
      char c = text[p];
      if (c == *quote) break;
      if (c == '\\' && p + 1 < text.size() && scan::is_ascii_punctuation(text[p + 1])) {
        title.append(text.substr(p, 2));
        p += 2;
      } else {
        title.push_back(c);
        ++p;
      }
    }
    ++p;
    while (p < text.size() && blank(text[p])) ++p;
    if (p >= text.size() || text[p] != ')') return std::nullopt;
  }
  return scan::InlineTarget{{scan::unescape_string(dest), scan::unescape_string(title)}, p + 1};
}

}  // namespace velto_readers::commonmark::inline_
