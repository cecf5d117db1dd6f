/*
 * Holds the block syntax twice: `step` is a state machine that only tells whether a block closes,
 * while the parser without a memo builds the identifier, classes and pairs. The overload with a
 * memo asks `AttrScanMemo::fails` first and builds only once that walk has reached `Closed`. Both
 * must accept the same blocks, so a change to the syntax belongs in both.
 */
#include "velto-readers/src/commonmark/attr.hpp"

#include <algorithm>

namespace velto_readers::commonmark::attr {
namespace {

// Other white space, such as CR, is an ordinary character here and may become part of a token, key
// or value.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The states of reading a block, between items (`Between`), in a "#id" or
// ".class" token (before and after its first character), in a key, at the
// start of a value, in a bare value, and in a quoted value (and just after
// a backslash there) per quote.
enum State : std::uint8_t {
  Between,
  TokenStart,
  Token,
  Key,
  ValueStart,
  Value,
  Double,
  DoubleEscape,
  Single,
  SingleEscape,
  Failed,
  Closed,
};

State step(State s, char c) {
  const bool ws = is_ws(c);
  switch (s) {
    case Between:
      if (ws) return Between;
      if (c == '}') return Closed;
      if (c == '#' || c == '.') return TokenStart;
      return c == '=' ? Failed : Key;
    case TokenStart:
      return ws || c == '}' ? Failed : Token;
    case Token:
      if (ws) return Between;
      return c == '}' ? Closed : Token;
    case Key:
      if (ws || c == '}') return Failed;
      return c == '=' ? ValueStart : Key;
    case ValueStart:
      if (c == '"') return Double;
      if (c == '\'') return Single;
      // A bare value may be empty: "{a=}" closes, and "{a= .b}" goes on to the class.
      [[fallthrough]];
    case Value:
      if (ws) return Between;
      return c == '}' ? Closed : Value;
    case Double:
      if (c == '"') return Between;
      return c == '\\' ? DoubleEscape : Double;
    case DoubleEscape:
      return Double;
    case Single:
      if (c == '\'') return Between;
      return c == '\\' ? SingleEscape : Single;
    case SingleEscape:
      return Single;
    default:
      return s;
  }
}

}  // namespace

// A memo serves one text only, as `dead_` is indexed by its positions and never reset. In
// "{a={b=cd" the failed walk from 0 is in `Value` from position 4 on; the walk from 3 gets to
// `Value` at 7, finds that bit and stops.
bool AttrScanMemo::fails(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '{') return true;
  auto known = [&](std::size_t p, State s) { return !dead_.empty() && (dead_[p] >> s & 1) != 0; };
  State s = Between;
  std::size_t p = pos + 1;
  for (; p < text.size() && !known(p, s); ++p) {
    s = step(s, text[p]);
    if (s == Closed) return false;
    if (s == Failed) break;
  }
  // Every state the walk passed through leads to the same failure.
  if (dead_.empty()) dead_.assign(text.size() + 1, 0);
  // Only a finished walk knows that its states fail, so they are marked on a second one, the end
  // of the text included.
  std::size_t end = std::min(p, text.size());
  s = Between;
  for (std::size_t q = pos + 1; q <= end && s != Failed; ++q) {
    dead_[q] = static_cast<std::uint16_t>(dead_[q] | (1u << s));
    if (q < text.size()) s = step(s, text[q]);
  }
  return true;
}

std::optional<std::pair<velto_ast::ast::Attr, std::size_t>> parse_attributes_bytes_with(
    std::string_view text, std::size_t pos, bool replace_id, AttrScanMemo& memo) {
  if (memo.fails(text, pos)) return std::nullopt;
  return parse_attributes_bytes_with(text, pos, replace_id);
}

// Leaves the stopping character to the caller. A "." or "#" does not stop it: "{.a.b}" has the one
// class "a.b".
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
    // A bare word is no attribute: "{a}" and "{a b=c}" fail, as does "{=a}" with its empty key.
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
        // The backslash is dropped and the next character kept as it is, so an escaped quote does
        // not close the value.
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
