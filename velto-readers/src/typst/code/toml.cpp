// The TOML subset of data files.  A table is built with an index of its
// keys, so a table of many keys is placed in linear time, and one value is
// split into items over a table of its bracket matches, so nested arrays
// cost linear time too.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <tuple>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "velto-readers/src/typst/code/data.hpp"

namespace velto_readers::typst::data {

namespace {

constexpr std::size_t kMaxTablePath = 64;
constexpr std::uint32_t kUnmatched = UINT32_MAX;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_white(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
  return text;
}

bool is_quote(char c) { return c == '"' || c == '\''; }
bool is_open(char c) { return c == '[' || c == '{'; }
bool is_close(char c) { return c == ']' || c == '}'; }

// The text before the first "#" outside quotes.
std::string_view strip_comment(std::string_view line) {
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (is_quote(c)) {
      quote = c;
    } else if (c == '#') {
      return line.substr(0, i);
    }
  }
  return line;
}

std::optional<double> parse_float(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end != text.data() + text.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    return std::strtod(std::string(text).c_str(), nullptr);  // infinite or zero, as written
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

// One value text and the matches of its brackets: where each "[" or "{"
// outside quotes is closed, tracking quotes as the item splitter does.  An
// item splitter that meets an opening bracket jumps to its close, so every
// level of nesting reads only its own characters.
class ValueReader {
 public:
  // `spare`: what values read on their own may still cost, shared by the
  // readers of one line; `levels`: the nesting the text lies in.
  ValueReader(std::string_view text, std::size_t& spare, std::size_t levels)
      : text_(text), match_(text.size(), kUnmatched), quoted_(text.size(), false), spare_(spare),
        levels_(levels) {
    std::vector<std::uint32_t> open;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      quoted_[i] = quote != 0;
      if (quote) {
        if (c == quote) quote = 0;
      } else if (is_quote(c)) {
        quote = c;
      } else if (is_open(c)) {
        open.push_back(static_cast<std::uint32_t>(i));
        deepest_ = std::max(deepest_, open.size());
      } else if (is_close(c) && !open.empty()) {
        match_[open.back()] = static_cast<std::uint32_t>(i);
        open.pop_back();
      }
    }
  }

  // None when the brackets nest deeper than the bound.
  Value value() {
    if (levels_ + deepest_ > kMaxNesting) return Value::None{};
    return read(0, text_.size(), levels_);
  }

 private:
  std::string_view text_;
  std::vector<std::uint32_t> match_;
  std::vector<bool> quoted_;  // whether a quote is open before each character
  std::size_t& spare_;
  std::size_t levels_;
  std::size_t deepest_ = 0;

  std::pair<std::size_t, std::size_t> trimmed(std::size_t b, std::size_t e) const {
    while (b < e && is_white(text_[b])) ++b;
    while (e > b && is_white(text_[e - 1])) --e;
    return {b, e};
  }

  // The items of the inside [b, e): cut at the commas outside quotes and
  // brackets, trimmed, empty ones dropped.
  std::vector<std::pair<std::size_t, std::size_t>> split(std::size_t b, std::size_t e) const {
    std::vector<std::pair<std::size_t, std::size_t>> items;
    auto cut = [&](std::size_t from, std::size_t to) {
      auto piece = trimmed(from, to);
      if (piece.first < piece.second) items.push_back(piece);
    };
    std::size_t start = b;
    char quote = 0;
    for (std::size_t i = b; i < e; ++i) {
      char c = text_[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (is_quote(c)) {
        quote = c;
      } else if (is_open(c)) {
        if (match_[i] == kUnmatched || match_[i] >= e) break;  // no cut before the end
        i = match_[i];
      } else if (c == ',') {
        cut(start, i);
        start = i + 1;
      }
    }
    cut(start, e);
    return items;
  }

  Value read(std::size_t b, std::size_t e, std::size_t level) {
    std::tie(b, e) = trimmed(b, e);
    std::string_view text = text_.substr(b, e - b);
    if (text.empty()) return scalar(text);
    if (is_quote(text.front())) return Value::Str{std::string(unquote(text))};
    if (text.size() > 1 && text.front() == '[' && text.back() == ']') {
      Value::Array array;
      for (auto [from, to] : split(b + 1, e - 1)) array.items.push_back(read(from, to, level + 1));
      return array;
    }
    if (text.size() > 1 && text.front() == '{' && text.back() == '}') {
      Value::Dict dict;
      for (auto [from, to] : split(b + 1, e - 1)) {
        std::string_view item = text_.substr(from, to - from);
        std::size_t equals = item.find('=');
        if (equals == std::string_view::npos) continue;
        std::string key(unquote(trim(item.substr(0, equals))));
        dict.entries.push_back(DictEntry{std::move(key), value_after(from + equals + 1, to, level + 1)});
      }
      sort_entries(dict);
      return dict;
    }
    return scalar(text);
  }

  // The value of an inline table item after its "=".  The bracket matches
  // hold for it when the "=" stands outside quotes; otherwise (a key with a
  // quoted "=") the value is read on its own, while the line's spare covers
  // it, else it is none.
  Value value_after(std::size_t b, std::size_t e, std::size_t level) {
    if (!quoted_[b - 1]) return read(b, e, level);
    if (e - b > spare_) return Value::None{};
    spare_ -= e - b;
    return ValueReader(text_.substr(b, e - b), spare_, level).value();
  }
};

// A table being built: entries in insertion order and an index of their
// keys.  A slot holds a table (made by a header or an inline table that a
// header walked into) or any other value.
struct Table;
struct Slot {
  Value value;
  std::unique_ptr<Table> table;

  Slot(Value v, std::unique_ptr<Table> t);
  Slot(Slot&&) noexcept;
  Slot& operator=(Slot&&) noexcept;
  ~Slot();
};
struct Entry {
  std::string key;
  Slot slot;
};
struct Table {
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;  // the first entry of each key

  Slot* find(const std::string& key) {
    auto found = index.find(key);
    return found == index.end() ? nullptr : &entries[found->second].slot;
  }
  Slot& append(std::string key, Slot slot) {
    index.try_emplace(key, entries.size());
    entries.push_back(Entry{std::move(key), std::move(slot)});
    return entries.back().slot;
  }
};
// Defined once Table is complete.
Slot::Slot(Value v, std::unique_ptr<Table> t) : value(std::move(v)), table(std::move(t)) {}
Slot::Slot(Slot&&) noexcept = default;
Slot& Slot::operator=(Slot&&) noexcept = default;
Slot::~Slot() = default;

std::unique_ptr<Table> table_of(Value::Dict dict) {
  auto table = std::make_unique<Table>();
  for (auto& entry : dict.entries) table->append(std::move(entry.key), Slot{std::move(entry.value), nullptr});
  return table;
}

// The table a path leads to, made as needed; none when it runs through a
// value that is no table.
Table* walk(Table& root, const std::vector<std::string>& path) {
  Table* at = &root;
  for (const std::string& part : path) {
    Slot* slot = at->find(part);
    if (!slot) {
      slot = &at->append(part, Slot{Value::None{}, std::make_unique<Table>()});
    } else if (!slot->table) {
      auto* dict = slot->value.get_if<Value::Dict>();
      if (!dict) return nullptr;
      slot->table = table_of(std::move(*dict));
      slot->value = Value::None{};
    }
    at = slot->table.get();
  }
  return at;
}

Value::Dict sorted(Table& table) {
  Value::Dict out;
  out.entries.reserve(table.entries.size());
  for (auto& [key, slot] : table.entries) {
    Value value = slot.table ? Value(sorted(*slot.table)) : std::move(slot.value);
    out.entries.push_back(DictEntry{std::move(key), std::move(value)});
  }
  sort_entries(out);
  return out;
}

std::vector<std::string> header_path(std::string_view line) {
  line = line.substr(1, line.size() - 2);
  if (!line.empty() && line.front() == '[') line.remove_prefix(1);
  if (!line.empty() && line.back() == ']') line.remove_suffix(1);
  std::vector<std::string> path;
  while (path.size() < kMaxTablePath) {
    std::size_t dot = line.find('.');
    std::string_view part = unquote(trim(line.substr(0, dot)));
    if (!part.empty()) path.emplace_back(part);
    if (dot == std::string_view::npos) break;
    line.remove_prefix(dot + 1);
  }
  return path;
}

}  // namespace

std::string_view unquote(std::string_view text) {
  if (text.size() >= 2 && is_quote(text.front()) && text.back() == text.front()) {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

Value scalar(std::string_view text) {
  if (text == "~" || text == "null") return Value::None{};
  if (text == "true") return Value::Bool{true};
  if (text == "false") return Value::Bool{false};
  std::string bare;
  bare.reserve(text.size());
  for (char c : text) {
    if (c != '_') bare.push_back(c);
  }
  if (auto integer = Integer::from_str(bare)) return Value::Int{std::move(*integer)};
  if (auto number = parse_float(bare)) return Value::Number{"", *number};
  return Value::Str{std::string(text)};
}

Value from_toml(std::string_view text) {
  Table root;
  std::vector<std::string> path;
  Table* current = &root;
  bool walked = true;
  while (!text.empty()) {
    std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (newline != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(strip_comment(line));
    if (line.empty()) continue;
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      path = header_path(line);
      walked = false;
      continue;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string key(unquote(trim(line.substr(0, equals))));
    if (key.empty()) continue;
    // The path's tables are made when the first key is placed in them.
    if (!walked) {
      current = walk(root, path);
      walked = true;
    }
    if (!current) continue;
    std::string_view value_text = trim(line.substr(equals + 1));
    std::size_t spare = 4 * value_text.size() + 65'536;
    Value value = ValueReader(value_text, spare, 0).value();
    if (Slot* slot = current->find(key)) {
      *slot = Slot{std::move(value), nullptr};
    } else {
      current->append(std::move(key), Slot{std::move(value), nullptr});
    }
  }
  return sorted(root);
}

}  // namespace velto_readers::typst::data
