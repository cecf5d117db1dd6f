// Format specifications: a format name followed by "+ext" / "-ext" suffixes,
// and the default and accepted extension sets of every format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "velto-core/src/error.hpp"
#include "velto-core/src/extensions.hpp"

namespace velto::format_spec {

struct FormatSpec {
  std::string name;  // lower-cased base name; may be empty or unknown
  velto_core::Extensions extensions;
};

// The writer parse: defaults are the writer defaults of the name.
velto_core::Result<FormatSpec> parse_format_spec(std::string_view spec);
// The reader parse: eight names have larger reader defaults.
velto_core::Result<FormatSpec> parse_reader_format_spec(std::string_view spec);

// Writer default set of a lower-cased base name (empty when unknown).
velto_core::Extensions default_extensions(std::string_view name);
// Reader default set of a lower-cased base name.
velto_core::Extensions reader_default_extensions(std::string_view name);
// Accepted set of a lower-cased base name, or none for a name no format has.
std::optional<velto_core::Extensions> supported_extensions(std::string_view name);

}  // namespace velto::format_spec
