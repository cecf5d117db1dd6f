#include "velto-highlight/src/registry.hpp"

#include <array>
#include <string>

#include "velto-ast/src/embedded.hpp"
#include "velto-highlight/src/utf8.hpp"

namespace velto_embedded {
std::span<const File> highlight_themes();
}

namespace velto_highlight::registry {
namespace {

constexpr std::array<std::string_view, 8> kThemeNames = {
    "pygments", "tango", "espresso", "zenburn", "kate", "monochrome", "breezedark", "haddock"};

// Lower-cases `name` as far as matters for comparing it with the ASCII theme
// names: ASCII letters, and the Kelvin sign, whose full lower case is "k".
// Any other non-ASCII character lower-cases to non-ASCII text, so such a name
// matches nothing.
std::optional<std::string> lower_for_match(std::string_view name) {
  std::string out;
  std::size_t pos = 0;
  while (pos < name.size()) {
    char32_t c = utf8::decode_next(name, pos);
    if (c == U'\u212A') {
      out += 'k';
    } else if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::expected<style::Theme, style::Error>> builtin_style(std::string_view name) {
  auto lowered = lower_for_match(name);
  if (!lowered) return std::nullopt;
  for (std::string_view theme : kThemeNames) {
    if (*lowered != theme) continue;
    const auto* file =
        velto_embedded::find(velto_embedded::highlight_themes(), std::string(theme) + ".json");
    if (!file) return std::unexpected(style::Error{"shipped theme missing"});
    return style::Theme::from_json(file->data);
  }
  return std::nullopt;
}

}  // namespace velto_highlight::registry
