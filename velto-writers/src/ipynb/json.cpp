/*
 * Holds the JSON side of the notebook writer: a value tree that prints itself, a strict parser for
 * attribute values, and the source of cell ids. Attribute text goes through parse_metadata_value,
 * which keeps it as a string unless the whole of it parses, so a failed parse loses nothing.
 * Numbers are carried as their original text and never converted, apart from execution counts.
 * Printing and destruction are both built for very deep trees: write_to asks for stack at each
 * container and stops when the budget is used up, and the destructor works from a list instead of
 * recursing.
 */
#include "velto-writers/src/ipynb/json.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

#include "velto-ast/src/unicode/unicode.hpp"
#include "velto-core/src/budget.hpp"
#include "velto-core/src/stack.hpp"

namespace velto_writers::ipynb {

namespace unicode = velto_ast::unicode;
namespace budget = velto_core::budget;

namespace {

constexpr std::size_t kRedZone = 128 * 1024;
constexpr std::size_t kSegment = 32 * 1024 * 1024;
// An attribute value nested deeper stays a string, so a written notebook
// stays within what readers of the format accept.
constexpr std::size_t kMaxValueNesting = 100;

void indent(std::string& out, std::size_t depth) {
  // The charge covers the spaces before they are appended, so deep nesting is paid for even when
  // the values themselves are short.
  budget::charge(depth);
  out.append(depth, ' ');
}

// A cursor over the code points of an attribute value.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;
  std::size_t depth = 0;

  bool at_end() const { return pos >= text.size(); }
  // At the end this gives 0, which a NUL in the text gives as well, so callers also ask at_end.
  char32_t peek() const { return at_end() ? 0 : unicode::decode(text, pos).code_point; }
  // Has no end check of its own: callers must test at_end first.
  char32_t take() {
    auto d = unicode::decode(text, pos);
    pos += d.length;
    return d.code_point;
  }
  void skip_whitespace() {
    while (!at_end() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) ++pos;
  }
};

// Declared ahead because arrays and objects parse their members through it, while it calls their
// parsers in turn.
std::optional<Json> parse_value(Cursor& c);

int hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Reads a quoted string and returns it unescaped, with the cursor after the closing quote. An
// unknown escape or a missing closing quote fails the parse.
std::optional<std::string> parse_json_string(Cursor& c) {
  if (c.at_end() || c.peek() != '"') return std::nullopt;
  c.take();
  std::string out;
  while (!c.at_end()) {
    char32_t ch = c.take();
    if (ch == '"') return out;
    if (ch != '\\') {
      unicode::append_utf8(out, ch);
      continue;
    }
    if (c.at_end()) return std::nullopt;
    switch (c.take()) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // Four hex digits are gathered from the left: "00e9" gives 0, 0, 14 and then 14 * 16 + 9 =
        // 233, appended as UTF-8.
        char32_t code = 0;
        for (int i = 0; i < 4; ++i) {
          if (c.at_end()) return std::nullopt;
          int h = hex_digit(c.take());
          if (h < 0) return std::nullopt;
          code = code * 16 + static_cast<char32_t>(h);
        }
        // A surrogate is not a character of its own and has no UTF-8 form. Any such escape fails
        // the parse, which leaves the attribute value a plain string.
        if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
        unicode::append_utf8(out, code);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// JSON's number grammar: an optional minus, "0" or a digit run not starting
// with "0", an optional fraction with digits, an optional exponent with
// digits.  Runs such as "1.", "-.5" and "007" are no JSON numbers.
bool json_number_grammar(std::string_view run) {
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < run.size() && run[i] >= '0' && run[i] <= '9') ++i;
    return i > start;
  };
  if (i < run.size() && run[i] == '-') ++i;
  // After a leading zero no more digits are taken, so for "007" i stays at 1 and the final length
  // test rejects it.
  if (i < run.size() && run[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < run.size() && run[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
    ++i;
    if (i < run.size() && (run[i] == '+' || run[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == run.size();
}

std::optional<Json> parse_keyword(Cursor& c, std::string_view word, Json value) {
  for (char w : word) {
    if (c.at_end() || c.take() != static_cast<char32_t>(w)) return std::nullopt;
  }
  return value;
}

std::optional<Json> parse_array(Cursor& c) {
  c.take();
  c.skip_whitespace();
  JsonArray items;
  // The empty array is handled apart because the loop below demands a value first. For the same
  // reason "[1,]" fails: after the comma, "]" is no value.
  if (c.peek() == ']' && !c.at_end()) {
    c.take();
    return Json{std::move(items)};
  }
  while (true) {
    auto item = parse_value(c);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
    c.skip_whitespace();
    if (c.at_end()) return std::nullopt;
    char32_t next = c.take();
    if (next == ']') return Json{std::move(items)};
    if (next != ',') return std::nullopt;
  }
}

std::optional<Json> parse_object(Cursor& c) {
  c.take();
  c.skip_whitespace();
  JsonObject pairs;
  if (c.peek() == '}' && !c.at_end()) {
    c.take();
    return Json{std::move(pairs)};
  }
  while (true) {
    c.skip_whitespace();
    auto key = parse_json_string(c);
    if (!key) return std::nullopt;
    c.skip_whitespace();
    if (c.at_end() || c.take() != ':') return std::nullopt;
    auto value = parse_value(c);
    if (!value) return std::nullopt;
    // Of equal keys the first one stays: {"a":1,"a":2} is read as a single "a" with 1.
    add_once(pairs, std::move(*key), std::move(*value));
    c.skip_whitespace();
    if (c.at_end()) return std::nullopt;
    char32_t next = c.take();
    if (next == '}') return Json{std::move(pairs)};
    if (next != ',') return std::nullopt;
  }
}

std::optional<Json> parse_value(Cursor& c) {
  c.skip_whitespace();
  if (c.at_end()) return std::nullopt;
  char32_t ch = c.peek();
  if (ch == '"') {
    auto s = parse_json_string(c);
    if (!s) return std::nullopt;
    return Json{std::move(*s)};
  }
  if (ch == '-' || (ch >= '0' && ch <= '9')) {
    // All characters that can occur in a number are taken first and then judged together, so "1-2"
    // is rejected as a whole instead of being read as 1 with a rest.
    std::size_t start = c.pos;
    while (!c.at_end()) {
      char d = c.text[c.pos];
      if (!((d >= '0' && d <= '9') || d == '+' || d == '-' || d == '.' || d == 'E' || d == 'e')) break;
      ++c.pos;
    }
    std::string_view run = c.text.substr(start, c.pos - start);
    if (!json_number_grammar(run)) return std::nullopt;
    return json_number(std::string(run));
  }
  if (ch == '[' || ch == '{') {
    // A hundred nested containers are accepted and the next one is refused, which also bounds the
    // recursion of this parser.
    if (c.depth >= kMaxValueNesting) return std::nullopt;
    ++c.depth;
    auto v = ch == '[' ? parse_array(c) : parse_object(c);
    --c.depth;
    return v;
  }
  if (ch == 't') return parse_keyword(c, "true", Json{true});
  if (ch == 'f') return parse_keyword(c, "false", Json{false});
  if (ch == 'n') return parse_keyword(c, "null", Json{JsonNull{}});
  return std::nullopt;
}

// The FNV-1a step: XOR with the byte, then multiply modulo 2^64. Taking the starting hash as a
// parameter lets generated_id run it twice with different seeds.
std::uint64_t fnv1a(std::uint64_t hash, std::string_view key) {
  for (unsigned char b : key) {
    hash ^= b;
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The notebook format allows ids of 1 to 64 ASCII letters, digits, hyphens and underscores.
bool valid_cell_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// Moves the arrays and objects held by `value` onto `work`, leaving only
// scalars behind.
void detach_children(Json::Value& value, std::vector<Json>& work) {
  if (auto* array = std::get_if<JsonArray>(&value)) {
    for (Json& item : *array) {
      // Index 4 is where the container alternatives of Json::Value begin. Reordering the variant
      // would break this test here and in has_nested.
      if (item.value.index() >= 4) work.push_back(std::move(item));
    }
    array->clear();
  } else if (auto* object = std::get_if<JsonObject>(&value)) {
    for (auto& pair : *object) {
      if (pair.second.value.index() >= 4) work.push_back(std::move(pair.second));
    }
    object->clear();
  }
}

bool has_nested(const Json::Value& value) {
  if (const auto* array = std::get_if<JsonArray>(&value)) {
    for (const Json& item : *array) {
      if (item.value.index() >= 4) return true;
    }
  } else if (const auto* object = std::get_if<JsonObject>(&value)) {
    for (const auto& pair : *object) {
      if (pair.second.value.index() >= 4) return true;
    }
  }
  return false;
}

}  // namespace

// Member-wise destruction would recurse once per level and could overflow the stack. Nested
// containers are moved to a list instead, and each one loses its children before it dies, so its
// own destructor returns at the first test. That test also spares flat values the list.
Json::~Json() {
  if (!has_nested(value)) return;
  std::vector<Json> work;
  detach_children(value, work);
  while (!work.empty()) {
    Json next = std::move(work.back());
    work.pop_back();
    detach_children(next.value, work);
  }
}

// Prints the value at the current position; the caller has already indented the line. `depth` is
// the level of this value, with its members one space deeper, so [1] at depth 0 gives "[", " 1"
// and "]" on three lines. Once the budget is exhausted the text breaks off and is not complete
// JSON.
void Json::write_to(std::string& out, std::size_t depth) const {
  if (budget::exhausted()) return;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, JsonNull>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, JsonNumber>) {
          out += v.text;
        } else if constexpr (std::is_same_v<T, std::string>) {
          escape_string(v, out);
        } else if constexpr (std::is_same_v<T, JsonArray>) {
          if (v.empty()) {
            out += "[]";
            return;
          }
          out += "[\n";
          velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
            for (std::size_t i = 0; i < v.size() && !budget::exhausted(); ++i) {
              indent(out, depth + 1);
              v[i].write_to(out, depth + 1);
              if (i + 1 < v.size()) out += ',';
              out += '\n';
            }
          });
          indent(out, depth);
          out += ']';
        } else {
          if (v.empty()) {
            out += "{}";
            return;
          }
          out += "{\n";
          velto_core::stack::maybe_grow(kRedZone, kSegment, [&] {
            for (std::size_t i = 0; i < v.size() && !budget::exhausted(); ++i) {
              indent(out, depth + 1);
              escape_string(v[i].first, out);
              out += ": ";
              v[i].second.write_to(out, depth + 1);
              if (i + 1 < v.size()) out += ',';
              out += '\n';
            }
          });
          indent(out, depth);
          out += '}';
        }
      },
      value);
}

void escape_string(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

// An entry that exists already is left alone and the new value is dropped. The scan is linear, so
// the object keeps its insertion order.
void add_once(JsonObject& object, std::string key, Json value) {
  for (const auto& pair : object) {
    if (pair.first == key) return;
  }
  object.emplace_back(std::move(key), std::move(value));
}

Json source_lines(std::string_view text) {
  JsonArray lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    // Each line keeps its line feed, so joining the array gives back the text: "a\nb" becomes
    // "a\n" and "b". A final line feed adds no empty line, and empty text gives an empty array.
    std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back(json_string(std::string(text.substr(0, end))));
    text.remove_prefix(end);
  }
  return Json{std::move(lines)};
}

Json parse_metadata_value(std::string_view text) {
  Cursor c{text};
  if (auto v = parse_value(c)) {
    c.skip_whitespace();
    // Anything after the value makes the whole text a string: "3" becomes a number, but "3 px"
    // stays "3 px" and no part of it is lost.
    if (c.at_end()) return std::move(*v);
  }
  return json_string(std::string(text));
}

JsonObject attribute_metadata(const std::vector<std::pair<std::string, std::string>>& attributes,
                              std::initializer_list<std::string_view> excluded) {
  JsonObject out;
  for (const auto& [key, value] : attributes) {
    if (std::find(excluded.begin(), excluded.end(), key) != excluded.end()) continue;
    out.emplace_back(key, parse_metadata_value(value));
  }
  // Stable: equal keys keep their attribute order.
  std::vector<std::size_t> order(out.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indices are sorted rather than pairs, and the index breaks ties, which makes std::sort behave
  // as a stable sort.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return out[a].first < out[b].first || (out[a].first == out[b].first && a < b);
  });
  JsonObject sorted;
  sorted.reserve(out.size());
  for (std::size_t i : order) {
    // Equal keys are neighbours now and the earliest attribute comes first, so b=1, a=2, b=3 ends
    // as a: 2, b: 1.
    if (!sorted.empty() && sorted.back().first == out[i].first) continue;
    sorted.push_back(std::move(out[i]));
  }
  return sorted;
}

// The first "execution_count" attribute decides, even if it is malformed and later ones are not.
// The number is written in plain form: "+7" and "007" give 7, "-0" gives 0, and "x" or no
// attribute gives null.
Json execution_count_json(const std::vector<std::pair<std::string, std::string>>& attributes) {
  for (const auto& [key, value] : attributes) {
    if (key != "execution_count") continue;
    std::string_view digits = value;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return Json{JsonNull{}};
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Digits too many for 64 bits are reported here as an error and give null.
    if (ec != std::errc() || end != digits.data() + digits.size()) return Json{JsonNull{}};
    constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
    // The negative range reaches one further than the positive one: 9223372036854775808 is
    // accepted only with a minus.
    if (magnitude > kMax + (negative ? 1 : 0)) return Json{JsonNull{}};
    if (negative && magnitude > 0) return json_number("-" + std::to_string(magnitude));
    return json_number(std::to_string(magnitude));
  }
  return Json{JsonNull{}};
}

// Derives an id from the cell's number and source alone, so the same document gets the same ids at
// every run.
std::string generated_id(std::uint64_t n, std::string_view source) {
  std::string key = std::to_string(n);
  // The NUL keeps number and source apart: without it, cell 1 with source "2x" and cell 12 with
  // source "x" would hash the same key.
  key += '\0';
  key.append(source);
  std::uint64_t h1 = fnv1a(0xcbf29ce484222325ULL, key);
  // The second pass starts from the first result, giving the other 64 of the 128 bits.
  std::uint64_t h2 = fnv1a(h1 ^ 0x9e3779b97f4a7c15ULL, key);
  unsigned char bytes[16];
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<unsigned char>(h1 >> (56 - 8 * i));
    bytes[8 + i] = static_cast<unsigned char>(h2 >> (56 - 8 * i));
  }
  // These two masks set the version 4 and variant bits of a UUID.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
    // The hyphens after bytes 3, 5, 7 and 9 give the usual 8-4-4-4-12 grouping: 36 characters that
    // valid_cell_id would accept.
    if (i == 3 || i == 5 || i == 7 || i == 9) out += '-';
  }
  return out;
}

std::string CellIds::next_id(std::string_view identifier, std::string_view source) {
  // The counter advances even when the identifier is used, so a generated id depends on the cell's
  // position and not on how its neighbours got theirs.
  std::uint64_t n = counter++;
  // An identifier is kept only if it is valid and new: the second cell named "intro" gets a
  // generated id instead.
  std::string id = valid_cell_id(identifier) && !used.contains(identifier) ? std::string(identifier)
                                                                             : generated_id(n, source);
  used.insert(id);
  return id;
}

bool is_json_number(std::string_view text) { return json_number_grammar(text); }

}  // namespace velto_writers::ipynb
