// The conversions of notebook JSON values the whole reader shares: texts,
// integers, metadata values, attribute texts, compact JSON and payloads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-ast/src/ast.hpp"
#include "velto-core/src/bytes.hpp"
#include "velto-readers/src/ipynb/json.hpp"

namespace velto_readers::ipynb {

// The member of an object, or null when `value` is no object or lacks it.
const Json* member(const Json& value, std::string_view key);

// A string gives itself, an array the concatenation of its strings, any
// other value the empty text.
std::string text_of(const Json* value);

// An unsigned integer up to the signed maximum, or a negative integer.
std::optional<std::int64_t> integer_value(const Json* value);

velto_ast::ast::MetaValue meta_value(const Json& value);

// Strings that would read as another kind ("", digits, "true", "false")
// quoted; other strings as they are; other values as compact JSON.
std::string attribute_value(const Json& value);

// Compact JSON, floats in the reader's general decimal form.
void json_write(const Json& value, std::string& out);

// SVG as its text; anything else base64-decoded, or its text when that fails.
velto_core::Bytes decode_payload(std::string_view mime, const Json& value);

}  // namespace velto_readers::ipynb
