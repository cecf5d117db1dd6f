#include "velto-readers/src/html/tokenize.hpp"

#include <cstdint>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-readers/src/entities.hpp"

namespace velto_readers::html::tokenize {

namespace {

namespace unicode = velto_ast::unicode;
constexpr std::size_t npos = std::string_view::npos;

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_markup_start(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != '<') return false;
  char c = text[at + 1];
  return c == '!' || c == '/' || c == '?' || is_letter(c);
}

std::size_t next_markup_start(std::string_view text, std::size_t from) {
  for (std::size_t at = text.find('<', from); at != npos; at = text.find('<', at + 1)) {
    if (is_markup_start(text, at)) return at;
  }
  return text.size();
}

template <class Stop>
std::size_t scan_until(std::string_view text, std::size_t from, Stop stop) {
  while (from < text.size() && !stop(text[from])) ++from;
  return from;
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return ascii_lower(c) - 'a' + 10;
}

// The numeric reference whose "&#" stands at `amp`; false leaves the "&" literal.
bool decode_numeric(std::string_view text, std::size_t amp, std::string& out, std::size_t& next) {
  std::size_t i = amp + 2;
  bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  std::size_t start = i;
  std::uint64_t value = 0;
  bool overflow = false;
  while (i < text.size() && (hex ? is_hex(text[i]) : is_digit(text[i]))) {
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(hex_value(text[i]));
    if (value > 0xFFFFFFFFu) {
      overflow = true;
      value = 0xFFFFFFFFu + std::uint64_t{1};  // keeps the product in range
    }
    ++i;
  }
  if (i == start || overflow) return false;
  if (i < text.size() && text[i] == ';') ++i;
  bool bad = value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF;
  unicode::append_utf8(out, bad ? unicode::replacement_character : static_cast<char32_t>(value));
  next = i;
  return true;
}

bool decode_named(std::string_view text, std::size_t amp, std::string& out, std::size_t& next) {
  std::size_t end = scan_until(text, amp + 1, [](char c) { return !is_letter(c) && !is_digit(c); });
  if (end == amp + 1) return false;
  auto found = entities::lookup_named(text.substr(amp + 1, end - amp - 1));
  if (!found) return false;
  out.append(*found);
  if (end < text.size() && text[end] == ';') ++end;
  next = end;
  return true;
}

// Appends the raw-text or RCDATA element whose start tag ended at `pos`;
// gives the position the scan goes on at.
std::size_t raw_content(std::string_view text, std::size_t pos, StartTag tag,
                        TokenSink& tokens) {
  const std::string name = tag.name;
  std::size_t end = text.size();
  std::size_t resume = text.size();
  for (std::size_t at = text.find("</", pos); at != npos; at = text.find("</", at + 1)) {
    std::size_t after = at + 2 + name.size();
    if (after > text.size()) break;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k) same = ascii_lower(text[at + 2 + k]) == name[k];
    if (!same) continue;
    if (after < text.size() && !is_space(text[after]) && text[after] != '/' && text[after] != '>') continue;
    end = at;
    std::size_t gt = text.find('>', at + 2);
    resume = gt == npos ? text.size() : gt + 1;
    break;
  }
  std::string_view content = text.substr(pos, end - pos);
  bool rcdata = name == "title" || name == "textarea";
  tag.self_closing = false;
  tokens.token(std::move(tag));
  if (!content.empty()) tokens.token(Text{rcdata ? decode_entities(content) : std::string(content)});
  tokens.token(EndTag{name});
  return resume;
}

// The start tag whose "<" stands at `pos`; gives the position after it.
std::size_t start_tag(std::string_view text, std::size_t pos, TokenSink& tokens) {
  std::size_t i = pos + 1;
  std::size_t name_end = scan_until(text, i, [](char c) { return is_space(c) || c == '/' || c == '>'; });
  StartTag tag{collect_lower(text, i, name_end), {}, false};
  i = name_end;
  while (i < text.size()) {
    char c = text[i];
    if (is_space(c)) {
      ++i;
    } else if (c == '>') {
      ++i;
      break;
    } else if (c == '/') {
      if (i + 1 < text.size() && text[i + 1] == '>') {
        tag.self_closing = true;
        i += 2;
        break;
      }
      ++i;
    } else {
      // A lone "=" names nothing; its value is read and dropped with it.
      std::size_t attr_end =
          scan_until(text, i, [](char c) { return is_space(c) || c == '/' || c == '=' || c == '>'; });
      bool empty_name = attr_end == i;
      std::string name = collect_lower(text, i, attr_end);
      i = scan_until(text, attr_end, [](char c) { return !is_space(c); });
      std::string value;
      if (i < text.size() && text[i] == '=') {
        i = scan_until(text, i + 1, [](char c) { return !is_space(c); });
        auto read = read_attr_value(text, i);
        value = std::move(read.value);
        i = read.end;
      }
      if (!empty_name) tag.attrs.emplace_back(std::move(name), std::move(value));
    }
  }
  const std::string& n = tag.name;
  if (n == "script" || n == "style" || n == "title" || n == "textarea")
    return raw_content(text, i, std::move(tag), tokens);
  tokens.token(std::move(tag));
  return i;
}

}  // namespace

std::string collect_lower(std::string_view text, std::size_t start, std::size_t end) {
  std::string_view slice = text.substr(start, end - start);
  std::string out;
  out.reserve(slice.size());
  bool ascii = true;
  for (char c : slice) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    for (char c : slice) out.push_back(ascii_lower(c));
    return out;
  }
  for (std::size_t i = 0; i < slice.size();) {
    auto d = unicode::decode(slice, i);
    unicode::append_lower(out, d.code_point);
    i += d.length;
  }
  return out;
}

std::string decode_entities(std::string_view text) {
  std::size_t amp = text.find('&');
  if (amp == npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (amp != npos) {
    out.append(text, from, amp - from);
    std::size_t next = amp + 1;
    bool decoded = amp + 1 < text.size() && text[amp + 1] == '#' ? decode_numeric(text, amp, out, next)
                                                                  : decode_named(text, amp, out, next);
    if (!decoded) {
      out.push_back('&');
      next = amp + 1;
    }
    from = next;
    amp = text.find('&', from);
  }
  out.append(text, from);
  return out;
}

AttrValue read_attr_value(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {{}, pos};
  char q = text[pos];
  if (q == '"' || q == '\'') {
    std::size_t close = text.find(q, pos + 1);
    if (close == npos) return {decode_entities(text.substr(pos + 1)), text.size()};
    return {decode_entities(text.substr(pos + 1, close - pos - 1)), close + 1};
  }
  std::size_t end = scan_until(text, pos, [](char c) { return is_space(c) || c == '>'; });
  return {decode_entities(text.substr(pos, end - pos)), end};
}

void push_cdata_text(std::string_view text, std::size_t start, std::size_t end,
                     TokenSink& tokens) {
  if (end > start) tokens.token(Text{std::string(text.substr(start, end - start))});
}

std::vector<Token> tokenize(std::string_view text) {
  struct Collect final : TokenSink {
    std::vector<Token> tokens;
    void token(Token t) override { tokens.push_back(std::move(t)); }
  } collect;
  tokenize(text, collect);
  return std::move(collect.tokens);
}

void tokenize(std::string_view text, TokenSink& tokens) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_markup_start(text, pos)) {
      std::size_t end = next_markup_start(text, pos + 1);
      tokens.token(Text{decode_entities(text.substr(pos, end - pos))});
      pos = end;
      continue;
    }
    char kind = text[pos + 1];
    if (kind == '!') {
      if (text.substr(pos + 2, 2) == "--") {
        std::size_t close = text.find("-->", pos + 4);
        std::size_t end = close == npos ? text.size() : close + 3;
        tokens.token(Comment{std::string(text.substr(pos, end - pos))});
        pos = end;
      } else if (text.substr(pos + 2, 7) == "[CDATA[") {
        std::size_t close = text.find("]]>", pos + 9);
        std::size_t end = close == npos ? text.size() : close;
        push_cdata_text(text, pos + 9, end, tokens);
        pos = close == npos ? text.size() : close + 3;
      } else {
        std::size_t gt = text.find('>', pos + 2);
        pos = gt == npos ? text.size() : gt + 1;
      }
    } else if (kind == '/') {
      if (pos + 2 >= text.size() || !is_letter(text[pos + 2])) {
        tokens.token(Text{"<"});
        ++pos;
        continue;
      }
      std::size_t name_end = scan_until(text, pos + 2, [](char c) { return is_space(c) || c == '>'; });
      tokens.token(EndTag{collect_lower(text, pos + 2, name_end)});
      std::size_t gt = text.find('>', name_end);
      pos = gt == npos ? text.size() : gt + 1;
    } else if (kind == '?') {
      std::size_t gt = pos + 2 < text.size() ? text.find('>', pos + 2) : npos;
      pos = gt == npos ? text.size() : gt + 1;
    } else {
      pos = start_tag(text, pos, tokens);
    }
  }
}

}  // namespace velto_readers::html::tokenize
