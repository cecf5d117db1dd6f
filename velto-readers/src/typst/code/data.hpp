// Data files loaded by `read`, `json`, `toml`, `yaml`, `csv` and `xml`,
// turned into values.  No loader reports an error: what does not parse
// gives none, and the TOML and CSV readers take what they can.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "velto-readers/src/typst/value.hpp"

namespace velto_readers::typst::data {

// JSON documents and TOML values nested deeper than this give none.
inline constexpr std::size_t kMaxNesting = 512;

// The value of a file's text read by the loader `kind`; nothing when the
// kind is none of the six.
std::optional<Value> load(std::string_view kind, std::string_view text);

Value from_json(std::string_view text);
// A line-based TOML subset: tables, doubled-bracket headers read like
// single ones, `key = value` lines, arrays and inline tables on one line.
Value from_toml(std::string_view text);

// A bare scalar: none, a boolean, an int or a float (underscores ignored),
// else the text itself.
Value scalar(std::string_view text);
// The text between matching quotes at both ends, else the text.
std::string_view unquote(std::string_view text);
// Sorts the entries by key, byte by byte, keeping equal keys in order.
void sort_entries(Value::Dict& dict);

}  // namespace velto_readers::typst::data
