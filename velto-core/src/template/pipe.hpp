// The pipes of template expressions and the value routines the renderer
// shares with them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/template/node.hpp"

namespace velto_core::tmpl::pipe {

Value apply(const Value& value, const Pipe& pipe);

// The text of a value: lists concatenated, maps "true", booleans by name.
std::string stringify(const Value& value);

// An optional "-" and ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> as_int(const Value& value);

// The first (last = false) or last element of a list, an empty string for an
// empty list, any other value unchanged.
Value nth_end(const Value& value, bool last);

// {"key": key, "value": value}.
Value record(std::string_view key, const Value& value);

// Maps to records in key order, lists to records keyed "1", "2", ...
Value pairs(const Value& value);

}  // namespace velto_core::tmpl::pipe
