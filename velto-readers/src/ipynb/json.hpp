// The notebook's JSON as a generic value: objects keyed in byte order,
// nesting refused past 128 arrays or objects before anything is built.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velto-core/src/error.hpp"

namespace velto_readers::ipynb {

using Json = nlohmann::json;

inline constexpr std::size_t kMaxNesting = 128;

// One JSON value and nothing after it but white space.  The failure is the
// JSON error, its description ending "at line {} column {}".
velto_core::Result<Json> parse_json(std::string_view text);

}  // namespace velto_readers::ipynb
