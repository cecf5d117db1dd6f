#include "velto-readers/src/html/tokenize.hpp"

#include <algorithm>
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

// What a numeric reference to one of the C1 controls 0x80-0x9F stands for:
// pages written in Windows-1252 give its characters by their byte values,
// and browsers show them so (0 where the byte has no character).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The numeric reference whose "&#" stands at `amp`; false leaves the "&"
// literal.  A value out of range, however many digits it has, is one
// replacement character.
bool decode_numeric(std::string_view text, std::size_t amp, std::string& out, std::size_t& next) {
  std::size_t i = amp + 2;
  bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
  if (hex) ++i;
  std::size_t start = i;
  std::uint64_t value = 0;
  while (i < text.size() && (hex ? is_hex(text[i]) : is_digit(text[i]))) {
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(hex_value(text[i]));
    if (value > 0x10FFFF) value = 0x110000;  // keeps the product in range
    ++i;
  }
  if (i == start) return false;
  if (i < text.size() && text[i] == ';') ++i;
  auto code = static_cast<char32_t>(value);
  if (code >= 0x80 && code <= 0x9F && kWindows1252[code - 0x80] != 0) code = kWindows1252[code - 0x80];
  bool bad = code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
  unicode::append_utf8(out, bad ? unicode::replacement_character : code);
  next = i;
  return true;
}

// The names that pages of old wrote without ";" and that browsers still
// read so; every other name counts only with its ";".
constexpr std::string_view kLegacyNames[] = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",
    "Ccedil", "ETH",    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",
    "Igrave", "Iuml",   "LT",     "Ntilde", "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde",
    "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",  "Ugrave", "Uuml",   "Yacute",
    "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde", "auml",
    "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute",
    "ecirc",  "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute",
    "icirc",  "iexcl",  "igrave", "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",
    "middot", "nbsp",   "not",    "ntilde", "oacute", "ocirc",  "ograve", "ordf",   "ordm",
    "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",   "raquo",  "reg",
    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};
constexpr std::size_t kLongestLegacyName = 6;

bool is_legacy_name(std::string_view name) {
  return std::find(std::begin(kLegacyNames), std::end(kLegacyNames), name) != std::end(kLegacyNames);
}

// A named reference: the whole name with its ";", else the longest legacy
// name the letters start with.  In an attribute value a legacy name that a
// letter, digit or "=" follows stays text, as in URLs ("?a=1&copy=2").
bool decode_named(std::string_view text, std::size_t amp, bool attribute, std::string& out, std::size_t& next) {
  std::size_t end = scan_until(text, amp + 1, [](char c) { return !is_letter(c) && !is_digit(c); });
  if (end == amp + 1) return false;
  if (end < text.size() && text[end] == ';') {
    if (auto found = entities::lookup_named(text.substr(amp + 1, end - amp - 1))) {
      out.append(*found);
      next = end + 1;
      return true;
    }
  }
  for (std::size_t len = std::min(end - amp - 1, kLongestLegacyName); len > 1; --len) {
    std::string_view name = text.substr(amp + 1, len);
    if (!is_legacy_name(name)) continue;
    std::size_t after = amp + 1 + len;
    if (attribute && after < text.size() && (is_letter(text[after]) || is_digit(text[after]) || text[after] == '='))
      return false;
    out.append(*entities::lookup_named(name));
    next = after;
    return true;
  }
  return false;
}

// The end of the comment whose text starts at `from`: "<!-->" and "<!--->"
// are empty comments, and a comment ends at "-->" or "--!>", else at the
// end of the page.
std::size_t comment_end(std::string_view text, std::size_t from) {
  if (text.substr(from, 1) == ">") return from + 1;
  if (text.substr(from, 2) == "->") return from + 2;
  for (std::size_t at = text.find("--", from); at != npos; at = text.find("--", at + 1)) {
    if (text.substr(at + 2, 1) == ">") return at + 3;
    if (text.substr(at + 2, 2) == "!>") return at + 4;
  }
  return text.size();
}

// The attributes of the tag whose name ends at `i`, up to and past its ">";
// an end tag's are read the same way and dropped, so a quoted ">" in them
// does not end it.
std::size_t read_attributes(std::string_view text, std::size_t i, StartTag& tag) {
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
  return i;
}

// Whether `text` holds "<" + `slash` + `name` (any case) at `at`, ended by
// a space, "/" or ">" or the end of the page.
bool tag_at(std::string_view text, std::size_t at, std::string_view slash, std::string_view name) {
  std::size_t after = at + 1 + slash.size() + name.size();
  if (after > text.size() || text[at] != '<' || text.substr(at + 1, slash.size()) != slash) return false;
  for (std::size_t k = 0; k < name.size(); ++k)
    if (ascii_lower(text[at + 1 + slash.size() + k]) != name[k]) return false;
  return after == text.size() || is_space(text[after]) || text[after] == '/' || text[after] == '>';
}

// Where the end tag of the raw-text element `name` whose content starts at
// `pos` stands, or npos.  A script's "<!--" opens an escaped stretch in
// which "<script" starts a nested one whose "</script>" does not end the
// element; "-->" ends the escape.  One forward scan.
std::size_t next_raw_end(std::string_view text, std::size_t pos, std::string_view name) {
  enum { Plain, Escaped, Nested } state = Plain;
  const bool script = name == "script";
  std::size_t dashes_from = npos;  // the first dash of the "<!--" that opened the escape
  for (std::size_t at = pos; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '<') {
      if (tag_at(text, at, "/", name)) {
        if (state != Nested) return at;
        state = Escaped;
      } else if (script && state == Plain && text.substr(at + 1, 3) == "!--") {
        state = Escaped;
        dashes_from = at + 2;
        at += 3;
      } else if (script && state == Escaped && tag_at(text, at, "", name)) {
        state = Nested;
      }
    } else if (c == '>' && state != Plain && at >= dashes_from + 2 && text[at - 1] == '-' && text[at - 2] == '-') {
      state = Plain;
    }
  }
  return npos;
}

// Appends the raw-text or RCDATA element whose start tag ended at `pos`;
// gives the position the scan goes on at.
std::size_t raw_content(std::string_view text, std::size_t pos, StartTag tag,
                        TokenSink& tokens) {
  const std::string name = tag.name;
  std::size_t end = text.size();
  std::size_t resume = text.size();
  if (std::size_t at = next_raw_end(text, pos, name); at != npos) {
    end = at;
    StartTag ignored;
    resume = read_attributes(text, at + 2 + name.size(), ignored);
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
  i = read_attributes(text, name_end, tag);
  const std::string& n = tag.name;
  if (n == "script" || n == "style" || n == "title" || n == "textarea" || n == "xmp")
    return raw_content(text, i, std::move(tag), tokens);
  // Everything after a `plaintext` start tag is its text: it has no end.
  if (n == "plaintext") {
    tag.self_closing = false;
    tokens.token(std::move(tag));
    push_cdata_text(text, i, text.size(), tokens);
    return text.size();
  }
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

std::string decode_entities(std::string_view text, bool attribute) {
  std::size_t amp = text.find('&');
  if (amp == npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  while (amp != npos) {
    out.append(text, from, amp - from);
    std::size_t next = amp + 1;
    bool decoded = amp + 1 < text.size() && text[amp + 1] == '#' ? decode_numeric(text, amp, out, next)
                                                                  : decode_named(text, amp, attribute, out, next);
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
    if (close == npos) return {decode_entities(text.substr(pos + 1), true), text.size()};
    return {decode_entities(text.substr(pos + 1, close - pos - 1), true), close + 1};
  }
  std::size_t end = scan_until(text, pos, [](char c) { return is_space(c) || c == '>'; });
  return {decode_entities(text.substr(pos, end - pos), true), end};
}

void push_cdata_text(std::string_view text, std::size_t start, std::size_t end,
                     TokenSink& tokens) {
  if (end > start) tokens.token(Text{std::string(text.substr(start, end - start))});
}

void TokenSink::raw_text(std::string_view source) { token(Text{decode_entities(source)}); }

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
      tokens.raw_text(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    char kind = text[pos + 1];
    if (kind == '!') {
      if (text.substr(pos + 2, 2) == "--") {
        std::size_t end = comment_end(text, pos + 4);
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
      std::size_t name_end =
          scan_until(text, pos + 2, [](char c) { return is_space(c) || c == '/' || c == '>'; });
      tokens.token(EndTag{collect_lower(text, pos + 2, name_end)});
      StartTag ignored;
      pos = read_attributes(text, name_end, ignored);
    } else if (kind == '?') {
      std::size_t gt = pos + 2 < text.size() ? text.find('>', pos + 2) : npos;
      pos = gt == npos ? text.size() : gt + 1;
    } else {
      pos = start_tag(text, pos, tokens);
    }
  }
}

}  // namespace velto_readers::html::tokenize
