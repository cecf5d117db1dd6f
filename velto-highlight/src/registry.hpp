// The shipped syntax definitions and colour themes, looked up by name.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "velto-highlight/src/style.hpp"

namespace velto_highlight::registry {

// The shipped theme `name` names, in any letter case, parsed afresh; none
// when it names no shipped theme (the caller then tries a theme file).
std::optional<std::expected<style::Theme, style::Error>> builtin_style(std::string_view name);

}  // namespace velto_highlight::registry
