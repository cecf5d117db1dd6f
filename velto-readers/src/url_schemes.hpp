// Registered URI scheme names.
#pragma once

#include <cstddef>
#include <string_view>

namespace velto_readers::url_schemes {

// Exact and case-sensitive: "https" is a scheme, "HTTPS" is not.
bool is_scheme(std::string_view name);
std::size_t scheme_count();

}  // namespace velto_readers::url_schemes
