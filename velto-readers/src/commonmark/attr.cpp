#include "velto-readers/src/commonmark/attr.hpp"

namespace velto_readers::commonmark::attr {
namespace {

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::string_view read_token(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < text.size() && !is_ws(text[pos]) && text[pos] != '}') ++pos;
  return text.substr(start, pos - start);
}

void merge(velto_ast::ast::Attr& into, velto_ast::ast::Attr from) {
  if (into.identifier.empty()) into.identifier = std::move(from.identifier);
  for (auto& c : from.classes) into.classes.push_back(std::move(c));
  for (auto& kv : from.attributes) into.attributes.push_back(std::move(kv));
}

std::optional<std::pair<velto_ast::ast::Attr, std::size_t>> parse_attributes_bytes_with(
    std::string_view text, std::size_t pos, bool replace_id) {
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  velto_ast::ast::Attr attr;
  ++pos;
  for (;;) {
    while (pos < text.size() && is_ws(text[pos])) ++pos;
    if (pos >= text.size()) return std::nullopt;
    char c = text[pos];
    if (c == '}') return std::pair{std::move(attr), pos + 1};
    if (c == '#' || c == '.') {
      ++pos;
      std::string_view token = read_token(text, pos);
      if (token.empty()) return std::nullopt;
      if (c == '.') {
        attr.classes.emplace_back(token);
      } else if (replace_id || attr.identifier.empty()) {
        attr.identifier = std::string(token);
      }
      continue;
    }
    std::size_t key_start = pos;
    while (pos < text.size() && !is_ws(text[pos]) && text[pos] != '=' && text[pos] != '}') ++pos;
    if (pos == key_start || pos >= text.size() || text[pos] != '=') return std::nullopt;
    std::string key(text.substr(key_start, pos - key_start));
    ++pos;
    std::string value;
    if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
      char quote = text[pos++];
      bool closed = false;
      while (pos < text.size()) {
        char v = text[pos++];
        if (v == quote) {
          closed = true;
          break;
        }
        if (v == '\\' && pos < text.size()) v = text[pos++];
        value.push_back(v);
      }
      if (!closed) return std::nullopt;
    } else {
      value = std::string(read_token(text, pos));
    }
    attr.attributes.emplace_back(std::move(key), std::move(value));
  }
}

}  // namespace velto_readers::commonmark::attr
