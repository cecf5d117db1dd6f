/*
 * Applies one pipe at a time to a context value and returns a new value, leaving the input
 * untouched. apply picks the routine by the pipe's kind; the text pipes first flatten their input
 * through stringify, while the list pipes work on the elements and pass other kinds through. A
 * chain is formed by the caller, which feeds each result into the next call. No state is kept
 * between calls.
 */
#include "velto-core/src/template/pipe.hpp"

#include <array>
#include <charconv>
#include <utility>
#include <vector>

#include "velto-ast/src/unicode/unicode.hpp"

namespace velto_core::tmpl::pipe {
namespace {

namespace unicode = velto_ast::unicode;

// Lists nest as deep as the metadata, so their items are walked from a work
// list, last item pushed first to keep the order.
void append_text(std::string& out, const Value& root) {
  // Holds pointers into root, which stays unchanged during the walk. For ["a", ["b", "c"]] the
  // inner list is pushed first and "a" popped first, giving "abc".
  std::vector<const Value*> pending{&root};
  while (!pending.empty()) {
    const Value& value = *pending.back();
    pending.pop_back();
    if (const auto* s = std::get_if<std::string>(&value)) {
      out += *s;
    } else if (const auto* list = std::get_if<ValueList>(&value)) {
      for (auto it = list->rbegin(); it != list->rend(); ++it) pending.push_back(&*it);
    } else if (std::holds_alternative<ValueMap>(value)) {
      out += "true";
    } else {
      out += std::get<bool>(value) ? "true" : "false";
    }
  }
}

// Each character on its own, so no context rule (final sigma) applies.
std::string lower_each(std::string_view s) {
  std::string out;
  // Only a first guess: a lowered character may take more or fewer bytes.
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const auto d = unicode::decode(s, pos);
    unicode::append_lower(out, d.code_point);
    pos += d.length;
  }
  return out;
}

// Reverses by code point, so multi-byte characters stay intact: "añb" becomes "bña". A combining
// mark is a code point of its own and ends up before its base.
std::string reverse_chars(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t end = s.size();
  // Walk forwards to find character boundaries, then emit them backwards.
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < s.size(); pos += unicode::decode(s, pos).length) {
    starts.push_back(pos);
  }
  for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
    out.append(s.substr(*it, end - *it));
    end = *it;
  }
  return out;
}

// Greedy from the largest amount down; the pairs such as 900 and 4 sit in the table, so no
// subtraction rule is needed: 1994 gives "mcmxciv". Zero gives an empty string.
std::string roman(std::int64_t n) {
  static constexpr std::array<std::pair<std::int64_t, std::string_view>, 13> NUMERALS = {{
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
      {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"},
  }};
  std::string out;
  for (const auto& [amount, numeral] : NUMERALS) {
    for (; n >= amount; n -= amount) out += numeral;
  }
  return out;
}

std::string block(std::string text, const Pipe& pipe) {
  const std::size_t chars = unicode::char_count(text);
  // The comparison keeps the unsigned subtraction from wrapping. Text wider than the block is not
  // cut.
  const std::size_t fill = chars >= pipe.width ? 0 : pipe.width - chars;
  std::size_t before = 0;
  if (pipe.align == Align::Right) before = fill;
  // An odd space goes to the right: "abc" in width 8 gets 2 spaces before and 3 after.
  if (pipe.align == Align::Center) before = fill / 2;
  std::string padded(before, ' ');
  padded += text;
  padded.append(fill - before, ' ');
  // Trailing spaces matter only when they place a right border. Without one they are dropped,
  // including those of the text itself.
  if (pipe.right_border.empty()) {
    const std::size_t last = padded.find_last_not_of(' ');
    padded.erase(last == std::string::npos ? 0 : last + 1);
  }
  return pipe.left_border + padded + pipe.right_border;
}

// Characters of a string, elements of a list or entries of a map. A boolean matches none of these
// and gives "0".
Value length(const Value& value) {
  std::size_t n = 0;
  if (const auto* s = std::get_if<std::string>(&value)) n = unicode::char_count(*s);
  if (const auto* list = std::get_if<ValueList>(&value)) n = list->size();
  if (const auto* map = std::get_if<ValueMap>(&value)) n = map->size();
  return Value(std::to_string(n));
}

}  // namespace

std::string stringify(const Value& value) {
  std::string out;
  append_text(out, value);
  return out;
}

// Works on the flattened text, so the list ["1", "2"] reads as 12.
std::optional<std::int64_t> as_int(const Value& value) {
  const std::string text = stringify(value);
  std::string_view digits = text;
  if (digits.starts_with('-')) digits.remove_prefix(1);
  // Checked ahead of from_chars so that a lone "-" or any other character is refused; from_chars
  // then only has to catch overflow.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

Value nth_end(const Value& value, bool last) {
  const auto* list = std::get_if<ValueList>(&value);
  if (list == nullptr) return value;
  if (list->empty()) return Value(std::string());
  return last ? list->back() : list->front();
}

Value record(std::string_view key, const Value& value) {
  ValueMap map;
  map.emplace("key", Value(std::string(key)));
  map.emplace("value", value);
  return Value(std::move(map));
}

Value pairs(const Value& value) {
  ValueList records;
  if (const auto* map = std::get_if<ValueMap>(&value)) {
    for (const auto& [key, item] : *map) records.push_back(record(key, item));
  } else if (const auto* list = std::get_if<ValueList>(&value)) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      // List keys count from 1, so ["a"] gives one record with key "1" and value "a".
      records.push_back(record(std::to_string(i + 1), (*list)[i]));
    }
  } else {
    return value;
  }
  return Value(std::move(records));
}

Value apply(const Value& value, const Pipe& pipe) {
  using Kind = Pipe::Kind;
  const bool is_map = std::holds_alternative<ValueMap>(value);
  const bool is_bool = std::holds_alternative<bool>(value);
  const auto* list = std::get_if<ValueList>(&value);
  switch (pipe.kind) {
    case Kind::Uppercase:
      // Maps and booleans keep their kind here instead of turning into text; a list is flattened
      // to one string.
      if (is_map || is_bool) return value;
      return Value(unicode::to_upper(stringify(value)));
    case Kind::Lowercase:
      if (is_map || is_bool) return value;
      return Value(lower_each(stringify(value)));
    case Kind::Length:
      return length(value);
    case Kind::Reverse:
      if (const auto* s = std::get_if<std::string>(&value)) return Value(reverse_chars(*s));
      if (list != nullptr) return Value(ValueList(list->rbegin(), list->rend()));
      return value;
    case Kind::First:
      return nth_end(value, false);
    case Kind::Last:
      return nth_end(value, true);
    case Kind::Rest:
      // An empty list must return here, as begin() + 1 would step past its end.
      if (list == nullptr || list->empty()) return value;
      return Value(ValueList(list->begin() + 1, list->end()));
    case Kind::AllButLast:
      if (list == nullptr || list->empty()) return value;
      return Value(ValueList(list->begin(), list->end() - 1));
    case Kind::Pairs:
      return pairs(value);
    case Kind::Alpha: {
      const auto n = as_int(value);
      if (!n || *n < 0) return Value(stringify(value));
      // 1 gives "a", 26 "z", and 27 "a" again; 0 gives "z". Taking the remainder before adding 25
      // avoids overflow for very large numbers.
      return Value(std::string(1, static_cast<char>('a' + (*n % 26 + 25) % 26)));
    }
    case Kind::Roman: {
      const auto n = as_int(value);
      // Numbers outside 0 to 3999 and values that are not integers come back as their text.
      if (!n || *n < 0 || *n >= 4000) return Value(stringify(value));
      return Value(roman(*n));
    }
    case Kind::Chomp: {
      std::string text = stringify(value);
      const std::size_t last = text.find_last_not_of("\r\n");
      // Removes all trailing line ends, not just one; text made only of them becomes empty.
      text.erase(last == std::string::npos ? 0 : last + 1);
      return Value(std::move(text));
    }
    case Kind::NoWrap:
      return value;
    case Kind::Block:
      return Value(block(stringify(value), pipe));
  }
  return value;
}

}  // namespace velto_core::tmpl::pipe
