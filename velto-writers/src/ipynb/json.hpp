// The notebook writer's own JSON value: objects keep their pairs in the
// order they were added, numbers keep the text they were given, and one
// fixed layout prints them.  Also the line arrays notebooks use, the
// lenient reading of attribute values as JSON, execution counts and cell
// identifiers.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "velto-ast/src/ast.hpp"

namespace velto_writers::ipynb {

struct Json;
using JsonArray = std::vector<Json>;
using JsonObject = std::vector<std::pair<std::string, Json>>;

struct JsonNull {
  bool operator==(const JsonNull&) const = default;
};
struct JsonNumber {
  std::string text;  // printed as it stands
  bool operator==(const JsonNumber&) const = default;
};

struct Json {
  using Value = std::variant<JsonNull, bool, JsonNumber, std::string, JsonArray, JsonObject>;
  Value value;

  Json() = default;
  template <class T>
    requires std::is_constructible_v<Value, T&&>
  Json(T&& v) : value(std::forward<T>(v)) {}  // NOLINT: implicit, as the variant's own
  Json(const Json&) = default;
  Json(Json&&) noexcept = default;
  Json& operator=(const Json&) = default;
  Json& operator=(Json&&) noexcept = default;
  // Drops nested arrays and objects level by level, so a deep value is
  // freed without deep recursion.
  ~Json();

  // Appends the printed form: one space of indentation per level, a line
  // feed after every element of a non-empty array or object.  Indentation
  // is charged to the output budget, and printing stops once it is spent.
  void write_to(std::string& out, std::size_t depth) const;

  bool operator==(const Json&) const = default;
};

// Adds the pair unless the object has the key already: a key is written
// once, the first one wins, since readers of the notebook keep only one.
void add_once(JsonObject& object, std::string key, Json value);

inline Json json_string(std::string text) { return Json{std::move(text)}; }
inline Json json_number(std::string text) { return Json{JsonNumber{std::move(text)}}; }

void escape_string(std::string_view text, std::string& out);

// The text cut after every line feed, a non-empty rest as the last line.
Json source_lines(std::string_view text);

// An attribute value that is one JSON value as that value (numbers in
// JSON's own grammar, at most 100 levels of nesting); anything else as the
// string it is.
Json parse_metadata_value(std::string_view text);

// Whether the text is one number in JSON's grammar.
bool is_json_number(std::string_view text);

// The attributes without the excluded keys, values read as JSON, sorted by
// key; of repeated keys the first attribute wins.
JsonObject attribute_metadata(const std::vector<std::pair<std::string, std::string>>& attributes,
                              std::initializer_list<std::string_view> excluded);

// The first "execution_count" attribute as a canonical integer, or null.
Json execution_count_json(const std::vector<std::pair<std::string, std::string>>& attributes);

// The identifiers of one notebook's cells: a cell's own identifier when it
// is valid for the format and not taken by an earlier cell, else one
// derived from the cell's place and source.
struct CellIds {
  std::uint64_t counter = 0;
  std::set<std::string, std::less<>> used;

  std::string next_id(std::string_view identifier, std::string_view source);
};

// The derived identifier of cell `n` with this source.
std::string generated_id(std::uint64_t n, std::string_view source);

}  // namespace velto_writers::ipynb
